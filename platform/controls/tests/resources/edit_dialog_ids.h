/*
 * Gives one dialog and three controls consecutive resource numbers from 300.
 */
#pragma once

#define IDD_EDITS 300
#define IDC_NAME 301
#define IDC_NOTES 302
#define IDC_COUNT 303
