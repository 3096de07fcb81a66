// The one printf-style formatter behind the run time's printf family, wsprintf and the inserts
// of FormatMessage, with Windows conventions (see corecrt_wstdio.h).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aur::platform {

// Where the formatter takes its arguments from.
class IPrintfArgs
{
public:
  // A value of 1, 2, 4 or 8 bytes, its bits zero-extended.
  virtual uint64_t Integer(int bytes) = 0;
  virtual const void *Pointer() = 0;
  virtual double Double() = 0;
  virtual long double LongDouble() = 0;

protected:
  ~IPrintfArgs() = default;
};

class CVaListArgs final : public IPrintfArgs
{
public:
  explicit CVaListArgs(va_list ap) { va_copy(m_ap, ap); }
  ~CVaListArgs() { va_end(m_ap); }
  CVaListArgs(const CVaListArgs &) = delete;
  CVaListArgs &operator=(const CVaListArgs &) = delete;

  uint64_t Integer(int bytes) override;
  const void *Pointer() override { return va_arg(m_ap, const void *); }
  double Double() override { return va_arg(m_ap, double); }
  long double LongDouble() override { return va_arg(m_ap, long double); }

private:
  va_list m_ap;
};

// Receives the output; counts everything, stores what it has room for.
template <class CharT> class CPrintfSink
{
public:
  virtual void Write(const CharT *text, size_t count) = 0;
  virtual void Fill(CharT c, size_t count) = 0;
  size_t Total() const { return m_total; }

protected:
  ~CPrintfSink() = default;
  size_t m_total = 0;
};

// Output into a fixed buffer of capacity characters (no terminator is written).
template <class CharT> class CBufferSink final : public CPrintfSink<CharT>
{
public:
  CBufferSink(CharT *buffer, size_t capacity) : m_buffer(buffer), m_capacity(buffer ? capacity : 0) {}
  void Write(const CharT *text, size_t count) override;
  void Fill(CharT c, size_t count) override;

private:
  CharT *m_buffer = nullptr;
  size_t m_capacity = 0;
};

// Appends to a string, storing at most limit characters of it (the rest is only counted).
template <class CharT> class CStringSink final : public CPrintfSink<CharT>
{
public:
  explicit CStringSink(std::basic_string<CharT> &out, size_t limit = SIZE_MAX) : m_out(out), m_limit(limit) {}
  void Write(const CharT *text, size_t count) override
  {
    if (m_out.size() < m_limit)
      m_out.append(text, std::min(count, m_limit - m_out.size()));
    this->m_total += count;
  }
  void Fill(CharT c, size_t count) override
  {
    if (m_out.size() < m_limit)
      m_out.append(std::min(count, m_limit - m_out.size()), c);
    this->m_total += count;
  }

private:
  std::basic_string<CharT> &m_out;
  size_t m_limit;
};

// False for a malformed format, a refused conversion (%n) or a text of more than INT_MAX
// characters; the sink may then hold part of the text.
bool FormatPrintf(const wchar_t *format, IPrintfArgs &args, CPrintfSink<wchar_t> &sink);
bool FormatPrintf(const char *format, IPrintfArgs &args, CPrintfSink<char> &sink);

enum class PrintfArgKind
{
  Int32, // any integer of up to 32 bits, a character, or a '*' width or precision
  Int64,
  Pointer,
  Double,
  LongDouble,
};

// The arguments that the one conversion (the text after '%', up to and including its
// letter) takes, in order: a '*' width, a '*' precision, then the value. False if malformed.
bool ConversionArgKinds(std::wstring_view conversion, std::vector<PrintfArgKind> &kinds);
bool ConversionArgKinds(std::string_view conversion, std::vector<PrintfArgKind> &kinds);

} // namespace aur::platform
