// Resource ids of the UI core's drawing tests.
#pragma once

#define IDB_PIXEL_TABLE 601
#define IDI_ORANGE_24 602
