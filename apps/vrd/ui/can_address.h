// The editor of a device's base CAN id: an editable combo box taking hexadecimal numbers,
// corrected to a multiple of 4 from 0x004 to 0x7FC when it loses the focus, with four presets
// and the label "hex" after it.
#pragma once

#include "ui/core/event.h"
#include "ui/core/windowless_panel.h"

#include <cstdint>
#include <memory>

namespace VRD::ctrl {

inline constexpr int kCanIdMinimum = 4;
inline constexpr int kCanIdMaximum = 2044;
inline constexpr uint16_t kCanIdPresets[] = {0x28, 0x2C, 0x30, 0x34};

// What a value typed into the field becomes: the two low bits cleared (towards minus
// infinity), then clamped to the allowed range.
int CorrectCanId(int value);
// The field's text read as hexadecimal; text that does not parse gives 0.
int ParseCanIdText(const aur::tstring &text);

class CCANAddress : public CAurWindowlessPanel
{
public:
  CCANAddress();
  ~CCANAddress() override;

  void Bind(uint16_t *value);
  void Refresh();

  // Raised when the user picks a preset or edits the text.
  aur::CEvent<CWin32Args> ChangedEvent;

  class impl;
  impl *GetImpl() { return m_impl.get(); }

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace VRD::ctrl
