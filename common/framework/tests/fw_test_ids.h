// String ids shared by the framework tests' resource scripts and the tests themselves.
#pragma once

#define IDS_PROGRAM_ONLY 101
#define IDS_OVERRIDDEN 102
#define IDS_GREETING 103
#define IDS_EMPTY 104
#define IDS_VIA_GATEWAY 105
#define IDS_SATELLITE_ONLY 106
#define IDS_UNUSED_NEIGHBOUR 120
