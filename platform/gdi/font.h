// Logical fonts: the LOGFONT a program asked for and the font it was realised as.
#pragma once

#include "font_engine.h"
#include "gdi_object.h"

#include <memory>
#include <mutex>

namespace aur::platform::gdi {

class Font : public GdiObject
{
public:
  explicit Font(const LOGFONTW &lf) : GdiObject(OBJ_FONT), log(lf) {}

  LOGFONTW log;

  // Realised on first use; null when there is no font file at all.
  std::shared_ptr<FontInstance> Instance() const;
  int Describe(int size, void *buffer) const override;

private:
  mutable std::once_flag m_once;
  mutable std::shared_ptr<FontInstance> m_instance;
};

} // namespace aur::platform::gdi
