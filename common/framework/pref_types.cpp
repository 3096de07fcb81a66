/*
 * Keeps typed settings in a tree and moves them between memory and the registry. A value node
 * works out its registry place from its ancestors' sub-keys at each use and passes it to
 * CPrefRegistry, which opens the key, does one operation and closes it again. Loading lays one
 * source over another and relies on failed reads leaving the value alone. Visitors reach the
 * values through Accept, which picks the call for the node's type; setting a value this way
 * changes memory only, until Save is called. The tree should be built before paths are asked for,
 * because having children is what makes a node a group.
 */
#include "framework/pref_types.h"

#include "framework/text.h"

#include <atlbase.h>
#include <cwctype>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <limits>
#include <memory>

namespace {

// Size of the first attempt in ReadString; only a longer text costs a second query.
constexpr DWORD kShortTextChars = 260;
constexpr DWORD kBinaryBytes = 65536;
constexpr DWORD kExpandChars = 4096;

// The machine's bit is tested first, so a scope of 3 selects the machine's hive. The null for
// neither bit makes OpenKey and CreateKey fail before they touch the registry.
HKEY HiveOf(int32_t scope)
{
  if (scope & 2)
    return HKEY_LOCAL_MACHINE;
  if (scope & 1)
    return HKEY_CURRENT_USER;
  return nullptr;
}

bool OpenKey(int32_t scope, const tstring &keyPath, REGSAM access, CRegKey &key)
{
  HKEY hive = HiveOf(scope);
  return hive && key.Open(hive, keyPath.c_str(), access) == ERROR_SUCCESS;
}

// Creates the key with any missing parents, or opens it when it is there already. Only the write
// operations use this; reading and deleting go through OpenKey and add no keys.
bool CreateKey(int32_t scope, const tstring &keyPath, CRegKey &key)
{
  HKEY hive = HiveOf(scope);
  return hive && key.Create(hive, keyPath.c_str(), nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE) ==
                     ERROR_SUCCESS;
}

// Skips white space, takes one sign, then digits up to the first other character: "  -12px" gives
// -12. The output is written only on success, so "px" or a lone "-" leaves it alone.
bool ReadLeadingDecimal(const tstring &text, int32_t &number)
{
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    negative = text[i++] == L'-';
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
    value = value * 10 + (text[i] - L'0');
    // The limit is one above the largest int32_t so that the digits of -2147483648 get through.
    // Stopping here also keeps the 64-bit value from overflowing on a long run of digits.
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
      return false;
  }
  if (digits == 0)
    return false;
  if (negative)
    value = -value;
  // Catches 2147483648 without a minus sign, which the test in the loop let pass.
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return false;
  number = static_cast<int32_t>(value);
  return true;
}

tstring DecimalText(int32_t number)
{
  return fmt::format(L"{}", number);
}

} // namespace

// CPref

CPref::CPref(const char *name, const wchar_t *subKey)
    : m_name(name ? name : ""), m_subKey(subKey ? subKey : L"")
{
}

CPref::~CPref()
{
  // Children are freed with delete, so a node given to AddChild must come from new, and must be
  // taken out with RemoveChild before anyone else destroys it.
  for (auto &[name, child] : m_children)
    delete child;
}

void CPref::Load(CPrefRegistry &, int32_t) {}

void CPref::Reset() {}

bool CPref::Save(CPrefRegistry &, int32_t)
{
  return false;
}

bool CPref::Delete(CPrefRegistry &, int32_t)
{
  return false;
}

void CPref::Accept(CPrefAction &action)
{
  // This is the group form, and it also serves a group that is still empty; the value classes
  // override it with their own Visit call.
  action.BeginGroup(*this);
  for (auto &[name, child] : m_children)
    child->Accept(action);
  action.EndGroup(*this);
}

void CPref::Dump(std::ostream &) {}

void CPref::AddChild(CPref *child)
{
  if (!child || child->m_parent || child == this)
    return;
  // The parent is set only after the name was accepted, so a refused node still has no parent and
  // can be added elsewhere.
  if (!m_children.emplace(child->m_name, child).second)
    return;
  child->m_parent = this;
}

void CPref::RemoveChild(CPref *child)
{
  if (!child || child->m_parent != this)
    return;
  // The map is keyed by the child's name, which has no setter, so the entry made by AddChild is
  // found again here.
  m_children.erase(child->m_name);
  child->m_parent = nullptr;
}

tstring CPref::KeyPath() const
{
  // Climbs to the root first and adds parts on the way back. Under groups with sub-keys A and B, a
  // value with sub-key C\D gets the path SOFTWARE\A\B\C, and ValueName gives D. A node without
  // children is treated as a value, so its last part is left out of the path.
  tstring path = m_parent ? m_parent->KeyPath() : tstring(L"SOFTWARE");
  if (IsGroup()) {
    path += L'\\';
    path += m_subKey;
  } else if (const size_t last = m_subKey.rfind(L'\\'); last != tstring::npos) {
    path += L'\\';
    path.append(m_subKey, 0, last);
  }
  return path;
}

tstring CPref::ValueName() const
{
  if (IsGroup())
    return {};
  const size_t last = m_subKey.rfind(L'\\');
  return last == tstring::npos ? m_subKey : tstring(m_subKey.substr(last + 1));
}

CPref *CPref::Find(const cstring &name)
{
  // Takes one part per call: "net.proxy.port" looks up "net" here and passes "proxy.port" to that
  // child. Without a dot, substr takes the whole name.
  const size_t dot = name.find('.');
  const auto found = m_children.find(cstring(name.substr(0, dot)));
  if (found == m_children.end())
    return nullptr;
  if (dot == cstring::npos || dot + 1 == name.size())
    return found->second;
  return found->second->Find(cstring(name.substr(dot + 1)));
}

void CPref::LoadTree(CPrefRegistry &registry)
{
  // The order sets the priority: each later source replaces the value only if its read succeeds,
  // so the user's setting wins over the machine's, and that over the default. On a group these
  // calls do nothing.
  Reset();
  Load(registry, 2);
  Load(registry, 1);
  for (auto &[name, child] : m_children)
    child->LoadTree(registry);
}

void CPref::SaveTree(CPrefRegistry &registry)
{
  for (auto &[name, child] : m_children)
    child->SaveTree(registry);
}

namespace {

// The dump line's first five parts: name, key path and value name.
void DumpPlace(std::ostream &out, const CPref &pref)
{
  // With the default that the caller adds, a line looks like: port, SOFTWARE\A\net\port, 8080.
  out << pref.GetName() << ", " << aur::WideToAnsiString(pref.KeyPath()) << '\\'
      << aur::WideToAnsiString(pref.ValueName()) << ", ";
}

// The file is opened in binary mode: CR LF is written here, as the text mode of the platform
// the dump files come from writes it.
void EndDumpLine(std::ostream &out)
{
  out << "\r\n";
  // Flushing after each line hands it to the file at once, so earlier lines are not lost in the
  // buffer if the program stops midway.
  out.flush();
}

} // namespace

// CIntegerPref

CIntegerPref::CIntegerPref(const char *name, const wchar_t *subKey, int32_t defaultValue)
    : CPref(name, subKey), m_default(defaultValue), m_value(defaultValue)
{
}

void CIntegerPref::Load(CPrefRegistry &registry, int32_t scope)
{
  uint32_t value = 0;
  // The bits are kept and only the sign is read anew: a stored 0xFFFFFFFF becomes -1, and Save
  // casts it back to the same bits.
  if (registry.ReadDWORD(scope, KeyPath(), ValueName(), value))
    m_value = static_cast<int32_t>(value);
}

void CIntegerPref::Reset()
{
  m_value = m_default;
}

bool CIntegerPref::Save(CPrefRegistry &registry, int32_t scope)
{
  return registry.WriteDWORD(scope, KeyPath(), ValueName(), static_cast<uint32_t>(m_value));
}

bool CIntegerPref::Delete(CPrefRegistry &registry, int32_t scope)
{
  return registry.DeleteValue(scope, KeyPath(), ValueName());
}

void CIntegerPref::Accept(CPrefAction &action)
{
  action.VisitInteger(*this);
}

void CIntegerPref::Dump(std::ostream &out)
{
  DumpPlace(out, *this);
  // The default is written, not the current value, so the dump does not depend on what was loaded.
  out << m_default;
  EndDumpLine(out);
}

// CStringPref

CStringPref::CStringPref(const char *name, const wchar_t *subKey, const wchar_t *defaultValue)
    : CPref(name, subKey), m_default(defaultValue)
{
}

bool CStringPref::ExpandDefault(tstring &text) const
{
  if (!m_default)
    return false;
  auto buffer = std::make_unique<wchar_t[]>(kExpandChars);
  // The returned count includes the closing NUL, so at most 4095 characters of text fit. A larger
  // count means the buffer was too small, and 0 means failure; both leave the output untouched.
  const DWORD needed = ExpandEnvironmentStringsW(m_default, buffer.get(), kExpandChars);
  if (needed == 0 || needed > kExpandChars)
    return false;
  text = buffer.get();
  return true;
}

void CStringPref::Load(CPrefRegistry &registry, int32_t scope)
{
  tstring text;
  if (registry.ReadString(scope, KeyPath(), ValueName(), text))
    m_value = std::move(text);
}

void CStringPref::Reset()
{
  // The constructor leaves the value empty, so the default shows up only once this has run, as
  // LoadTree does before loading.
  tstring text;
  if (ExpandDefault(text))
    m_value = std::move(text);
}

bool CStringPref::Save(CPrefRegistry &registry, int32_t scope)
{
  return registry.WriteString(scope, KeyPath(), ValueName(), m_value);
}

bool CStringPref::Delete(CPrefRegistry &registry, int32_t scope)
{
  return registry.DeleteValue(scope, KeyPath(), ValueName());
}

void CStringPref::Accept(CPrefAction &action)
{
  action.VisitString(*this);
}

void CStringPref::Dump(std::ostream &out)
{
  DumpPlace(out, *this);
  // The default goes out as written, with its environment variables unexpanded, so the line is the
  // same on each machine. A null default leaves the last part empty.
  if (m_default)
    out << aur::WideToAnsiString(m_default);
  EndDumpLine(out);
}

// CBinaryPref

CBinaryPref::CBinaryPref(const char *name, const wchar_t *subKey) : CPref(name, subKey) {}

void CBinaryPref::SetValue(const void *data, uint32_t length)
{
  const auto *bytes = static_cast<const uint8_t *>(data);
  // Through a copy: the bytes may be the preference's own.
  std::vector<uint8_t> copy;
  // Null data or a length of 0 empties the value.
  if (bytes && length)
    copy.assign(bytes, bytes + length);
  // The old bytes end up in copy and are freed on return, after the source has been read.
  m_value.swap(copy);
}

void CBinaryPref::Load(CPrefRegistry &registry, int32_t scope)
{
  std::vector<uint8_t> bytes;
  if (registry.ReadBinary(scope, KeyPath(), ValueName(), bytes))
    m_value = std::move(bytes);
}

bool CBinaryPref::Save(CPrefRegistry &registry, int32_t scope)
{
  return registry.WriteBinary(scope, KeyPath(), ValueName(), m_value);
}

bool CBinaryPref::Delete(CPrefRegistry &registry, int32_t scope)
{
  return registry.DeleteValue(scope, KeyPath(), ValueName());
}

void CBinaryPref::Accept(CPrefAction &action)
{
  action.VisitBinary(*this);
}

// Visitors

void CPrefAction::BeginGroup(CPref &) {}

void CPrefAction::EndGroup(CPref &) {}

void CGetValueAction::VisitBinary(CBinaryPref &pref)
{
  // Only the bytes are replaced; text and number keep what an earlier visit left, so use a fresh
  // action for each value.
  m_bytes = pref.GetValue();
}

void CGetValueAction::VisitInteger(CIntegerPref &pref)
{
  m_number = pref.GetValue();
  m_text = DecimalText(m_number);
}

void CGetValueAction::VisitString(CStringPref &pref)
{
  m_text = pref.GetValue();
  // A text without a leading number leaves m_number as it was, which is 0 in a fresh action.
  ReadLeadingDecimal(m_text, m_number);
}

bool CGetValueAction::GetString(tstring &text) const
{
  // Reports success even when nothing was visited; the text is then empty.
  text = m_text;
  return true;
}

bool CGetValueAction::GetInt(int32_t &number) const
{
  number = m_number;
  return true;
}

uint32_t CGetValueAction::GetBinary(void *buffer, uint32_t size) const
{
  // Copies no more than the caller's buffer holds: with 10 bytes held and a size of 4, the first 4
  // are copied and 4 is returned. A null buffer gives 0, so this cannot be used to ask for the
  // size.
  const uint32_t count = std::min<uint32_t>(size, static_cast<uint32_t>(m_bytes.size()));
  if (count && buffer)
    std::copy_n(m_bytes.data(), count, static_cast<uint8_t *>(buffer));
  return buffer ? count : 0;
}

void CGetDefaultValueAction::VisitBinary(CBinaryPref &) {}

void CGetDefaultValueAction::VisitInteger(CIntegerPref &pref)
{
  // Only the number is filled in; unlike CGetValueAction, GetString does not give its decimal
  // text.
  m_number = pref.GetDefault();
}

void CGetDefaultValueAction::VisitString(CStringPref &pref)
{
  // A default that cannot be expanded is given as it stands, and a null one as an empty text, so a
  // null pointer is not assigned to the string.
  if (!pref.ExpandDefault(m_text))
    m_text = pref.GetDefault() ? pref.GetDefault() : L"";
}

bool CGetDefaultValueAction::GetString(tstring &text) const
{
  text = m_text;
  return true;
}

bool CGetDefaultValueAction::GetInt(int32_t &number) const
{
  number = m_number;
  return true;
}

CSetValueAction::CSetValueAction(const tstring &text) : m_text(text)
{
  if (!ReadLeadingDecimal(m_text, m_number))
    m_number = 0;
}

CSetValueAction::CSetValueAction(int32_t number) : m_text(DecimalText(number)), m_number(number) {}

// The length is forced to 0 for null data, so VisitBinary then empties the value. Text and number
// stay at their initial values: visiting a text preference empties it, and an integer one becomes
// 0.
CSetValueAction::CSetValueAction(const void *data, uint32_t length)
    : m_data(static_cast<const uint8_t *>(data)), m_length(data ? length : 0)
{
}

void CSetValueAction::VisitBinary(CBinaryPref &pref)
{
  pref.SetValue(m_data, m_length);
}

void CSetValueAction::VisitInteger(CIntegerPref &pref)
{
  pref.SetValue(m_number);
}

void CSetValueAction::VisitString(CStringPref &pref)
{
  pref.SetValue(m_text);
}

CDump::CDump(const cstring &path) : m_out(path, std::ios::out | std::ios::trunc | std::ios::binary) {}

CDump::~CDump() = default;

// A binary preference has no default, so there is nothing to put on a line.
void CDump::VisitBinary(CBinaryPref &) {}

void CDump::VisitInteger(CIntegerPref &pref)
{
  if (m_out)
    pref.Dump(m_out);
}

void CDump::VisitString(CStringPref &pref)
{
  if (m_out)
    pref.Dump(m_out);
}

// CPrefRegistry

bool CPrefRegistry::ReadString(int32_t scope, const tstring &keyPath, const tstring &valueName, tstring &text)
{
  CRegKey key;
  if (!OpenKey(scope, keyPath, KEY_READ, key))
    return false;
  std::vector<wchar_t> buffer(kShortTextChars, L'\0');
  // The registry counts in bytes, not characters, so sizes are multiplied here and divided again
  // below.
  DWORD bytes = kShortTextChars * sizeof(wchar_t);
  LONG rc = RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr,
                             reinterpret_cast<BYTE *>(buffer.data()), &bytes);
  if (rc == ERROR_SUCCESS) {
    // Registry data need not end in a NUL, so the scan also stops at the end of the buffer. The
    // buffer starts out zeroed, so a shorter text without a NUL ends correctly too.
    size_t length = 0;
    while (length < buffer.size() && buffer[length] != L'\0')
      ++length;
    text.assign(buffer.data(), length);
    return true;
  }
  if (rc != ERROR_MORE_DATA)
    return false;
  // A long text: only a well-formed one of a text type.
  buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD type = REG_NONE;
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  // The buffer has the size the first query reported, plus one character. If the value has grown
  // beyond that in between, this query fails and so does the read.
  rc = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()),
                        &size);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size % sizeof(wchar_t) != 0)
    return false;
  size_t length = size / sizeof(wchar_t);
  if (length > 0 && buffer[length - 1] != L'\0')
    return false;
  // Only NULs at the end are cut, so one inside a long text stays, whereas a short text ends at
  // its first NUL.
  while (length > 0 && buffer[length - 1] == L'\0')
    --length;
  text.assign(buffer.data(), length);
  return true;
}

bool CPrefRegistry::ReadDWORD(int32_t scope, const tstring &keyPath, const tstring &valueName,
                              uint32_t &value)
{
  CRegKey key;
  if (!OpenKey(scope, keyPath, KEY_READ, key))
    return false;
  DWORD type = REG_NONE;
  uint32_t read = 0;
  DWORD size = sizeof read;
  // A larger value does not fit into the 4 bytes and makes the query fail; a smaller one is caught
  // by the size test.
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&read), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof read)
    return false;
  value = read;
  return true;
}

bool CPrefRegistry::ReadBinary(int32_t scope, const tstring &keyPath, const tstring &valueName,
                               std::vector<uint8_t> &bytes)
{
  CRegKey key;
  if (!OpenKey(scope, keyPath, KEY_READ, key))
    return false;
  // A buffer per call rather than one for the process: reads on two threads cannot collide.
  std::vector<uint8_t> buffer(kBinaryBytes);
  DWORD type = REG_NONE;
  DWORD size = kBinaryBytes;
  // The buffer is not enlarged for a second try, so a value above the limit fails with
  // ERROR_MORE_DATA.
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS ||
      type != REG_BINARY)
    return false;
  // The query sets size to the bytes actually stored, so the unused rest of the buffer is cut off
  // before it is handed over.
  buffer.resize(size);
  bytes = std::move(buffer);
  return true;
}

bool CPrefRegistry::WriteString(int32_t scope, const tstring &keyPath, const tstring &valueName,
                                const tstring &text)
{
  CRegKey key;
  if (!CreateKey(scope, keyPath, key))
    return false;
  // Counts up to the first NUL rather than using size(): for "ab", NUL, "cd" the length is 2, and
  // 3 characters are stored with the terminator.
  const size_t length = std::char_traits<wchar_t>::length(text.c_str());
  const auto bytes = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                        bytes) == ERROR_SUCCESS;
}

bool CPrefRegistry::WriteDWORD(int32_t scope, const tstring &keyPath, const tstring &valueName,
                               uint32_t value)
{
  CRegKey key;
  if (!CreateKey(scope, keyPath, key))
    return false;
  return RegSetValueExW(key, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool CPrefRegistry::WriteBinary(int32_t scope, const tstring &keyPath, const tstring &valueName,
                                const std::vector<uint8_t> &bytes)
{
  CRegKey key;
  if (!CreateKey(scope, keyPath, key))
    return false;
  // An empty value is stored as a REG_BINARY of 0 bytes, which ReadBinary gives back as an empty
  // vector and a success.
  return RegSetValueExW(key, valueName.c_str(), 0, REG_BINARY, bytes.empty() ? nullptr : bytes.data(),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool CPrefRegistry::DeleteValue(int32_t scope, const tstring &keyPath, const tstring &valueName)
{
  CRegKey key;
  // The key is opened and not created, so deleting from a missing key fails and leaves no empty
  // key behind. A missing value in an existing key gives false too.
  if (!OpenKey(scope, keyPath, KEY_READ | KEY_WRITE, key))
    return false;
  return RegDeleteValueW(key, valueName.c_str()) == ERROR_SUCCESS;
}
