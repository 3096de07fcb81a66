// The nodes of a preference tree (groups and typed values), the visitors that read and change
// them, and their registry access. Values are stored under SOFTWARE in the hive a scope selects:
// bit 1 (2) the machine's, else bit 0 (1) the current user's; a scope with neither fails.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <vector>

class CPrefAction;
class CPrefRegistry;

// A group, and the base of every value. A node with children is a group; the value classes
// never get children. A group owns its children.
class CPref
{
public:
  // A null sub-key is an empty one.
  CPref(const char *name, const wchar_t *subKey);
  CPref(const CPref &) = delete;
  CPref &operator=(const CPref &) = delete;
  // Destroys the children in name order.
  virtual ~CPref();

  // A group has nothing to load, reset, save or delete.
  virtual void Load(CPrefRegistry &registry, int32_t scope);
  virtual void Reset();
  virtual bool Save(CPrefRegistry &registry, int32_t scope);
  virtual bool Delete(CPrefRegistry &registry, int32_t scope);
  // A group: BeginGroup, every child in name order, EndGroup.
  virtual void Accept(CPrefAction &action);
  // One line naming the node, its registry place and its default; nothing for a group.
  virtual void Dump(std::ostream &out);

  // Ignored for null, for a node that has a parent already, and for a name this group holds
  // already (the node then stays the caller's).
  void AddChild(CPref *child);
  // Only for a child of this group, which then belongs to the caller again.
  void RemoveChild(CPref *child);

  const cstring &GetName() const { return m_name; }
  const tstring &GetSubKey() const { return m_subKey; }
  CPref *GetParent() const { return m_parent; }
  void SetParent(CPref *parent) { m_parent = parent; }
  bool IsGroup() const { return !m_children.empty(); }

  // From "SOFTWARE" down: a group adds a backslash and its sub-key (even an empty one); a value
  // adds the part of its sub-key before the last backslash, if it has one. Runs of backslashes
  // count as one in the registry.
  tstring KeyPath() const;
  // A value's sub-key after its last backslash (empty: the key's default value); empty for a
  // group.
  tstring ValueName() const;
  // A dotted name below this node, each part compared byte for byte; a "." at the end is
  // ignored; null when a part is missing.
  CPref *Find(const cstring &name);

  // Parents before children, children in name order: reset to the default, then what the
  // machine's hive holds, then what the user's hive holds.
  void LoadTree(CPrefRegistry &registry);
  // Writes nothing: values reach the registry one at a time through Save.
  void SaveTree(CPrefRegistry &registry);

private:
  cstring m_name;
  CPref *m_parent = nullptr;
  tstring m_subKey;
  std::map<cstring, CPref *> m_children;
};

// Stored as REG_DWORD.
class CIntegerPref : public CPref
{
public:
  CIntegerPref(const char *name, const wchar_t *subKey, int32_t defaultValue);

  void Load(CPrefRegistry &registry, int32_t scope) override;
  void Reset() override;
  bool Save(CPrefRegistry &registry, int32_t scope) override;
  bool Delete(CPrefRegistry &registry, int32_t scope) override;
  void Accept(CPrefAction &action) override;
  void Dump(std::ostream &out) override;

  int32_t GetValue() const { return m_value; }
  void SetValue(int32_t value) { m_value = value; }
  int32_t GetDefault() const { return m_default; }

private:
  int32_t m_default;
  int32_t m_value;
};

// Stored as REG_SZ. The default may name environment variables ("%APPDATA%\Aurik"), which are
// expanded whenever the default is applied or read; stored texts are never expanded.
class CStringPref : public CPref
{
public:
  // The default is not copied: it must outlive the preference (a literal). It may be null.
  CStringPref(const char *name, const wchar_t *subKey, const wchar_t *defaultValue);

  void Load(CPrefRegistry &registry, int32_t scope) override;
  // The expanded default; the value stays as it was when the expansion fails or needs more
  // than 4096 characters.
  void Reset() override;
  bool Save(CPrefRegistry &registry, int32_t scope) override;
  bool Delete(CPrefRegistry &registry, int32_t scope) override;
  void Accept(CPrefAction &action) override;
  void Dump(std::ostream &out) override;

  const tstring &GetValue() const { return m_value; }
  void SetValue(const tstring &value) { m_value = value; }
  const wchar_t *GetDefault() const { return m_default; }
  // False for a null default, or when the expansion fails or does not fit.
  bool ExpandDefault(tstring &text) const;

private:
  const wchar_t *m_default;
  tstring m_value;
};

// Stored as REG_BINARY. It has no default: a reset keeps the bytes.
class CBinaryPref : public CPref
{
public:
  CBinaryPref(const char *name, const wchar_t *subKey);

  void Load(CPrefRegistry &registry, int32_t scope) override;
  bool Save(CPrefRegistry &registry, int32_t scope) override;
  bool Delete(CPrefRegistry &registry, int32_t scope) override;
  void Accept(CPrefAction &action) override;

  const std::vector<uint8_t> &GetValue() const { return m_value; }
  void SetValue(const void *data, uint32_t length);

private:
  std::vector<uint8_t> m_value;
};

// A visitor of the tree. Made on the stack by its user.
class CPrefAction
{
public:
  virtual void BeginGroup(CPref &group);
  virtual void EndGroup(CPref &group);
  virtual void VisitBinary(CBinaryPref &pref) = 0;
  virtual void VisitInteger(CIntegerPref &pref) = 0;
  virtual void VisitString(CStringPref &pref) = 0;

protected:
  ~CPrefAction() = default;
};

// Reads values: an integer also as its decimal text, a text also as its leading decimal
// number (when it has one).
class CGetValueAction final : public CPrefAction
{
public:
  void VisitBinary(CBinaryPref &pref) override;
  void VisitInteger(CIntegerPref &pref) override;
  void VisitString(CStringPref &pref) override;

  bool GetString(tstring &text) const;
  bool GetInt(int32_t &number) const;
  // The first min(size, bytes held) bytes; their count.
  uint32_t GetBinary(void *buffer, uint32_t size) const;

private:
  tstring m_text;
  int32_t m_number = 0;
  std::vector<uint8_t> m_bytes;
};

// Reads defaults, texts expanded (or as they stand when the expansion fails).
class CGetDefaultValueAction final : public CPrefAction
{
public:
  void VisitBinary(CBinaryPref &pref) override;
  void VisitInteger(CIntegerPref &pref) override;
  void VisitString(CStringPref &pref) override;

  bool GetString(tstring &text) const;
  bool GetInt(int32_t &number) const;

private:
  int32_t m_number = 0;
  tstring m_text;
};

// Sets values. An integer preference takes the number, a text preference the text, a binary
// preference the bytes; each constructor fills in the other forms as the getters would read
// them (a text's leading decimal number, or 0; a number's decimal text; nothing for bytes).
class CSetValueAction final : public CPrefAction
{
public:
  explicit CSetValueAction(const tstring &text);
  explicit CSetValueAction(int32_t number);
  // The bytes are not copied: they must live until the visit is over.
  CSetValueAction(const void *data, uint32_t length);

  void VisitBinary(CBinaryPref &pref) override;
  void VisitInteger(CIntegerPref &pref) override;
  void VisitString(CStringPref &pref) override;

private:
  tstring m_text;
  int32_t m_number = 0;
  const uint8_t *m_data = nullptr;
  uint32_t m_length = 0;
};

// Writes the dump line of every integer and text preference to a file, created or truncated;
// when the file cannot be opened nothing is written.
class CDump final : public CPrefAction
{
public:
  explicit CDump(const cstring &path);
  ~CDump();

  void VisitBinary(CBinaryPref &pref) override;
  void VisitInteger(CIntegerPref &pref) override;
  void VisitString(CStringPref &pref) override;

private:
  std::ofstream m_out;
};

// Registry access of the preferences. Every operation takes the scope, the key path below the
// hive and the value name, and returns whether it succeeded; an output changes only on success.
class CPrefRegistry
{
public:
  // A text of up to 260 characters is taken as it stands, whatever its type; a longer one
  // only as REG_SZ or REG_EXPAND_SZ (not expanded) ending in a NUL, without its trailing NULs.
  bool ReadString(int32_t scope, const tstring &keyPath, const tstring &valueName, tstring &text);
  // Only a REG_DWORD of 4 bytes.
  bool ReadDWORD(int32_t scope, const tstring &keyPath, const tstring &valueName, uint32_t &value);
  // Only a REG_BINARY of at most 65536 bytes.
  bool ReadBinary(int32_t scope, const tstring &keyPath, const tstring &valueName,
                  std::vector<uint8_t> &bytes);
  // REG_SZ: the characters up to the first NUL, and one NUL. Missing keys are created.
  bool WriteString(int32_t scope, const tstring &keyPath, const tstring &valueName, const tstring &text);
  bool WriteDWORD(int32_t scope, const tstring &keyPath, const tstring &valueName, uint32_t value);
  bool WriteBinary(int32_t scope, const tstring &keyPath, const tstring &valueName,
                   const std::vector<uint8_t> &bytes);
  bool DeleteValue(int32_t scope, const tstring &keyPath, const tstring &valueName);
};
