/*
 * Keeps two maps in step under one lock: upper-cased name to atom, and atom to its entry with the
 * spelling first given and a reference count. Adding a known name only counts another reference;
 * the last release removes both entries and frees the number.
 */
#include "atom_table.h"

#include "platform/kernel/utf.h"

#include <map>
#include <mutex>

namespace aur::platform::user {

namespace {

struct Entry
{
  std::wstring name;
  unsigned references{0};
};

struct AtomTable
{
  std::mutex lock;
  std::map<std::wstring, ATOM> byName; // keyed by the upper-cased name
  std::map<ATOM, Entry> byAtom;
  ATOM next{kFirstStringAtom};
};

AtomTable &Table()
{
  static AtomTable *table = new AtomTable;
  return *table;
}

} // namespace

ATOM AddStringAtom(std::wstring_view name)
{
  AtomTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const std::wstring key = Upcase(name);
  auto found = table.byName.find(key);
  if (found != table.byName.end()) {
    ++table.byAtom[found->second].references;
    return found->second;
  }
  // 0xC000 to 0xFFFF is 0x4000 atoms. Below that count a free number exists, so the search that
  // follows ends.
  if (table.byAtom.size() >= 0x4000)
    return 0;
  ATOM atom = table.next;
  while (table.byAtom.count(atom))
    atom = atom == 0xFFFF ? kFirstStringAtom : static_cast<ATOM>(atom + 1);
  // The next search starts after this atom, so a number just released is not normally reused at
  // once; 0xFFFF wraps to 0xC000.
  table.next = atom == 0xFFFF ? kFirstStringAtom : static_cast<ATOM>(atom + 1);
  table.byName.emplace(key, atom);
  table.byAtom.emplace(atom, Entry{std::wstring(name), 1});
  return atom;
}

ATOM FindStringAtom(std::wstring_view name)
{
  AtomTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.byName.find(Upcase(name));
  return found == table.byName.end() ? 0 : found->second;
}

void ReleaseStringAtom(ATOM atom)
{
  AtomTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.byAtom.find(atom);
  if (found == table.byAtom.end() || --found->second.references > 0)
    return;
  // The entry holds the original spelling, so it must be upper-cased again to find its key.
  table.byName.erase(Upcase(found->second.name));
  table.byAtom.erase(found);
}

bool GetStringAtomName(ATOM atom, std::wstring &name)
{
  AtomTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.byAtom.find(atom);
  if (found == table.byAtom.end())
    return false;
  name = found->second.name;
  return true;
}

} // namespace aur::platform::user
