// The printer's settings record, with its documented field order.
#pragma once

#include "winnt.h"

// Lays out the fixed part of a printer settings record: the DM_ bits go into dmFields to say which
// settings members carry a value, and the DMORIENT_ constants are values for dmOrientation.
#define CCHFORMNAME 32
#ifndef CCHDEVICENAME
#define CCHDEVICENAME 32
#endif

#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_COPIES 0x00000100L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#define DM_SPECVERSION 0x0401

typedef struct _devicemodeW
{
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // By Windows' convention the driver's private dmDriverExtra bytes follow the dmSize public ones,
  // so copying a record takes the sum of both.
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW, DEVMODE, *LPDEVMODE;
