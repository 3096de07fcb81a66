/*
 * Bitmap and string resource ids that the bar tests use.
 */
#pragma once
#define IDB_OPEN 301
#define IDB_SAVE 302
#define IDB_STOP 303
#define IDB_WRONG_SIZE 304
#define IDS_FILE 55
#define IDS_HELP 61
#define IDS_EDIT 62
