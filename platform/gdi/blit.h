// Moving pixels between DCs: the conversion of a source pixel into the destination's values,
// as BitBlt and its relatives do it.
#pragma once

#include "device_context.h"

namespace aur::platform::gdi {

// Reads source pixels as destination values. A monochrome source paints its 0 bits in the
// destination DC's text colour and its 1 bits in its background colour; a colour source
// becomes 1 (white) in a monochrome destination where it has the source DC's background
// colour and 0 elsewhere.
class SourceReader
{
public:
  SourceReader(const Surface &source, const DrawColours &sourceColours, const Surface &target,
               const DrawColours &targetColours);
  uint32_t Read(int x, int y) const;
  bool Raw() const { return m_mode == Mode::Raw; }

private:
  enum class Mode
  {
    Raw,
    MonoToColour,
    ColourToMono,
    Convert
  };
  const Surface &m_source;
  const Surface &m_target;
  Mode m_mode{Mode::Convert};
  uint32_t m_fore{0};
  uint32_t m_back{0};
  COLORREF m_sourceBackground{0};
};

// The source's pixels as a separate copy, for blits within one surface.
std::shared_ptr<Surface> SnapshotIfSame(const Surface *source, const Surface *target);

} // namespace aur::platform::gdi
