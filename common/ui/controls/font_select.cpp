/*
 * Combines three child controls around one stored LOGFONTW. The check box decides both whether the
 * other two are enabled and whether GetFont yields a font. Every change of the font goes through
 * SetLogFont, which keeps the description in step with it.
 */
#include "ui/controls/font_select.h"

#include "ui/core/gdi_text.h"

CAurFontSelect::CAurFontSelect()
{
  m_horizontalAlignment = 3;
  m_horizontalStretch = 1;
  BuildChildren();
  // The edit and the button start as the unchecked box says, so a font picked before the box
  // is ticked is never silently ignored.
  UpdateEnabled();
}

CAurFontSelect::~CAurFontSelect() = default;

// Must run before any other method, since they use the three pointers unchecked. The children are
// handed to AddChild, and this class does not delete them.
void CAurFontSelect::BuildChildren()
{
  m_check = new CAurCheckBox;
  m_check->SetColumn(0);
  m_check->ClickEvent.Add(aur::MakeEventHandler(this, &CAurFontSelect::OnCheckClicked));
  AddChild(m_check);

  m_description = new CAurEdit;
  m_description->SetColumn(1);
  m_description->SetHorizontalAlignment(3);
  m_description->SetReadOnly(true);
  m_description->SetHorizontalStretch(1);
  AddChild(m_description);

  m_select = new CAurButton;
  m_select->SetColumn(3);
  m_select->SetText(L"Select...");
  m_select->ClickEvent.Add(aur::MakeEventHandler(this, &CAurFontSelect::OnSelectClicked));
  AddChild(m_select);
}

void CAurFontSelect::OnTextChanged()
{
  CAurPanel::OnTextChanged();
  m_check->SetText(m_text.GetText().c_str());
}

void CAurFontSelect::SetLabel(const aur::tstring &text)
{
  m_check->SetText(text.c_str());
}

void CAurFontSelect::SetUseFont(bool on)
{
  m_check->SetChecked(on);
  // Called directly, so the result does not depend on SetChecked raising the click event.
  UpdateEnabled();
}

bool CAurFontSelect::GetFont(WTL::CFont &font)
{
  if (!m_check->GetChecked())
    return false;
  font.Attach(::CreateFontIndirectW(&m_font));
  return true;
}

void CAurFontSelect::SetLogFont(const LOGFONTW &font)
{
  m_font = font;
  m_description->SetEditText(CFontDescription::GetDisplayText(m_font));
}

void CAurFontSelect::SetFont(HFONT font)
{
  LOGFONTW description{};
  // A null handle or an incomplete read gives an all-zero description instead of a partly filled
  // one.
  if (!font || ::GetObjectW(font, sizeof(description), &description) != sizeof(description))
    description = LOGFONTW{};
  SetLogFont(description);
}

void CAurFontSelect::UpdateEnabled()
{
  const bool on = m_check->GetChecked();
  m_description->SetEnabled(on);
  m_select->SetEnabled(on);
}

void CAurFontSelect::OnCheckClicked(const CWin32Args &)
{
  UpdateEnabled();
}

void CAurFontSelect::OnSelectClicked(const CWin32Args &)
{
  CAurFontDialog dialog(&m_font, CF_SCREENFONTS | CF_FORCEFONTEXIST);
  // Cancelling leaves the description as it was.
  if (dialog.DoModal() != IDOK)
    return;
  LOGFONTW chosen{};
  dialog.GetCurrentFont(&chosen);
  SetLogFont(chosen);
}
