// The registry: keys with typed values in two hives, the machine's and the current user's,
// kept in SQLite stores (the user's under $XDG_CONFIG_HOME/aurik, the machine's under
// /var/lib/aurik, both in $AUR_REGISTRY_DIR when that is set). HKEY_CLASSES_ROOT is the merged
// view of Software\Classes of both. A machine hive this user may not write is read-only, as
// HKEY_LOCAL_MACHINE is for a user who is not an administrator.
#pragma once

#include "minwindef.h"
#include "winnt.h"
// winerror.h needs HRESULT from winnt.h.
#include "winerror.h"

// Gives access to the registry through key handles: a caller starts from one of the predefined
// roots, opens or creates a subkey to get a handle of its own, reads, writes or enumerates through
// it and closes it at the end. The functions return their error code directly, with zero for
// success, so GetLastError is not the place to look. The names without a W map to the wide
// functions unconditionally.
typedef LONG LSTATUS;

// Going through LONG makes the value negative, so widening to a 64-bit ULONG_PTR extends the sign
// and gives 0xFFFFFFFF80000000. Code that compares or builds root handles must use the same casts,
// as a zero-extended 0x80000000 would not match.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
// This and the LITTLE_ENDIAN name are one value, so a switch cannot have a case for both; the same
// holds for REG_QWORD.
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_FULL_RESOURCE_DESCRIPTOR 9
#define REG_RESOURCE_REQUIREMENTS_LIST 10
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
// Mask over the two view flags above: 0x0100 | 0x0200.
#define KEY_WOW64_RES 0x0300
// Comes to 0x20019, and KEY_WRITE to 0x20006. Both contain READ_CONTROL, so a test for write
// access must look at KEY_SET_VALUE or KEY_CREATE_SUB_KEY rather than for any overlap with
// KEY_WRITE.
#define KEY_READ                                                                                             \
  ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & (~SYNCHRONIZE))
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & (~SYNCHRONIZE))
#define KEY_EXECUTE ((KEY_READ) & (~SYNCHRONIZE))
// Here the mask has an effect, since STANDARD_RIGHTS_ALL includes SYNCHRONIZE: 0x1F003F becomes
// 0xF003F.
#define KEY_ALL_ACCESS                                                                                       \
  ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |    \
    KEY_NOTIFY | KEY_CREATE_LINK) &                                                                          \
   (~SYNCHRONIZE))

#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L

// Alternative answers returned through lpdwDisposition of RegCreateKeyExW, telling the caller
// whether the key was new.
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

struct _SECURITY_ATTRIBUTES;

#ifdef __cplusplus
extern "C" {
#endif

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                             PHKEY phkResult);
// Volatile keys are kept like any other: nothing here lives across a reboot differently.
LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, struct _SECURITY_ATTRIBUTES *lpSecurityAttributes,
                               PHKEY phkResult, LPDWORD lpdwDisposition);
// Each handle obtained from an open or create call needs its own close.
LSTATUS WINAPI RegCloseKey(HKEY hKey);
// lpcbData counts bytes, not characters, and works both ways: buffer size in, data size out. By
// Windows' convention a null lpData asks for the size alone.
LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData);
LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                              const BYTE *lpData, DWORD cbData);
LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// In Windows this refuses a key that still has subkeys; RegDeleteTreeW is the call that removes a
// whole branch.
LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Callers count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. lpcchName goes in as the buffer's
// size in characters and comes out as the name's length, so it must be reset before each call.
// Deleting keys during the loop shifts the indexes.
LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// By Windows' convention the longest name lengths are in characters without the terminator,
// despite the cb prefix, so buffers need one more; lpcbMaxValueLen is in bytes.
LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
LSTATUS WINAPI RegFlushKey(HKEY hKey);

#ifdef __cplusplus
}
#endif

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
