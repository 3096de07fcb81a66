// The please-wait window that a communications dialog lays over itself while its first
// commands run: the information icon and "Please wait, communicating with <target>...".
#pragma once

#include "framework/tstring.h"
#include "ui/core/panel.h"

class CAurStatic;

namespace aur::cdf::ctrl {

class CActivity : public CAurPanel
{
public:
  // With popup the window is a captioned popup owned by the window it is created under.
  CActivity(const tstring &target, bool popup);

  CAurStatic *GetIconLabel() { return m_icon; }
  CAurStatic *GetTextLabel() { return m_text; }

private:
  CAurStatic *m_icon = nullptr;
  CAurStatic *m_text = nullptr;
};

} // namespace aur::cdf::ctrl
