/*
 * Keeps the display mode as style bits plus a format string, both of which CreateNativeWindow
 * applies to the new picker.
 */
#include "ui/controls/date_time.h"

namespace {

constexpr int kKeyMode = 29;

} // namespace

CAurDateTime::CAurDateTime()
{
  m_verticalAlignment = 2;
  SetClientEdge(true);
  SetMode(2);
  SetPreferredWidth(120);
  SetPreferredHeight(24);
  SetTabStop(true);
}

CAurDateTime::~CAurDateTime() = default;

bool CAurDateTime::GetIntProperty(int key, int *value)
{
  if (key == kKeyMode && value) {
    *value = GetMode();
    return true;
  }
  return BaseImpl::GetIntProperty(key, value);
}

bool CAurDateTime::SetIntProperty(int key, int value)
{
  if (key == kKeyMode) {
    SetMode(value);
    return true;
  }
  return BaseImpl::SetIntProperty(key, value);
}

void CAurDateTime::SetMode(int mode)
{
  // Clears bits 0x1, 0x4 and 0x8: DTS_TIMEFORMAT is 0x9 and DTS_LONGDATEFORMAT 0x4, so no earlier
  // mode bit mixes with the new one.
  m_style &= ~0x000Du;
  switch (mode) {
  case 1:
    m_style |= DTS_LONGDATEFORMAT;
    break;
  case 3:
    m_style |= DTS_TIMEFORMAT;
    m_format.clear();
    break;
  case 4:
    m_style |= DTS_TIMEFORMAT;
    m_format = L"HH':'mm':'ss";
    break;
  default:
    break;
  }
}

int CAurDateTime::GetMode() const
{
  if (!(m_style & (DTS_UPDOWN | 0x0008)))
    return (m_style & DTS_LONGDATEFORMAT) ? 1 : 0;
  // Modes 3 and 4 share the style bits, so only the format tells them apart.
  return m_format.empty() ? 3 : 4;
}

HWND CAurDateTime::CreateNativeWindow(HWND parent)
{
  HWND window =
      BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle, 0U);
  // The format has no style bit and can only be sent once the window exists.
  if (window && !m_format.empty())
    ::SendMessageW(window, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(m_format.c_str()));
  return window;
}
