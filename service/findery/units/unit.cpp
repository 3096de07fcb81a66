/*
 * Implements a unit as a linear map, with FromSI multiplying and then adding the offset, and ToSI
 * undoing this in reverse order. The array forms overwrite the caller's values in place through
 * the single-value methods, so both give the same results.
 */
#include "service/findery/units/unit.h"

#include "common/framework/text.h"

#include <algorithm>

namespace aur::units {

void CUnit::GetScaleOffset(double *scale, double *offset) const
{
  if (scale)
    *scale = m_scale;
  if (offset)
    *offset = m_offset;
}

void CUnit::SetScaleOffset(double scale, double offset)
{
  m_scale = scale;
  m_offset = offset;
}

void CUnit::ToSIArray(double *values, std::size_t count) const
{
  // The pointer is tested in the loop condition, so a null array is skipped whatever the count.
  for (std::size_t i = 0; values && i < count; ++i)
    values[i] = ToSI(values[i]);
}

double CUnit::ToSI(double value) const
{
  return (value - m_offset) / m_scale;
}

double CUnit::DeltaToSI(double value) const
{
  // The offset cancels out between two values, so it is left out: at scale 1.8 a difference of 180
  // is 100 in SI.
  return value / m_scale;
}

void CUnit::FromSIArray(double *values, std::size_t count) const
{
  for (std::size_t i = 0; values && i < count; ++i)
    values[i] = FromSI(values[i]);
}

double CUnit::FromSI(double value) const
{
  return value * m_scale + m_offset;
}

double CUnit::DeltaFromSI(double value) const
{
  return value * m_scale;
}

bool CUnit::Accept(IUnitsAction &action)
{
  return action.VisitUnit(this);
}

void CUnit::Initialise(const tstring &name, const cstring &key, const tstring &description, bool automatic)
{
  m_name = name;
  m_key = key;
  m_description = description.empty() ? Utf8ToWideString(key) : description;
  m_automatic = automatic ? 1 : 0;
}

bool CUnit::Matches(const cstring &name) const
{
  if (m_key == name)
    return true;
  // Tests the pointer directly, because asking GetAlternativeNames would create a list just to
  // search it.
  return m_alternativeNames &&
         std::find(m_alternativeNames->begin(), m_alternativeNames->end(), name) != m_alternativeNames->end();
}

void CUnit::AddAlternativeName(const cstring &name)
{
  std::vector<cstring> &names = GetAlternativeNames();
  if (std::find(names.begin(), names.end(), name) == names.end())
    names.push_back(name);
}

std::vector<cstring> &CUnit::GetAlternativeNames()
{
  if (!m_alternativeNames)
    m_alternativeNames = std::make_unique<std::vector<cstring>>();
  return *m_alternativeNames;
}

} // namespace aur::units
