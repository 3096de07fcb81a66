// A quantity: a named dimension that owns its units, kept in key order.
#pragma once

#include "service/findery/units/si_quantity.h"
#include "service/findery/units/unit.h"
#include "service/findery/units/units.h"

#include <map>
#include <memory>

namespace aur::units {

// A forward declaration is enough for the pointer below; quantity_mgr.h includes this header, so
// including it here would make a cycle.
class CQuantityMgr;

class CQuantity : public CSIQuantity, public IQuantity
{
public:
  using UnitMap = std::map<cstring, std::unique_ptr<CUnit>>;

  CQuantity() = default;
  CQuantity(const CQuantity &) = delete;
  CQuantity &operator=(const CQuantity &) = delete;

  // Called by the base class while it parses, for a term such as "Length" that is no base symbol;
  // null makes the definition fail.
  const CSIQuantity *FindQuantity(const cstring &name) const override;
  ~CQuantity() override = default;

  const cstring &GetName() const override { return m_name; }
  const cstring &GetSIText() const override { return CSIQuantity::GetSIText(); }
  const tstring &GetDescription() const override { return m_description; }
  const tstring &GetWideName() const override { return m_wideName; }
  IUnit *AddUnit(const tstring &name, const cstring &key, const tstring &description,
                 bool automatic) override;
  void RemoveUnit(const IUnit *unit) override;
  IUnit *GetUnit(const cstring &name) override;
  IUnit *FindUnit(const cstring &name) const override;
  // The default unit is the one whose key or alternative name equals the quantity's name; null
  // when there is none.
  IUnit *GetDefaultUnit() const override { return FindUnit(m_name); }
  std::int32_t GetUnitCount() const override { return static_cast<std::int32_t>(m_units.size()); }
  bool CreateConverter(const cstring &from, const cstring &to, IUnitConverter **converter) const override;
  bool Accept(IUnitsAction &action) override;

  bool Initialise(const cstring &name, const tstring &description);
  // Parses the definition; a quantity without a name is then named after its SI text.
  bool Define(const cstring &definition);

  CQuantityMgr *GetManager() const { return m_manager; }
  void SetManager(CQuantityMgr *manager) { m_manager = manager; }
  const UnitMap &GetUnits() const { return m_units; }

private:
  // Not owned; null until the quantity is registered and again after it is removed.
  CQuantityMgr *m_manager{nullptr};
  // The manager's map key while registered: RemoveQuantity looks the quantity up by it, so it must
  // not change then.
  cstring m_name;
  tstring m_description;
  tstring m_wideName;
  // Owns the units; their addresses stay valid while others are added or removed.
  UnitMap m_units;
};

} // namespace aur::units
