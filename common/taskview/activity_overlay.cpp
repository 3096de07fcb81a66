/*
 * Builds a panel with an icon in its first column and a wait message beside it. Everything is set
 * in the constructor, before a window exists, so the owner only has to create, size and show it.
 */
#include "taskview/activity_overlay.h"

#include "framework/string_resource.h"
#include "ui/controls/edit.h"
#include "ui/controls/static.h"

namespace aur::cdf::ctrl {

namespace {

constexpr UINT kCaptionId = 10760;
constexpr UINT kTextId = 10761;

tstring WaitText(const tstring &target)
{
  const tstring format = UiString(kTextId, L"Please wait, communicating with {0}...");
  try {
    return FormatString(format, target);
  } catch (const fmt::format_error &) {
    // A translated table with a broken placeholder still says something.
    return format;
  }
}

} // namespace

CActivity::CActivity(const tstring &target, bool popup)
{
  // Without popup the panel keeps its default style.
  if (popup)
    SetStyle(WS_POPUP | WS_CAPTION);
  SetText(UiString(kCaptionId, L"Please Wait...").c_str());
  SetPreferredWidth(0);
  SetPreferredHeight(0);

  m_icon = new CAurStatic;
  // IDI_INFORMATION is a small number dressed as a string pointer, so the casts recover the
  // number.
  m_icon->GetIconResource().SetSystemIcon(static_cast<int>(reinterpret_cast<uintptr_t>(IDI_INFORMATION)));
  m_icon->SetPreferredWidth(::GetSystemMetrics(SM_CXICON));
  m_icon->SetPreferredHeight(::GetSystemMetrics(SM_CYICON));
  AddChild(m_icon);

  m_text = new CAurStatic;
  m_text->SetColumn(1);
  m_text->SetVerticalAlignment(2);
  m_text->SetText(WaitText(target).c_str());
  AddChild(m_text);
}

} // namespace aur::cdf::ctrl
