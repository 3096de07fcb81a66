/*
 * Converts between units of the same quantity, either by a map worked out once in the constructor
 * or by a pass through the SI value for a single call.
 */
#include "service/findery/units/unit_converter.h"

namespace aur::units {

CUnitConverter::CUnitConverter(const IUnit *from, const IUnit *to)
{
  if (!from || !to || from == to || !from->GetQuantity() || from->GetQuantity() != to->GetQuantity())
    return;
  double s1 = 1.0, o1 = 0.0, s2 = 1.0, o2 = 0.0;
  from->GetScaleOffset(&s1, &o1);
  to->GetScaleOffset(&s2, &o2);
  m_identity = 0;
  // Putting (v - o1) / s1 into si × s2 + o2 gives v × (s2 / s1) + o2 - (s2 / s1) × o1.
  m_scale = s2 / s1;
  m_offset = o2 - m_scale * o1;
}

void CUnitConverter::ConvertArray(double *values, std::size_t count) const
{
  if (m_identity || !values)
    return;
  for (std::size_t i = 0; i < count; ++i)
    values[i] = values[i] * m_scale + m_offset;
}

double CUnitConverter::Convert(double value) const
{
  return m_identity ? value : value * m_scale + m_offset;
}

double ConvertValue(const IUnit *from, const IUnit *to, double value)
{
  if (!from || !to || from == to || !from->GetQuantity() || from->GetQuantity() != to->GetQuantity())
    return value;
  return to->FromSI(from->ToSI(value));
}

} // namespace aur::units
