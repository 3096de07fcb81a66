#include "service/findery/units/si_quantity.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace aur::units {

namespace {

const char *const Symbols[CSIQuantity::DimensionCount] = {"m", "kg", "s", "A", "K", "mol", "cd"};

// The letters among the code points a byte can stand for as a wide character (U+0000 to U+00FF):
// the ASCII letters and the Latin-1 ones, as the wide alphabetic class has them.
bool IsLetter(unsigned char c)
{
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA)
    return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// Pieces between the separators, empty pieces kept; none for an empty text.
std::vector<cstring> SplitTerms(const cstring &text, char separator)
{
  std::vector<cstring> terms;
  if (text.empty())
    return terms;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == cstring::npos) {
      terms.emplace_back(text.substr(start));
      return terms;
    }
    terms.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Reads one integer the way "%i" does (decimal, 0x hexadecimal, leading-0 octal, optional sign and
// leading white space); what follows the number is ignored. A number outside 32 bits fails
// rather than wrapping into a different exponent.
bool ReadExponent(const char *text, std::int32_t &exponent)
{
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 0);
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return false;
  exponent = static_cast<std::int32_t>(value);
  return true;
}

bool FitsExponent(std::int64_t value)
{
  return value >= INT32_MIN && value <= INT32_MAX;
}

} // namespace

CSIQuantity::CSIQuantity()
{
  for (std::size_t i = 0; i < DimensionCount; ++i)
    m_dimensions[i].symbol = Symbols[i];
}

const cstring &CSIQuantity::GetSIText() const
{
  if (m_stale) {
    m_siText.clear();
    for (const Dimension &d : m_dimensions) {
      if (d.exponent == 0)
        continue;
      if (!m_siText.empty())
        m_siText += '.';
      m_siText += d.symbol;
      if (d.exponent != 1)
        m_siText += std::to_string(d.exponent);
    }
    m_stale = false;
    m_failedText = false;
  }
  return m_siText;
}

void CSIQuantity::GetExponents(std::int32_t *m, std::int32_t *kg, std::int32_t *s, std::int32_t *A,
                               std::int32_t *K, std::int32_t *mol, std::int32_t *cd) const
{
  std::int32_t *const out[DimensionCount] = {m, kg, s, A, K, mol, cd};
  for (std::size_t i = 0; i < DimensionCount; ++i) {
    if (out[i])
      *out[i] = m_dimensions[i].exponent;
  }
}

void CSIQuantity::SetExponents(std::int32_t m, std::int32_t kg, std::int32_t s, std::int32_t A,
                               std::int32_t K, std::int32_t mol, std::int32_t cd)
{
  const std::int32_t in[DimensionCount] = {m, kg, s, A, K, mol, cd};
  for (std::size_t i = 0; i < DimensionCount; ++i)
    m_dimensions[i].exponent = in[i];
  m_stale = true;
}

// Results beyond 32 bits wrap; Parse checks its terms before it gets here.
void CSIQuantity::SetTimes(const CSIQuantity &other, std::int32_t factor)
{
  for (std::size_t i = 0; i < DimensionCount; ++i)
    m_dimensions[i].exponent =
        static_cast<std::int32_t>(static_cast<std::int64_t>(factor) * other.m_dimensions[i].exponent);
  m_stale = true;
}

void CSIQuantity::AddTimes(const CSIQuantity &other, std::int32_t factor)
{
  for (std::size_t i = 0; i < DimensionCount; ++i)
    m_dimensions[i].exponent = static_cast<std::int32_t>(
        m_dimensions[i].exponent + static_cast<std::int64_t>(factor) * other.m_dimensions[i].exponent);
  m_stale = true;
}

bool CSIQuantity::IsDimensionless() const
{
  for (const Dimension &d : m_dimensions) {
    if (d.exponent != 0)
      return false;
  }
  return true;
}

bool CSIQuantity::Parse(const cstring &definition)
{
  // A text that failed before must fail again, not pass as unchanged.
  if (definition == GetSIText() && !m_failedText)
    return true;

  const std::vector<cstring> terms = SplitTerms(definition, '.');
  bool ok = true;
  for (std::size_t t = 0; t < terms.size() && ok; ++t)
    ok = ApplyTerm(terms[t], t == 0);

  m_siText = definition;
  m_stale = false;
  m_failedText = !ok;
  return ok;
}

bool CSIQuantity::ApplyTerm(const cstring &term, bool first)
{
  std::size_t letters = 0;
  while (letters < term.size() && IsLetter(static_cast<unsigned char>(term[letters])))
    ++letters;
  const cstring name = term.substr(0, letters);
  std::int32_t exponent = 1;
  if (letters < term.size() && !ReadExponent(term.c_str() + letters, exponent))
    return false;

  for (std::size_t i = 0; i < DimensionCount; ++i) {
    if (name != Symbols[i])
      continue;
    const std::int64_t value = first ? exponent : std::int64_t{m_dimensions[i].exponent} + exponent;
    if (!FitsExponent(value))
      return false;
    m_dimensions[i].exponent = static_cast<std::int32_t>(value);
    return true;
  }

  const CSIQuantity *other = FindQuantity(name);
  if (!other)
    return false;
  // Computed whole before anything is stored: the other quantity may be this one.
  std::int64_t values[DimensionCount];
  for (std::size_t i = 0; i < DimensionCount; ++i) {
    values[i] = std::int64_t{exponent} * other->m_dimensions[i].exponent;
    if (!first)
      values[i] += m_dimensions[i].exponent;
    if (!FitsExponent(values[i]))
      return false;
  }
  for (std::size_t i = 0; i < DimensionCount; ++i)
    m_dimensions[i].exponent = static_cast<std::int32_t>(values[i]);
  return true;
}

} // namespace aur::units
