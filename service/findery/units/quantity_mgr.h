// The root of the units library: owns the quantities by name and keeps an index from unit names
// to units, built by Optimise.
#pragma once

#include "service/findery/units/quantity.h"
#include "service/findery/units/units.h"

#include <map>
#include <memory>

namespace aur::units {

class CQuantityMgr : public IQuantityMgr
{
public:
  using QuantityMap = std::map<cstring, std::unique_ptr<CQuantity>>;
  using UnitIndex = std::map<cstring, IUnit *>;

  CQuantityMgr() = default;
  CQuantityMgr(const CQuantityMgr &) = delete;
  CQuantityMgr &operator=(const CQuantityMgr &) = delete;

  void Destroy() override { delete this; }
  IQuantity *CreateQuantity(const cstring &name, const tstring &description,
                            const cstring &definition) override;
  std::unique_ptr<CQuantity> RemoveQuantity(const IQuantity *quantity) override;
  IQuantity *GetQuantity(const cstring &name) const override;
  IQuantity *FindQuantityByDescription(const tstring &text) const override;
  std::int32_t GetQuantityCount() const override { return static_cast<std::int32_t>(m_quantities.size()); }
  IUnit *GetUnit(const cstring &name) override;
  bool IsIndexed(const cstring &name) const override { return m_unitIndex.count(name) != 0; }
  void Accept(IUnitsAction &action) override;
  void Optimise() override;
  virtual ~CQuantityMgr();

  CQuantity *FindByName(const cstring &name) const;
  const QuantityMap &GetQuantities() const { return m_quantities; }

  // Called by a quantity before it deletes one of its units, so that the index never points to a
  // unit that is gone.
  void ForgetUnit(const IUnit *unit);

private:
  QuantityMap m_quantities;
  UnitIndex m_unitIndex;
};

} // namespace aur::units
