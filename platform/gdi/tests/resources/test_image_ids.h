// Resource ids of the GDI tests' images.
#pragma once

#define IDB_INDEXED4 101
#define IDB_TRUE24 102
#define IDB_RLE8 103
#define IDI_TWO_SIZES 201
#define IDI_PNG 202
#define IDC_FRAMED 301
