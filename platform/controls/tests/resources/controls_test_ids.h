#pragma once
#define IDD_WTL 200
#define IDD_GALLERY 201
#define IDC_BOX 210
#define IDC_LINK 211
