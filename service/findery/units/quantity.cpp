/*
 * Keeps a quantity's units, finds them by key or alternative name, and lets an action visit them
 * in key order. Definitions are parsed in the base class, which calls back through FindQuantity
 * for names that are not base symbols, so those resolve only while a manager is set. Through the
 * same pointer a unit leaves the manager's index before it is deleted. A quantity with an empty
 * name behaves differently: its GetUnit adds a unit it doesn't know instead of returning null.
 */
#include "service/findery/units/quantity.h"

#include "common/framework/app_context.h"
#include "common/framework/log_mgr.h"
#include "common/framework/string_resource.h"
#include "common/framework/text.h"
#include "service/findery/units/quantity_mgr.h"
#include "service/findery/units/unit_converter.h"

namespace aur::units {

const CSIQuantity *CQuantity::FindQuantity(const cstring &name) const
{
  return m_manager ? m_manager->FindByName(name) : nullptr;
}

IUnit *CQuantity::AddUnit(const tstring &name, const cstring &key, const tstring &description, bool automatic)
{
  auto unit = std::make_unique<CUnit>();
  unit->Initialise(name, key, description, automatic);
  // FindUnit looks at alternative names too, so a key that another unit has as an alias is refused
  // like a duplicate key.
  if (FindUnit(key))
    return nullptr;
  unit->SetQuantity(this);
  CUnit *added = unit.get();
  m_units.emplace(key, std::move(unit));
  return added;
}

void CQuantity::RemoveUnit(const IUnit *unit)
{
  if (!unit)
    return;
  // Only the entry under that key goes: a unit that merely has the key as an alternative name
  // stays owned by the map.
  auto entry = m_units.find(unit->GetKey());
  if (entry == m_units.end())
    return;
  if (m_manager)
    m_manager->ForgetUnit(entry->second.get());
  entry->second->SetQuantity(nullptr);
  // When the caller passed this quantity's own unit, its pointer is dead from here on.
  m_units.erase(entry);
}

namespace {

constexpr int32_t UnrecognisedUnitTextId = 4020;
// For a program whose string table lacks the text.
constexpr const wchar_t *UnrecognisedUnitText = L"Unrecognised unit \"{0}\" added to quantity \"{1}\".";

void LogUnrecognisedUnit(const tstring &unit, const tstring &quantity)
{
  ILogMgr *log = ::GetAppContext()->GetLogMgr();
  if (!log)
    return;
  tstring format = aur::LoadString(UnrecognisedUnitTextId);
  if (format.empty())
    format = UnrecognisedUnitText;
  tstring text;
  try {
    text = fmt::format(fmt::runtime(std::wstring_view(format)), unit, quantity);
  } catch (const fmt::format_error &) {
    // A translated text with broken placeholders must not lose the warning.
    text = fmt::format(fmt::runtime(UnrecognisedUnitText), unit, quantity);
  }
  log->Log(1, text, 0);
}

} // namespace

IUnit *CQuantity::GetUnit(const cstring &name)
{
  if (IUnit *unit = FindUnit(name))
    return unit;
  // Only the unnamed quantity collects unknown names; a named one reports them as missing.
  if (!m_name.empty())
    return nullptr;
  const tstring wideName = Utf8ToWideString(name);
  IUnit *unit = AddUnit(wideName, name, L"?" + wideName + L"?", true);
  if (unit)
    LogUnrecognisedUnit(wideName, m_description);
  return unit;
}

// An exact key wins over an alternative name; among alternative names the first unit in key order
// wins.
IUnit *CQuantity::FindUnit(const cstring &name) const
{
  auto entry = m_units.find(name);
  if (entry != m_units.end())
    return entry->second.get();
  for (const auto &[key, unit] : m_units) {
    if (unit->Matches(name))
      return unit.get();
  }
  return nullptr;
}

bool CQuantity::CreateConverter(const cstring &from, const cstring &to, IUnitConverter **converter) const
{
  const IUnit *source = FindUnit(from);
  const IUnit *target = FindUnit(to);
  // Two names of one unit, such as its key and an alias, also give no converter, and *converter
  // keeps its old value.
  if (!source || !target || source == target || !converter)
    return false;
  *converter = new CUnitConverter(source, target);
  return true;
}

bool CQuantity::Accept(IUnitsAction &action)
{
  bool ok = action.BeginQuantity(this);
  if (ok) {
    for (auto &[key, unit] : m_units) {
      if (!unit->Accept(action)) {
        ok = false;
        break;
      }
    }
  }
  // EndQuantity runs even after BeginQuantity or a unit has failed; either failure makes the visit
  // fail, which ends the manager's walk.
  const bool ended = action.EndQuantity(this);
  return ok && ended;
}

bool CQuantity::Initialise(const cstring &name, const tstring &description)
{
  m_name = name;
  m_description = description;
  m_wideName = Utf8ToWideString(name);
  return true;
}

bool CQuantity::Define(const cstring &definition)
{
  const bool ok = Parse(definition);
  // A registered quantity keeps its name: it is the key the manager finds it by.
  if (m_name.empty() && !m_manager) {
    // Parse leaves the definition as the SI text, even when it fails, so "kg.m2" gives the name
    // "kg.m2" and not the rebuilt "m2.kg".
    m_name = CSIQuantity::GetSIText();
    m_wideName = Utf8ToWideString(m_name);
  }
  return ok;
}

} // namespace aur::units
