// A registry store is a file any tool may have written. The input is one stored value as such
// a tool might leave it: a byte choosing how the data column holds it (text, bytes, a number,
// nothing), four bytes of registry type and the data; it is read back through the registry
// functions. The same type and bytes are then written through them and must read back as
// written (a string's terminator added where it had none).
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
