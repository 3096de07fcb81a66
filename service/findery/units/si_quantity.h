// The dimension of a quantity: the exponents of the seven SI base units, with its text form
// and the parser of dimension definitions such as "kg.m2.s-2" or "Distance.s-1".
#pragma once

#include "common/framework/tstring.h"

#include <array>
#include <cstdint>

namespace aur::units {

class CSIQuantity
{
public:
  static constexpr std::size_t DimensionCount = 7;

  struct Dimension
  {
    cstring symbol;
    std::int32_t exponent{0};
  };

  CSIQuantity();
  CSIQuantity(const CSIQuantity &) = default;
  CSIQuantity &operator=(const CSIQuantity &) = default;

  // The dimension of the quantity that a definition names, or null.
  virtual const CSIQuantity *FindQuantity(const cstring &name) const = 0;
  virtual ~CSIQuantity() = default;

  // Built from the exponents, "." between terms and each exponent only when it is not 1; after
  // Parse it is the definition as given until an exponent changes.
  const cstring &GetSIText() const;

  void GetExponents(std::int32_t *m = nullptr, std::int32_t *kg = nullptr, std::int32_t *s = nullptr,
                    std::int32_t *A = nullptr, std::int32_t *K = nullptr, std::int32_t *mol = nullptr,
                    std::int32_t *cd = nullptr) const;
  void SetExponents(std::int32_t m, std::int32_t kg, std::int32_t s, std::int32_t A, std::int32_t K,
                    std::int32_t mol, std::int32_t cd);
  void SetTimes(const CSIQuantity &other, std::int32_t factor);
  void AddTimes(const CSIQuantity &other, std::int32_t factor);
  bool IsDimensionless() const;

  // Terms separated by ".", each a name (a base symbol or a known quantity) and an optional
  // exponent. False when a term fails; the terms before it keep their effect.
  bool Parse(const cstring &definition);

private:
  bool ApplyTerm(const cstring &term, bool first);

  mutable cstring m_siText;
  mutable bool m_stale{true};
  // Set while the text is a definition that failed: it describes no dimension.
  mutable bool m_failedText{false};
  std::array<Dimension, DimensionCount> m_dimensions;
};

} // namespace aur::units
