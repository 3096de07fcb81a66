// Ids shared by the test's resource script and its code.
#pragma once

#define IDS_GREETING 100
#define IDS_ESCAPES 101
#define IDS_ONLY_PROGRAM 102
#define IDS_WIDE 103
#define IDS_LONELY 200 /* the only string of block 13 (ids 192 to 207) */
#define IDS_EMPTY 104

#define IDB_TEST 300
#define IDD_FIXED 7001
#define IDD_RESIZABLE 7002
#define IDD_CONTROLS 990
#define IDI_APP 400

#ifndef RC_INVOKED
// C++ that a resource compiler must skip over.
namespace resource_test {
constexpr int kUnused = 'x';
}
#endif
