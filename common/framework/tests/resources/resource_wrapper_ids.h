// Resource ids of the resource wrapper tests.
#pragma once

#define IDS_WRAPPER_FIRST 301
#define IDS_WRAPPER_SECOND 302
#define IDB_SIX_BY_THREE 401
#define IDI_TWO_SIZES_BLUE 501
