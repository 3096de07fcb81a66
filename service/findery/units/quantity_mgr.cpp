/*
 * Registers quantities under their names and resolves unit names through a separate index of plain
 * pointers. Optimise rebuilds that index by sending a COptimiser through Accept, so units added
 * later are missing from it until it runs again. GetUnit and GetQuantity read the index but never
 * fill it. Removing a quantity also takes its units out of the index, because their lifetime then
 * belongs to the caller.
 */
#include "service/findery/units/quantity_mgr.h"

#include <iterator>

namespace aur::units {

namespace {

// Indexes every unit it visits under its key and its alternative names; where units share a
// name, the last one visited keeps it.
class COptimiser : public IUnitsAction
{
public:
  explicit COptimiser(CQuantityMgr::UnitIndex &index) : m_index(index) {}

  bool BeginQuantity(IQuantity *) override { return true; }
  bool EndQuantity(IQuantity *) override { return true; }
  bool VisitUnit(IUnit *unit) override
  {
    auto *own = dynamic_cast<CUnit *>(unit);
    // A unit of another class is skipped with true, since false would end the walk for the
    // quantities that follow.
    if (!own)
      return true;
    m_index[own->GetKey()] = own;
    for (const cstring &name : own->GetAlternativeNames())
      m_index[name] = own;
    return true;
  }

private:
  CQuantityMgr::UnitIndex &m_index;
};

} // namespace

CQuantityMgr::~CQuantityMgr()
{
  m_unitIndex.clear();
  for (auto &[name, quantity] : m_quantities)
    quantity.reset();
}

IQuantity *CQuantityMgr::CreateQuantity(const cstring &name, const tstring &description,
                                        const cstring &definition)
{
  auto quantity = std::make_unique<CQuantity>();
  quantity->Initialise(name, description);
  // Registered before its definition is parsed, because Parse finds names through the manager and
  // may meet the new name itself. When the name is taken, try_emplace leaves the argument alone,
  // so the new quantity is freed on return and the registered one is untouched.
  auto [entry, inserted] = m_quantities.try_emplace(name, std::move(quantity));
  if (!inserted)
    return nullptr;
  CQuantity *created = entry->second.get();
  created->SetManager(this);
  if (!created->Parse(definition)) {
    // The returned owner is dropped at once, which deletes the failed quantity and frees its name
    // for another attempt.
    RemoveQuantity(created);
    return nullptr;
  }
  return created;
}

std::unique_ptr<CQuantity> CQuantityMgr::RemoveQuantity(const IQuantity *quantity)
{
  if (!quantity)
    return nullptr;
  auto entry = m_quantities.find(quantity->GetName());
  if (entry == m_quantities.end())
    return nullptr;
  std::unique_ptr<CQuantity> removed = std::move(entry->second);
  m_quantities.erase(entry);
  removed->SetManager(nullptr);
  // The caller may delete the quantity at once; the index must not outlive its units.
  for (auto &[key, unit] : removed->GetUnits())
    ForgetUnit(unit.get());
  return removed;
}

IQuantity *CQuantityMgr::GetQuantity(const cstring &name) const
{
  if (CQuantity *quantity = FindByName(name))
    return quantity;
  // Quantity names come first; only then is the text tried as a unit name, so "km" can lead to the
  // quantity that owns it.
  auto indexed = m_unitIndex.find(name);
  return indexed != m_unitIndex.end() ? indexed->second->GetQuantity() : nullptr;
}

IQuantity *CQuantityMgr::FindQuantityByDescription(const tstring &text) const
{
  for (const auto &[name, quantity] : m_quantities) {
    if (quantity->GetDescription() == text)
      return quantity.get();
  }
  return nullptr;
}

IUnit *CQuantityMgr::GetUnit(const cstring &name)
{
  auto indexed = m_unitIndex.find(name);
  if (indexed != m_unitIndex.end())
    return indexed->second;
  // A name missing from the index goes to the quantity registered under the empty name, even if a
  // named quantity has such a unit that is not indexed yet.
  CQuantity *unnamed = FindByName(cstring());
  return unnamed ? unnamed->GetUnit(name) : nullptr;
}

void CQuantityMgr::Accept(IUnitsAction &action)
{
  for (auto &[name, quantity] : m_quantities) {
    if (!quantity->Accept(action))
      break;
  }
}

void CQuantityMgr::Optimise()
{
  m_unitIndex.clear();
  COptimiser optimiser(m_unitIndex);
  Accept(optimiser);
}

CQuantity *CQuantityMgr::FindByName(const cstring &name) const
{
  auto entry = m_quantities.find(name);
  return entry != m_quantities.end() ? entry->second.get() : nullptr;
}

void CQuantityMgr::ForgetUnit(const IUnit *unit)
{
  // A unit can have several entries, one for its key and one for each alternative name, so the
  // whole index is searched by pointer.
  std::erase_if(m_unitIndex, [unit](const auto &entry) { return entry.second == unit; });
}

} // namespace aur::units
