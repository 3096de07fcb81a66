// A registry store is a file any tool may have written. The input is one stored value as such
// a tool might leave it: a byte choosing how the data column holds it (text, bytes, a number,
// nothing), four bytes of registry type and the data; it is read back through the registry
// functions. The same type and bytes are then written through them and must read back as
// written (a string's terminator added where it had none).
//
// With bit 2 of the first byte set the data is instead a row of the keys table (its name, folded
// name, path and class texts, separated by NUL bytes) below the fuzzer's key, which is then
// enumerated, queried and opened; and the data, read as a key path, is opened below the hive.
#include "atlbase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

struct Store
{
  sqlite3 *db = nullptr;
  HKEY key = nullptr;
  sqlite3_int64 keyId = 0;
};

Store &Setup()
{
  static Store store = [] {
    Store s;
    static char folder[] = "/tmp/aur-registry-fuzz-XXXXXX";
    if (!mkdtemp(folder))
      abort();
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    setenv("AUR_REGISTRY_DIR", folder, 1);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &s.key,
                        nullptr) != ERROR_SUCCESS)
      abort();
    const std::string path = std::string(folder) + "/user.db";
    if (sqlite3_open(path.c_str(), &s.db) != SQLITE_OK)
      abort();
    sqlite3_busy_timeout(s.db, 10000);
    sqlite3_exec(s.db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(s.db, "SELECT id FROM keys WHERE path = 'Software\\Fuzz'", -1, &q, nullptr);
    if (sqlite3_step(q) != SQLITE_ROW)
      abort();
    s.keyId = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    return s;
  }();
  return store;
}

std::vector<std::string> Fields(const BYTE *body, size_t size, size_t count)
{
  std::vector<std::string> fields(count);
  size_t field = 0;
  for (size_t i = 0; i < size; ++i) {
    if (body[i] == 0 && field + 1 < count)
      ++field;
    else
      fields[field] += static_cast<char>(body[i]);
  }
  return fields;
}

void KeyRow(Store &s, const BYTE *body, size_t size)
{
  const std::vector<std::string> f = Fields(body, size, 4);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(s.db, "INSERT INTO keys(parent, name, fold, path, class) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
                     &ins, nullptr);
  sqlite3_bind_int64(ins, 1, s.keyId);
  for (int i = 0; i < 4; ++i)
    sqlite3_bind_text(ins, i + 2, f[static_cast<size_t>(i)].data(),
                      static_cast<int>(f[static_cast<size_t>(i)].size()), SQLITE_TRANSIENT);
  sqlite3_step(ins);
  sqlite3_finalize(ins);

  DWORD subKeys = 0, longestName = 0, longestClass = 0;
  RegQueryInfoKeyW(s.key, nullptr, nullptr, nullptr, &subKeys, &longestName, &longestClass, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  for (DWORD i = 0; i < 3; ++i) {
    WCHAR name[16], keyClass[16];
    DWORD nameSize = 16, classSize = 16;
    RegEnumKeyExW(s.key, i, name, &nameSize, nullptr, keyClass, &classSize, nullptr);
  }
  std::wstring wide;
  for (char c : f[0])
    wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  HKEY child = nullptr;
  if (RegOpenKeyExW(s.key, wide.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS)
    RegCloseKey(child);
  sqlite3_stmt *del = nullptr;
  sqlite3_prepare_v2(s.db, "DELETE FROM keys WHERE parent = ?1", -1, &del, nullptr);
  sqlite3_bind_int64(del, 1, s.keyId);
  sqlite3_step(del);
  sqlite3_finalize(del);

  // The bytes as a key path below the hive, in UTF-16 units.
  std::wstring path;
  for (size_t i = 0; i + 1 < size; i += 2)
    path += static_cast<wchar_t>(body[i] | body[i + 1] << 8);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS)
    RegCloseKey(opened);
}

void ReadBack(HKEY key)
{
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<BYTE> data(size + 1);
    DWORD got = size;
    if (RegQueryValueExW(key, L"v", nullptr, &type, data.data(), &got) != ERROR_SUCCESS || got != size)
      __builtin_trap();
  }
  WCHAR name[8];
  DWORD nameSize = 8, dataSize = 0;
  RegEnumValueW(key, 0, name, &nameSize, nullptr, &type, nullptr, &dataSize);
  DWORD values = 0, maxData = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, &maxData,
                   nullptr, nullptr);
  CRegKey wrapper(key);
  WCHAR text[64];
  ULONG chars = 64;
  wrapper.QueryStringValue(L"v", text, &chars);
  chars = 64;
  wrapper.QueryMultiStringValue(L"v", text, &chars);
  DWORD dw = 0;
  wrapper.QueryDWORDValue(L"v", dw);
  wrapper.Detach();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  if (size < 5)
    return 0;
  Store &s = Setup();
  if (data[0] & 4) {
    KeyRow(s, data + 5, size - 5);
    return 0;
  }
  const int storage = data[0] % 4;
  DWORD type;
  std::memcpy(&type, data + 1, 4);
  const BYTE *body = data + 5;
  const size_t bodySize = size - 5;

  sqlite3_exec(s.db, "DELETE FROM vals", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(s.db, "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, 'v', 'V', ?2, ?3)", -1,
                     &ins, nullptr);
  sqlite3_bind_int64(ins, 1, s.keyId);
  sqlite3_bind_int64(ins, 2, type);
  switch (storage) {
  case 0:
    sqlite3_bind_text(ins, 3, reinterpret_cast<const char *>(body), static_cast<int>(bodySize),
                      SQLITE_TRANSIENT);
    break;
  case 1:
    sqlite3_bind_blob(ins, 3, body, static_cast<int>(bodySize), SQLITE_TRANSIENT);
    break;
  case 2: {
    sqlite3_int64 n = 0;
    std::memcpy(&n, body, bodySize < 8 ? bodySize : 8);
    sqlite3_bind_int64(ins, 3, n);
    break;
  }
  default:
    sqlite3_bind_null(ins, 3);
  }
  sqlite3_step(ins);
  sqlite3_finalize(ins);
  ReadBack(s.key);

  // Written through the layer, a value reads back as given.
  if (RegSetValueExW(s.key, L"v", 0, type, body, static_cast<DWORD>(bodySize)) != ERROR_SUCCESS)
    __builtin_trap();
  std::vector<BYTE> expected(body, body + bodySize);
  const bool text = type == REG_SZ || type == REG_EXPAND_SZ;
  if (text && bodySize % sizeof(WCHAR) == 0) {
    WCHAR last = 0;
    if (bodySize)
      std::memcpy(&last, body + bodySize - sizeof(WCHAR), sizeof(WCHAR));
    if (bodySize == 0 || last != 0)
      expected.resize(bodySize + sizeof(WCHAR), 0);
  }
  DWORD gotType = 0, gotSize = static_cast<DWORD>(expected.size() + 8);
  std::vector<BYTE> got(gotSize);
  if (RegQueryValueExW(s.key, L"v", nullptr, &gotType, got.data(), &gotSize) != ERROR_SUCCESS ||
      gotType != type)
    __builtin_trap();
  got.resize(gotSize);
  if (got != expected)
    __builtin_trap();
  return 0;
}
