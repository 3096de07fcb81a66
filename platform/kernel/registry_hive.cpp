/*
 * Stores a tree of registry keys and their values in a SQLite file and serves it through
 * Win32-style calls that return LONG codes. Open picks a writable, read-only or storeless mode and
 * remembers any failure, which later calls return before they touch the database. Changes run as
 * one lambda inside a write transaction, so a failing step undoes the whole call. Names are looked
 * up by their upper-cased form, and value data passes through Encode on the way in and Decode on
 * the way out. A hive without a store behaves as a lone empty root key.
 */
#include "registry_hive.h"

#include "utf.h"
#include "winreg.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace aur::platform {

namespace {

// Long enough for several processes writing bursts at once; a writer holds the lock only for
// the few statements of one change.
constexpr int kBusyTimeoutMs = 60000;

// AUTOINCREMENT keeps ids of deleted keys from being handed out again, so a stale KeyId is
// reported as deleted instead of reaching a newer key. The unique index treats NULL parents as
// distinct, which is why the root row has its own NOT EXISTS guard. The data column has no
// declared type, so integers, text and blobs stay as they were bound, and Decode relies on that.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  path TEXT NOT NULL,
  class TEXT NOT NULL DEFAULT '',
  written INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);
CREATE TABLE IF NOT EXISTS vals (
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data
);
CREATE UNIQUE INDEX IF NOT EXISTS vals_by_key ON vals(key, fold);
INSERT INTO keys(parent, name, fold, path) SELECT NULL, '', '', ''
  WHERE NOT EXISTS (SELECT 1 FROM keys WHERE parent IS NULL);
PRAGMA user_version = 1;
)sql";

LONG ErrorFromSqlite(int rc)
{
  // Open turns on extended result codes, so the low byte is taken to get the primary code back:
  // 517 (0x205) becomes 5, SQLITE_BUSY. Constraint failures and other codes not listed end up as
  // ERROR_REGISTRY_IO_FAILED.
  switch (rc & 0xFF) {
  case SQLITE_OK:
  case SQLITE_ROW:
  case SQLITE_DONE:
    return ERROR_SUCCESS;
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return ERROR_BUSY;
  case SQLITE_NOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case SQLITE_READONLY:
  case SQLITE_PERM:
  case SQLITE_AUTH:
    return ERROR_ACCESS_DENIED;
  case SQLITE_FULL:
    return ERROR_DISK_FULL;
  case SQLITE_CORRUPT:
    return ERROR_REGISTRY_CORRUPT;
  case SQLITE_NOTADB:
    return ERROR_BADDB;
  case SQLITE_CANTOPEN:
    return ERROR_CANTOPEN;
  case SQLITE_TOOBIG:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_REGISTRY_IO_FAILED;
  }
}

int64_t FileTimeNow()
{
  using namespace std::chrono;
  const auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  // FILETIME counts 100 ns ticks from 1601 while the clock counts from 1970, so the distance
  // between the two epochs is added.
  return ticks + 116444736000000000LL;
}

FILETIME ToFileTime(int64_t t)
{
  // The value is made unsigned before it is split, so the shift brings in zeros. For example
  // 0x100000002 gives a low half of 2 and a high half of 1.
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
  return ft;
}

// Makes the case-insensitive lookup key kept in the fold columns. Inserts and lookups must use the
// same folding: a changed rule would no longer find rows already stored under the old one.
std::string Fold(std::wstring_view name)
{
  return Utf16ToUtf8(Upcase(name));
}

bool IsTextType(DWORD type)
{
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Units of a caller's text buffer; false when the bytes are not whole units.
bool UnitsOf(const BYTE *data, size_t size, std::wstring &units)
{
  if (size % sizeof(wchar_t) != 0)
    return false;
  units.resize(size / sizeof(wchar_t));
  // An empty buffer skips the copy, so data may be null when size is 0.
  if (size)
    std::memcpy(units.data(), data, size);
  return true;
}

// Units that are UTF-16 code units, or false (a unit above 0xFFFF, a lone surrogate).
bool ToUtf8(std::wstring_view units, std::string &out)
{
  // wchar_t can be wider than 16 bits, so this range check comes before the units are treated as
  // UTF-16.
  for (wchar_t c : units)
    if (static_cast<uint32_t>(c) > 0xFFFF)
      return false;
  return Utf16ToUtf8(units, out, true);
}

std::vector<BYTE> BytesOf(std::wstring_view units)
{
  std::vector<BYTE> out(units.size() * sizeof(wchar_t));
  if (!units.empty())
    std::memcpy(out.data(), units.data(), out.size());
  return out;
}

void AppendJsonString(std::string &out, std::string_view s)
{
  out.push_back('"');
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// How a value is kept in the data column. Text readable as UTF-8 (a string list as a JSON
// array of its strings), numbers as integers, anything else as the caller's bytes.
struct StoredData
{
  // Tells which of the three members below holds the value; the other two carry no meaning. The
  // kind also decides the SQLite storage class the value is bound with.
  enum Kind
  {
    Blob,
    Text,
    Integer
  } kind = Blob;
  std::string text;
  int64_t number = 0;
  std::vector<BYTE> blob;
};

// Picks the most readable form that Decode can turn back into the value, and falls through to a
// plain blob when the size or content does not suit the type. A REG_DWORD of 3 bytes, for example,
// is kept as 3 raw bytes.
StoredData Encode(DWORD type, const BYTE *data, size_t size)
{
  StoredData out;
  std::wstring units;
  if (IsTextType(type) && UnitsOf(data, size, units)) {
    if (type == REG_MULTI_SZ) {
      // Only a well-formed list (each string terminated, then one more terminator) is kept
      // as text; anything else is kept exactly as given.
      const bool wellFormed =
          units.size() >= 1 && units.back() == 0 && (units.size() == 1 || units[units.size() - 2] == 0);
      if (wellFormed) {
        std::string json = "[";
        bool ok = true;
        size_t start = 0;
        bool first = true;
        // The loop stops before the last unit, which is the list's own terminator. For a,0,b,0,0
        // it cuts strings at 1 and 3 and yields ["a","b"]; a single 0 yields []. DecodeList puts
        // the terminators back, so both come out as they went in.
        for (size_t i = 0; i + 1 < units.size(); ++i) {
          if (units[i] != 0)
            continue;
          std::string s;
          if (!ToUtf8(std::wstring_view(units).substr(start, i - start), s)) {
            ok = false;
            break;
          }
          if (!first)
            json.push_back(',');
          first = false;
          AppendJsonString(json, s);
          start = i + 1;
        }
        json.push_back(']');
        if (ok) {
          out.kind = StoredData::Text;
          out.text = std::move(json);
          return out;
        }
      }
    } else {
      std::wstring_view body(units);
      // One terminator at most is dropped, because Decode adds one back. Further trailing zeros
      // stay in the text, and a string passed without a terminator is read back with one.
      if (!body.empty() && body.back() == 0)
        body.remove_suffix(1);
      if (ToUtf8(body, out.text)) {
        out.kind = StoredData::Text;
        return out;
      }
      out.text.clear();
      // Not convertible: kept as bytes, but terminated like any other string.
      if (units.empty() || units.back() != 0)
        units.push_back(0);
      out.blob = BytesOf(units);
      return out;
    }
  }
  // Both byte orders are stored as the number they mean: the big-endian bytes 00 00 01 02 are
  // stored as 258. Going through uint32_t keeps 0xFFFFFFFF as 4294967295 instead of -1.
  if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && size == 4) {
    uint32_t v;
    if (type == REG_DWORD)
      std::memcpy(&v, data, 4);
    else
      v = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    out.kind = StoredData::Integer;
    out.number = v;
    return out;
  }
  if (type == REG_QWORD && size == 8) {
    out.kind = StoredData::Integer;
    // The 8 bytes are copied as they are, so values above the signed maximum show up as negative
    // integers in the database. Decode copies the same bits back.
    std::memcpy(&out.number, data, 8);
    return out;
  }
  out.blob.assign(data, data + size);
  return out;
}

} // namespace

// Owns the connection and its cached statements, and holds the steps shared by the public methods.
// Most helpers here expect an open db and, where several statements must agree, a transaction
// begun by the caller.
struct RegistryHive::impl
{
  std::string path;
  sqlite3 *db = nullptr;
  LONG openError = ERROR_SUCCESS;
  bool writable = false;
  // Set when there is no store to read. Open then leaves db null, and the public methods answer
  // for an empty root.
  bool missing = false;
  KeyId root = 0;
  // The map is keyed by the address of the SQL text, not by its characters. Callers must pass
  // string literals or other text that outlives the connection; a temporary buffer could be reused
  // for different SQL and fetch the wrong statement.
  std::unordered_map<const char *, sqlite3_stmt *> statements;

  ~impl()
  {
    // Statements are finalized before the close, since sqlite3_close_v2 keeps a connection alive
    // while statements on it remain.
    for (auto &[sql, stmt] : statements)
      sqlite3_finalize(stmt);
    if (db)
      sqlite3_close_v2(db);
  }

  LONG Exec(const char *sql) { return ErrorFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

  // A prepared statement kept for the life of the connection, reset when the user is done.
  class Statement
  {
  public:
    // Two live Statement objects must not use the same literal, because they would share one
    // sqlite3_stmt and the first to end would reset the other. A failed prepare is remembered in
    // m_rc and surfaces at Step.
    Statement(impl &owner, const char *sql)
    {
      auto it = owner.statements.find(sql);
      if (it != owner.statements.end()) {
        m_stmt = it->second;
      } else {
        m_rc = sqlite3_prepare_v3(owner.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (m_rc == SQLITE_OK)
          owner.statements.emplace(sql, m_stmt);
        else
          m_stmt = nullptr;
      }
    }
    ~Statement()
    {
      // The reset ends the statement's hold on its read or write, so it has to happen before
      // COMMIT or ROLLBACK. Callers get this by declaring statements inside the transaction's
      // scope. Clearing the bindings lets go of the copied text and blobs.
      if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
      }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // The first failed bind sticks in m_rc and turns later binds into no-ops, so a chain of Bind
    // calls needs one check, made by Step or Run.
    Statement &Bind(int i, int64_t v)
    {
      if (m_stmt && m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_int64(m_stmt, i, v);
      return *this;
    }
    Statement &Bind(int i, std::string_view text)
    {
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive this call.
      // The explicit length keeps zeros inside the text.
      if (m_stmt && m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_text64(m_stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      return *this;
    }
    Statement &BindBlob(int i, const std::vector<BYTE> &blob)
    {
      // An empty vector may have a null data pointer, and SQLite would bind that as NULL. The
      // zero-length zeroblob keeps an empty value a blob.
      if (m_stmt && m_rc == SQLITE_OK)
        m_rc = blob.empty() ? sqlite3_bind_zeroblob(m_stmt, i, 0)
                            : sqlite3_bind_blob64(m_stmt, i, blob.data(), blob.size(), SQLITE_TRANSIENT);
      return *this;
    }
    Statement &Bind(int i, const StoredData &d)
    {
      switch (d.kind) {
      case StoredData::Text:
        return Bind(i, std::string_view(d.text));
      case StoredData::Integer:
        return Bind(i, d.number);
      case StoredData::Blob:
        break;
      }
      return BindBlob(i, d.blob);
    }

    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step()
    {
      // A statement that failed to prepare or bind is not executed; the remembered error is
      // returned instead.
      if (!m_stmt || m_rc != SQLITE_OK)
        return m_rc == SQLITE_OK ? SQLITE_ERROR : m_rc;
      return sqlite3_step(m_stmt);
    }
    // For statements that return nothing.
    LONG Run()
    {
      const int rc = Step();
      return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : ErrorFromSqlite(rc);
    }

    // The column readers are valid only while the last Step returned SQLITE_ROW.
    int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    int Type(int col) const { return sqlite3_column_type(m_stmt, col); }
    std::string_view Utf8(int col) const
    {
      // The text is fetched before its size, because fetching may convert the column and change
      // the byte count. The view points into SQLite's memory and dies at the next Step or reset,
      // so results that must last are copied.
      const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
      return p ? std::string_view(p, sqlite3_column_bytes(m_stmt, col)) : std::string_view();
    }
    std::wstring Text(int col) const { return Utf8ToUtf16(Utf8(col)); }
    std::vector<BYTE> Blob(int col) const
    {
      const auto *p = static_cast<const BYTE *>(sqlite3_column_blob(m_stmt, col));
      const int n = sqlite3_column_bytes(m_stmt, col);
      return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
    }

  private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
  };

  // One transaction; rolled back unless committed.
  class Transaction
  {
  public:
    Transaction(impl &owner, bool write) : m_owner(owner)
    {
      // BEGIN IMMEDIATE takes the write lock up front, where the busy timeout can wait for it. A
      // transaction that read first and wrote later could be refused at the upgrade because
      // another process had committed in between.
      m_status = owner.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
      m_open = m_status == ERROR_SUCCESS;
    }
    ~Transaction()
    {
      // Read transactions also end here, since they have nothing to commit. After a failed COMMIT
      // m_open is still true, so the changes are rolled back.
      if (m_open)
        m_owner.Exec("ROLLBACK");
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    LONG Status() const { return m_status; }
    LONG Commit()
    {
      const LONG rc = m_owner.Exec("COMMIT");
      if (rc == ERROR_SUCCESS)
        m_open = false;
      return rc;
    }

  private:
    impl &m_owner;
    LONG m_status = ERROR_SUCCESS;
    bool m_open = false;
  };

  // Whether the query, given id, finds a row.
  LONG Any(const char *sql, KeyId id, bool &found)
  {
    Statement q(*this, sql);
    const int rc = q.Bind(1, id).Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      return ErrorFromSqlite(rc);
    found = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
  }

  LONG KeyExists(KeyId id, bool &exists) { return Any("SELECT 1 FROM keys WHERE id = ?1", id, exists); }

  // ERROR_KEY_DELETED when the key is gone.
  LONG RequireKey(KeyId id)
  {
    bool exists = false;
    const LONG rc = KeyExists(id, exists);
    if (rc != ERROR_SUCCESS)
      return rc;
    return exists ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }

  // Matches at most one row, thanks to the unique index on parent and fold. When nothing matches,
  // found is false, id is left alone and the result is still success.
  LONG Child(KeyId parent, std::wstring_view name, KeyId &id, bool &found)
  {
    Statement q(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    const int rc = q.Bind(1, parent).Bind(2, Fold(name)).Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      return ErrorFromSqlite(rc);
    found = rc == SQLITE_ROW;
    if (found)
      id = q.Int(0);
    return ERROR_SUCCESS;
  }

  // Follows names as far as they exist and reports how far it got; a missing name is not an error.
  // With names A, B, C and just A present, id is A's, matched is 1 and the result is
  // ERROR_SUCCESS. Callers compare matched with names.size().
  LONG Walk(KeyId from, const std::vector<std::wstring> &names, KeyId &id, size_t &matched)
  {
    // The start is checked even when names is empty, so a deleted key gives ERROR_KEY_DELETED
    // instead of a path that seems to match.
    LONG rc = RequireKey(from);
    if (rc != ERROR_SUCCESS)
      return rc;
    id = from;
    matched = 0;
    for (const auto &name : names) {
      KeyId child = 0;
      bool found = false;
      rc = Child(id, name, child, found);
      if (rc != ERROR_SUCCESS)
        return rc;
      if (!found)
        break;
      id = child;
      ++matched;
    }
    return ERROR_SUCCESS;
  }

  LONG Touch(KeyId id)
  {
    Statement u(*this, "UPDATE keys SET written = ?2 WHERE id = ?1");
    return u.Bind(1, id).Bind(2, FileTimeNow()).Run();
  }

  LONG HasChildren(KeyId id, bool &has)
  {
    return Any("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1", id, has);
  }

  LONG ParentOf(KeyId id, KeyId &parent)
  {
    Statement q(*this, "SELECT parent FROM keys WHERE id = ?1");
    const int rc = q.Bind(1, id).Step();
    if (rc != SQLITE_ROW)
      return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ErrorFromSqlite(rc);
    // The root's NULL parent would read as 0 here, so Remove turns the root away before asking.
    parent = q.Int(0);
    return ERROR_SUCCESS;
  }

  // Runs fn inside a write transaction, committed when fn succeeds.
  template <class Fn> LONG Write(Fn &&fn)
  {
    // The open error comes first, so callers learn why the hive is unusable instead of getting a
    // plain access denial.
    if (openError)
      return openError;
    if (!writable || !db)
      return ERROR_ACCESS_DENIED;
    Transaction t(*this, true);
    if (t.Status() != ERROR_SUCCESS)
      return t.Status();
    // When fn fails, t leaves scope uncommitted and rolls back what fn had already changed.
    // Statements made inside fn are gone by the time Commit runs.
    const LONG rc = fn();
    return rc == ERROR_SUCCESS ? t.Commit() : rc;
  }

  // Runs fn inside a read transaction once the key is known to exist; a hive with no store yet
  // holds only its empty root.
  template <class Fn> LONG ReadKey(KeyId key, KeyId rootId, Fn &&fn)
  {
    if (openError)
      return openError;
    // fn is not run without a store, so callers must have set their output to its empty state
    // beforehand. rootId is Root(), which is -1 in this case.
    if (!db)
      return key == rootId ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    Transaction t(*this, false);
    if (t.Status() != ERROR_SUCCESS)
      return t.Status();
    const LONG rc = RequireKey(key);
    return rc != ERROR_SUCCESS ? rc : fn();
  }

  // The key at the end of names, which must all exist.
  LONG WalkAll(KeyId from, const std::vector<std::wstring> &names, KeyId &id)
  {
    size_t matched = 0;
    const LONG rc = Walk(from, names, id, matched);
    if (rc != ERROR_SUCCESS)
      return rc;
    return matched < names.size() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  }

  // Deletes a key other than the root, its subtree going with it, and touches its parent.
  LONG Remove(KeyId id)
  {
    // Every other key hangs from the root, and Schema needs that row to open the store.
    if (id == root)
      return ERROR_ACCESS_DENIED;
    KeyId parent = 0;
    // The parent is read before the delete, because afterwards the row that names it is gone. The
    // cascade to subkeys and values works only with foreign_keys switched on, as Schema does for
    // each connection.
    LONG rc = ParentOf(id, parent);
    if (rc != ERROR_SUCCESS)
      return rc;
    Statement del(*this, "DELETE FROM keys WHERE id = ?1");
    if ((rc = del.Bind(1, id).Run()) != ERROR_SUCCESS)
      return rc;
    return Touch(parent);
  }

  // The storage class of the column decides first and the registry type second, which mirrors the
  // choices made in Encode. The stored number 258 comes back as 00 00 01 02 for
  // REG_DWORD_BIG_ENDIAN and as a native 4-byte integer for REG_DWORD.
  LONG Decode(DWORD type, const Statement &q, int col, std::vector<BYTE> &out)
  {
    switch (q.Type(col)) {
    case SQLITE_INTEGER: {
      const int64_t n = q.Int(col);
      if (type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) {
        const auto v = static_cast<uint32_t>(n);
        out.resize(4);
        if (type == REG_DWORD)
          std::memcpy(out.data(), &v, 4);
        else
          out = {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
      } else {
        // An integer under a type other than the two DWORD kinds is returned as all 8 bytes.
        out.resize(8);
        std::memcpy(out.data(), &n, 8);
      }
      return ERROR_SUCCESS;
    }
    case SQLITE_TEXT: {
      if (type == REG_MULTI_SZ)
        return DecodeList(q.Utf8(col), out);
      // Text stored under a non-text type is returned as its raw UTF-8 bytes, without widening or
      // a terminator.
      if (!IsTextType(type)) {
        const auto s = q.Utf8(col);
        out.assign(s.begin(), s.end());
        return ERROR_SUCCESS;
      }
      std::wstring units = q.Text(col);
      // Gives back the terminator that Encode left out, so "ab" yields three units.
      units.push_back(0);
      out = BytesOf(units);
      return ERROR_SUCCESS;
    }
    case SQLITE_NULL:
      out.clear();
      return ERROR_SUCCESS;
    default:
      out = q.Blob(col);
      return ERROR_SUCCESS;
    }
  }

  LONG DecodeList(std::string_view json, std::vector<BYTE> &out)
  {
    // SQLite's own JSON reader splits the array, and ordering by key keeps the strings in list
    // order. The json view may point into a row of the caller's statement, which works because
    // that statement is not stepped while this one runs.
    Statement q(*this, "SELECT type, value FROM json_each(?1) WHERE json_type(?1) = 'array' ORDER BY key");
    q.Bind(1, json);
    std::wstring units;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      // A list element that is not a string, such as a number, makes the whole value count as
      // corrupt.
      if (q.Utf8(0) != "text")
        return ERROR_REGISTRY_CORRUPT;
      units += q.Text(1);
      units.push_back(0);
    }
    // Malformed JSON surfaces as a generic SQLITE_ERROR while stepping, so that code means bad
    // stored data here. Other errors keep their usual mapping.
    if (rc != SQLITE_DONE)
      return (rc & 0xFF) == SQLITE_ERROR ? ERROR_REGISTRY_CORRUPT : ErrorFromSqlite(rc);
    // The closing terminator of the list. An empty array therefore decodes to a single zero unit.
    units.push_back(0);
    out = BytesOf(units);
    return ERROR_SUCCESS;
  }

  // A store already in write-ahead-log mode with its tables is used as it is, by reads alone:
  // opening it must not wait for the write lock, which a frozen writer may hold for ever.
  bool SetUp()
  {
    // A failed read counts as not set up, and Schema then takes the full path, which reports the
    // error properly.
    Statement mode(*this, "PRAGMA journal_mode");
    if (mode.Step() != SQLITE_ROW || mode.Utf8(0) != "wal")
      return false;
    // kSchema sets the version as its last statement inside the same transaction as the tables, so
    // 1 is visible only once they are committed.
    Statement version(*this, "PRAGMA user_version");
    if (version.Step() != SQLITE_ROW || version.Int(0) != 1)
      return false;
    Statement table(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vals'");
    return table.Step() == SQLITE_ROW;
  }

  // Brings the connection to a usable state and finds the root id. A writable store that is ready
  // skips the write lock, any other writable one is created or completed, and a read-only one is
  // taken as found.
  LONG Schema()
  {
    if (writable && SetUp()) {
      const LONG rc = Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                           "PRAGMA journal_size_limit = 4194304");
      if (rc != ERROR_SUCCESS)
        return rc;
    } else if (writable) {
      // Several processes may meet on a new store; the one that loses waits for the other.
      LONG rc = ERROR_SUCCESS;
      // Only a busy result is retried. The pauses alone add up to 600 times 100 ms, or 60 seconds,
      // on top of any waiting SQLite does itself. The journal mode has to be switched here, before
      // the transaction, because SQLite refuses to change to WAL inside one.
      for (int tries = 0; tries < 600; ++tries) {
        rc = Exec("PRAGMA journal_mode = WAL");
        if (rc != ERROR_BUSY)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (rc != ERROR_SUCCESS)
        return rc;
      if ((rc = Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                     "PRAGMA journal_size_limit = 4194304")) != ERROR_SUCCESS)
        return rc;
      // A process that waited here for another's setup finds everything in place, and the IF NOT
      // EXISTS clauses turn its own run into a no-op.
      Transaction t(*this, true);
      if (t.Status() != ERROR_SUCCESS)
        return t.Status();
      if ((rc = Exec(kSchema)) != ERROR_SUCCESS)
        return rc;
      if ((rc = t.Commit()) != ERROR_SUCCESS)
        return rc;
    } else {
      LONG rc = Exec("PRAGMA foreign_keys = ON");
      if (rc != ERROR_SUCCESS)
        return rc;
      Statement q(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vals'");
      const int step = q.Step();
      if (step == SQLITE_DONE) {
        missing = true; // an empty file nobody has written yet
        return ERROR_SUCCESS;
      }
      if (step != SQLITE_ROW)
        return ErrorFromSqlite(step);
    }
    Statement q(*this, "SELECT id FROM keys WHERE parent IS NULL ORDER BY id LIMIT 1");
    const int rc = q.Step();
    // Tables without a root row cannot come from a completed setup, so the store is reported as
    // corrupt.
    if (rc != SQLITE_ROW)
      return rc == SQLITE_DONE ? ERROR_REGISTRY_CORRUPT : ErrorFromSqlite(rc);
    root = q.Int(0);
    return ERROR_SUCCESS;
  }
};

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives "." for the current directory.
std::string FolderOf(const std::string &path)
{
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void MakeFolders(const std::string &folder, mode_t mode)
{
  if (folder.empty() || folder == "/" || folder == ".")
    return;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0)
    return;
  // Parents are made first; the recursion stops at the first folder that exists. The mkdir result
  // is not checked, so another process making the same folder does no harm, and a real failure
  // shows up in Open's access test.
  MakeFolders(FolderOf(folder), mode);
  mkdir(folder.c_str(), mode);
}

std::string FileUri(const std::string &path)
{
  std::string out = "file:";
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    // Characters such as ?, # and % have a meaning in a URI, so everything outside this plain set
    // is escaped; a space becomes %20. The byte is unsigned because isalnum is undefined for
    // negative values.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

} // namespace

RegistryHive::RegistryHive() : m_impl(std::make_unique<impl>()) {}
RegistryHive::~RegistryHive() = default;

// Hands back a hive even when opening fails; callers find out through OpenError and Missing.
std::shared_ptr<RegistryHive> RegistryHive::Open(const std::string &path, bool shareReadOnly)
{
  std::shared_ptr<RegistryHive> hive(new RegistryHive());
  impl &d = *hive->m_impl;
  d.path = path;

  const std::string folder = FolderOf(path);
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists)
    MakeFolders(folder, shareReadOnly ? 0755 : 0700);
  // The folder itself must be writable, because in WAL mode SQLite keeps its log and index files
  // next to the database.
  const bool folderWritable = access(folder.c_str(), W_OK | X_OK) == 0;
  d.writable = folderWritable && (!exists || access(path.c_str(), R_OK | W_OK) == 0);
  // With no file and no way to make one, the hive is a missing store, not an error: db stays null
  // and reads see an empty root.
  if (!exists && !folderWritable) {
    d.missing = true;
    return hive;
  }

  // NOMUTEX means SQLite does not serialize use of this connection, and the statement cache and
  // transactions have no lock of their own either. Callers must keep two threads from using one
  // hive at the same time.
  const int flags =
      (d.writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &d.db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(d.db, 1);
    sqlite3_busy_timeout(d.db, kBusyTimeoutMs);
    if (d.writable && shareReadOnly) {
      // Readers who may not write the folder need the WAL files to be there already.
      int on = 1;
      sqlite3_file_control(d.db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
    }
    d.openError = d.Schema();
  } else {
    d.openError = ErrorFromSqlite(rc);
  }
  // Cached statements belong to the failed connection and must be dropped before the second
  // attempt, or Schema would reuse them. A failed open can still leave a handle, hence the close.
  // With immutable=1 SQLite skips locking and change detection, so it needs no index file.
  if (d.openError != ERROR_SUCCESS && !d.writable) {
    // A reader that cannot make the WAL index falls back to reading the file as it stands.
    for (auto &[sql, stmt] : d.statements)
      sqlite3_finalize(stmt);
    d.statements.clear();
    sqlite3_close_v2(d.db);
    d.db = nullptr;
    rc = sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), &d.db,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    d.openError = rc == SQLITE_OK ? d.Schema() : ErrorFromSqlite(rc);
  }
  // An existing file without tables is treated like an absent one. Dropping the connection sends
  // later calls down their no-store branches, so none of them queries tables that do not exist.
  if (d.missing && d.db && d.openError == ERROR_SUCCESS) {
    for (auto &[sql, stmt] : d.statements)
      sqlite3_finalize(stmt);
    d.statements.clear();
    sqlite3_close_v2(d.db);
    d.db = nullptr;
  }
  return hive;
}

const std::string &RegistryHive::Path() const
{
  return m_impl->path;
}
LONG RegistryHive::OpenError() const
{
  return m_impl->openError;
}
bool RegistryHive::Writable() const
{
  return m_impl->writable && m_impl->db;
}
bool RegistryHive::Missing() const
{
  return m_impl->missing;
}

RegistryHive::KeyId RegistryHive::Root() const
{
  // Without a connection the root is -1, which no stored key uses since SQLite numbers them from
  // 1.
  return m_impl->db ? m_impl->root : -1;
}

// Success does not mean the whole path exists: id is the deepest key found, and the caller has to
// compare matched with names.size().
LONG RegistryHive::Find(KeyId from, const std::vector<std::wstring> &names, KeyId &id, size_t &matched)
{
  impl &d = *m_impl;
  if (d.openError)
    return d.openError;
  if (!d.db) {
    id = from;
    matched = 0;
    return from == Root() ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }
  // The transaction gives the whole walk one snapshot, so a key removed by another process midway
  // cannot produce a mixed answer.
  impl::Transaction t(d, false);
  if (t.Status() != ERROR_SUCCESS)
    return t.Status();
  return d.Walk(from, names, id, matched);
}

LONG RegistryHive::Exists(KeyId id, bool &exists)
{
  impl &d = *m_impl;
  if (d.openError)
    return d.openError;
  if (!d.db) {
    exists = id == Root();
    return ERROR_SUCCESS;
  }
  return d.KeyExists(id, exists);
}

LONG RegistryHive::Create(KeyId from, const std::vector<std::wstring> &names, std::wstring_view cls,
                          KeyId &id, bool &created)
{
  impl &d = *m_impl;
  return d.Write([&]() -> LONG {
    size_t matched = 0;
    LONG rc = d.Walk(from, names, id, matched);
    if (rc != ERROR_SUCCESS)
      return rc;
    // When the whole path exists, nothing is written and cls is ignored. Otherwise id is the
    // deepest existing key, and the missing rest is built below it.
    created = matched < names.size();
    if (!created)
      return ERROR_SUCCESS;

    std::string path;
    {
      impl::Statement q(d, "SELECT path FROM keys WHERE id = ?1");
      const int step = q.Bind(1, id).Step();
      if (step != SQLITE_ROW)
        return ErrorFromSqlite(step);
      path = q.Utf8(0);
    }
    const int64_t now = FileTimeNow();
    // Just the deepest existing key gains a subkey, so it alone is touched; the new keys get their
    // time when they are inserted.
    if ((rc = d.Touch(id)) != ERROR_SUCCESS)
      return rc;
    const std::string keyClass = Utf16ToUtf8(cls);
    for (size_t i = matched; i < names.size(); ++i) {
      const std::string name = Utf16ToUtf8(names[i]);
      // The root's path is empty, so the first level gets no leading backslash: creating A and B
      // under the root stores "A" and then "A\B". Existing ancestors keep the spelling they were
      // created with.
      path = path.empty() ? name : path + "\\" + name;
      impl::Statement ins(d, "INSERT INTO keys(parent, name, fold, path, class, written) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
      rc = ins.Bind(1, id)
               .Bind(2, name)
               .Bind(3, Fold(names[i]))
               .Bind(4, path)
               .Bind(5, keyClass)
               .Bind(6, now)
               .Run();
      if (rc != ERROR_SUCCESS)
        return rc;
      // The new row becomes the parent for the next name, and after the last one it is the id
      // handed to the caller.
      id = sqlite3_last_insert_rowid(d.db);
    }
    return ERROR_SUCCESS;
  });
}

LONG RegistryHive::DeleteKey(KeyId from, const std::vector<std::wstring> &names)
{
  impl &d = *m_impl;
  return d.Write([&]() -> LONG {
    KeyId id = 0;
    LONG rc = d.WalkAll(from, names, id);
    if (rc != ERROR_SUCCESS)
      return rc;
    bool children = false;
    if ((rc = d.HasChildren(id, children)) != ERROR_SUCCESS)
      return rc;
    // A key with subkeys is refused, unlike in DeleteTree; its values go with it through the
    // cascade. With empty names the key itself is the target, and Remove refuses the root.
    return children ? ERROR_ACCESS_DENIED : d.Remove(id);
  });
}

LONG RegistryHive::DeleteTree(KeyId from, const std::vector<std::wstring> &names, bool keepKey)
{
  impl &d = *m_impl;
  return d.Write([&]() -> LONG {
    KeyId id = 0;
    LONG rc = d.WalkAll(from, names, id);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (!keepKey)
      return d.Remove(id);
    // The cascade clears everything deeper, including the values of the deleted subkeys. The kept
    // key's row survives, so its own values need the separate delete below.
    impl::Statement children(d, "DELETE FROM keys WHERE parent = ?1");
    if ((rc = children.Bind(1, id).Run()) != ERROR_SUCCESS)
      return rc;
    impl::Statement values(d, "DELETE FROM vals WHERE key = ?1");
    if ((rc = values.Bind(1, id).Run()) != ERROR_SUCCESS)
      return rc;
    return d.Touch(id);
  });
}

LONG RegistryHive::QueryValue(KeyId key, std::wstring_view name, RegistryValue &out)
{
  impl &d = *m_impl;
  if (d.openError)
    return d.openError;
  if (!d.db)
    return key == Root() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  impl::Transaction t(d, false);
  if (t.Status() != ERROR_SUCCESS)
    return t.Status();
  impl::Statement q(d, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  const int rc = q.Bind(1, key).Bind(2, Fold(name)).Step();
  // No row can mean a missing value or a missing key, so the key is checked in that case alone.
  // Both queries share one snapshot, which keeps the two answers consistent.
  if (rc == SQLITE_DONE) {
    const LONG gone = d.RequireKey(key);
    return gone != ERROR_SUCCESS ? gone : ERROR_FILE_NOT_FOUND;
  }
  if (rc != SQLITE_ROW)
    return ErrorFromSqlite(rc);
  // The name is returned as stored, which can differ in case from the one asked for.
  out.name = q.Text(0);
  out.type = static_cast<DWORD>(q.Int(1));
  return d.Decode(out.type, q, 2, out.data);
}

LONG RegistryHive::SetValue(KeyId key, std::wstring_view name, DWORD type, const BYTE *data, size_t size)
{
  impl &d = *m_impl;
  // Encoding happens before the transaction, so the write lock is not held while data is
  // converted.
  const StoredData stored = Encode(type, data, size);
  return d.Write([&]() -> LONG {
    // Without this check an insert for a deleted key would fail on the foreign key and come back
    // as an I/O error instead of ERROR_KEY_DELETED.
    LONG rc = d.RequireKey(key);
    if (rc != ERROR_SUCCESS)
      return rc;
    // An existing value keeps its name and its place in the enumeration order.
    impl::Statement up(d, "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    rc = up.Bind(1, key)
             .Bind(2, Utf16ToUtf8(name))
             .Bind(3, Fold(name))
             .Bind(4, int64_t(type))
             .Bind(5, stored)
             .Run();
    if (rc != ERROR_SUCCESS)
      return rc;
    return d.Touch(key);
  });
}

LONG RegistryHive::DeleteValue(KeyId key, std::wstring_view name)
{
  impl &d = *m_impl;
  return d.Write([&]() -> LONG {
    LONG rc = d.RequireKey(key);
    if (rc != ERROR_SUCCESS)
      return rc;
    impl::Statement del(d, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    if ((rc = del.Bind(1, key).Bind(2, Fold(name)).Run()) != ERROR_SUCCESS)
      return rc;
    // The count belongs to the latest change on the connection, so it must be read before Touch
    // runs its own update.
    if (sqlite3_changes(d.db) == 0)
      return ERROR_FILE_NOT_FOUND;
    return d.Touch(key);
  });
}

LONG RegistryHive::SubKeys(KeyId key, std::vector<RegistrySubKey> &out)
{
  impl &d = *m_impl;
  out.clear();
  return d.ReadKey(key, Root(), [&]() -> LONG {
    impl::Statement q(d, "SELECT name, class, written FROM keys WHERE parent = ?1");
    q.Bind(1, key);
    int step;
    while ((step = q.Step()) == SQLITE_ROW)
      out.push_back({q.Text(0), q.Text(1), ToFileTime(q.Int(2))});
    if (step != SQLITE_DONE)
      return ErrorFromSqlite(step);
    // Sorting is done here because the case-insensitive order comes from CompareNoCase, which SQL
    // does not know. Rows arrive from the query in no promised order.
    std::sort(out.begin(), out.end(), [](const RegistrySubKey &a, const RegistrySubKey &b) {
      return CompareNoCase(a.name, b.name) < 0;
    });
    return ERROR_SUCCESS;
  });
}

LONG RegistryHive::Values(KeyId key, std::vector<RegistryValue> &out)
{
  impl &d = *m_impl;
  out.clear();
  return d.ReadKey(key, Root(), [&]() -> LONG {
    // Ids grow as values are added and SetValue's upsert keeps them, so this lists values in the
    // order they were first set.
    impl::Statement q(d, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    q.Bind(1, key);
    int step;
    while ((step = q.Step()) == SQLITE_ROW) {
      RegistryValue v;
      v.name = q.Text(0);
      v.type = static_cast<DWORD>(q.Int(1));
      const LONG rc = d.Decode(v.type, q, 2, v.data);
      if (rc != ERROR_SUCCESS)
        return rc;
      out.push_back(std::move(v));
    }
    return step == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(step);
  });
}

LONG RegistryHive::KeyInfo(KeyId key, std::wstring &keyClass, FILETIME &written)
{
  impl &d = *m_impl;
  if (d.openError)
    return d.openError;
  // Without a store the root has an empty class and a zero time; the outputs are cleared for other
  // ids as well.
  if (!d.db) {
    keyClass.clear();
    written = {};
    return key == Root() ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }
  // One statement sees one consistent state by itself, so no explicit transaction is needed, and a
  // missing row directly means a deleted key.
  impl::Statement q(d, "SELECT class, written FROM keys WHERE id = ?1");
  const int rc = q.Bind(1, key).Step();
  if (rc == SQLITE_DONE)
    return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW)
    return ErrorFromSqlite(rc);
  keyClass = q.Text(0);
  written = ToFileTime(q.Int(1));
  return ERROR_SUCCESS;
}

LONG RegistryHive::Flush()
{
  impl &d = *m_impl;
  if (d.openError)
    return d.openError;
  // A hive that cannot write has no changes of its own to move out of the log, so this counts as
  // success.
  if (!Writable())
    return ERROR_SUCCESS;
  const LONG rc = d.Exec("PRAGMA wal_checkpoint(FULL)");
  // Readers may hold back the checkpoint; what is committed is safe in the log all the same.
  return rc == ERROR_BUSY ? ERROR_SUCCESS : rc;
}

} // namespace aur::platform
