/*
 * Gives three dialogs and six controls their own resource numbers.
 */
#pragma once
#define IDD_WTL 200
#define IDD_GALLERY 201
#define IDC_BOX 210
#define IDC_LINK 211
#define IDD_RESIZE 202
#define IDC_STRETCH 220
#define IDC_CORNER 221
#define IDC_STILL 222
