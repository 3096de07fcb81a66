// Converts values from one unit of a quantity to another with one multiply and one add; the
// scale and offset are copied when it is built.
#pragma once

#include "service/findery/units/units.h"

namespace aur::units {

class CUnitConverter : public IUnitConverter
{
public:
  // Identity when either unit is missing, both are the same unit, or they belong to different
  // quantities.
  CUnitConverter(const IUnit *from, const IUnit *to);
  CUnitConverter(const CUnitConverter &) = delete;
  CUnitConverter &operator=(const CUnitConverter &) = delete;

  void Destroy() override { delete this; }
  void ConvertArray(double *values, std::size_t count) const override;
  double Convert(double value) const override;
  virtual ~CUnitConverter() = default;

  bool IsIdentity() const { return m_identity != 0; }
  double GetScale() const { return m_scale; }
  double GetOffset() const { return m_offset; }

private:
  std::uint8_t m_identity{1};
  double m_scale{1.0};
  double m_offset{0.0};
};

// The value in the target unit; unchanged when the units are missing, the same, or of different
// quantities.
double ConvertValue(const IUnit *from, const IUnit *to, double value);

} // namespace aur::units
