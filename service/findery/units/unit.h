// A unit of a quantity: a linear map between its values and the quantity's SI unit,
// value = SI value × scale + offset.
#pragma once

#include "service/findery/units/units.h"

#include <memory>
#include <vector>

namespace aur::units {

class CUnit : public IUnit
{
public:
  CUnit() = default;
  CUnit(const CUnit &) = delete;
  CUnit &operator=(const CUnit &) = delete;

  void GetScaleOffset(double *scale, double *offset) const override;
  void SetScaleOffset(double scale, double offset) override;
  const tstring &GetName() const override { return m_name; }
  const tstring &GetDescription() const override { return m_description; }
  const cstring &GetKey() const override { return m_key; }
  IQuantity *GetQuantity() const override { return m_quantity; }
  double GetScale() const override { return m_scale; }
  double GetOffset() const override { return m_offset; }
  void ToSIArray(double *values, std::size_t count) const override;
  double ToSI(double value) const override;
  double DeltaToSI(double value) const override;
  void FromSIArray(double *values, std::size_t count) const override;
  double FromSI(double value) const override;
  double DeltaFromSI(double value) const override;
  bool Accept(IUnitsAction &action) override;
  bool IsAutomatic() const override { return m_automatic != 0; }
  virtual ~CUnit() = default;

  // An empty description becomes the key.
  void Initialise(const tstring &name, const cstring &key, const tstring &description, bool automatic);
  bool Matches(const cstring &name) const;

  // Further names under which the unit is found; the list exists only once someone needs it.
  void AddAlternativeName(const cstring &name);
  std::vector<cstring> &GetAlternativeNames();
  void SetQuantity(IQuantity *quantity) { m_quantity = quantity; }

private:
  IQuantity *m_quantity{nullptr};
  tstring m_name;
  cstring m_key;
  tstring m_description;
  std::uint8_t m_automatic{0};
  std::unique_ptr<std::vector<cstring>> m_alternativeNames;
  double m_scale{1.0};
  double m_offset{0.0};
};

} // namespace aur::units
