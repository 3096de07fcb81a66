/*
 * Builds the warning window and adapts it to the interface the error handler works with. The
 * handler gets a CWarningFace from the installed factory, and its calls go straight to the dialog
 * the face owns. New error text is posted to the dialog's thread, while the wish to cancel travels
 * the other way through an atomic flag that the handler reads.
 */
#include "cdf/dlg/comms_warning_dialog.h"

#include "cdf/comms_warning.h"
#include "framework/string_resource.h"
#include "ui/controls/static.h"
#include "ui/core/edit_templates.h"
#include "ui/core/panel.h"

#include <memory>

namespace aur::cdf::dlg {
namespace {

constexpr UINT kCaptionId = 10766;
constexpr UINT kAttemptingId = 10767;
constexpr UINT kResumeId = 10768;
constexpr UINT kCancelId = 11;
constexpr int kCentre = 2;

CAurStatic *MakeLine(const tstring &text, int row)
{
  auto *line = new CAurStatic;
  line->SetText(text.c_str());
  line->SetRow(row);
  line->SetHorizontalAlignment(kCentre);
  line->SetTextAlign(SS_CENTER);
  return line;
}

// The error handler's view of the dialog.
class CWarningFace final : public ICommsWarning
{
public:
  explicit CWarningFace(const tstring &description) : m_dialog(std::make_unique<CCommsWarning>(description))
  {
  }

  // The face keeps ownership, so the pointer is good only while the shared_ptr from the factory is
  // held.
  IAurDialog *GetDialog() override { return m_dialog.get(); }
  bool WaitForEvent(int which, DWORD timeoutMs) override { return m_dialog->WaitForEvent(which, timeoutMs); }
  void EndModal(int code) override { m_dialog->EndModal(code); }
  void SetErrorText(const tstring &text) override { m_dialog->SetErrorText(text); }
  bool IsCancelled() override { return m_dialog->IsCancelled(); }

private:
  std::unique_ptr<CCommsWarning> m_dialog;
};

} // namespace

CCommsWarning::CCommsWarning(const tstring &description)
{
  SetText(LoadString(kCaptionId).c_str());
  m_closeButton->GetTextResource().SetText(aur::UiString(kCancelId, L"Cancel"));

  auto *panel = new CAurPanel;
  panel->SetHorizontalAlignment(3);
  panel->SetVerticalAlignment(3);
  panel->SetHorizontalStretch(1);
  panel->SetVerticalStretch(1);
  panel->AddChild(MakeLine(FormatResource(kAttemptingId, description), 0));

  m_errorBox = new CAurEdit;
  m_errorBox->SetRow(1);
  m_errorBox->SetAlignment(2);
  m_errorBox->SetAutoHScroll(false);
  m_errorBox->SetMultiLine(true);
  m_errorBox->SetReadOnly(true);
  m_errorBox->SetPreferredWidth(400);
  m_errorBox->SetPreferredHeight(100);
  m_errorBox->SetHorizontalAlignment(kCentre);
  panel->AddChild(m_errorBox);

  panel->AddChild(MakeLine(LoadString(kResumeId), 2));
  m_content->AddChild(panel);
  m_content->SetFocusChild(m_buttonRow);
}

CCommsWarning::~CCommsWarning() = default;

void CCommsWarning::SetErrorText(const tstring &text)
{
  // The text is captured by value because the closure runs after this call may have returned.
  // Comparing inside it keeps m_shownText on the dialog's thread, so it needs no lock.
  PostAsync([this, text] {
    if (text == m_shownText)
      return;
    m_errorBox->SetEditText(text);
    m_shownText = text;
  });
}

bool CCommsWarning::OnOK()
{
  // The flag is never cleared, so a repeated dismissal changes nothing.
  m_cancelled.store(true);
  m_closeButton->SetEnabled(false);
  return true;
}

void CCommsWarning::OnCancel()
{
  OnOK();
}

void InstallCommsWarning()
{
  // Each call makes a new dialog, so no cancel flag carries over between warnings.
  SetCommsWarningFactory([](const tstring &description) -> std::shared_ptr<ICommsWarning> {
    return std::make_shared<CWarningFace>(description);
  });
}

} // namespace aur::cdf::dlg
