/*
 * Sends a reference-sync file to the device as four one-command sequences run in turn on the
 * dialog's session: load, erase, send, finalise. OnStart opens the progress row and runs the load;
 * OnFinished then moves a small step machine that either runs the next sequence or closes the row
 * as sent or failed. The commands work on one shared path and image buffer, so they must have
 * stopped before those go away. Byte counts are posted to the dialog's thread, where they move the
 * row.
 */
#include "apps/ostrel/exe/send_dialog.h"

#include "apps/ostrel/core/device_commands.h"
#include "framework/string_resource.h"
#include "ui/core/async_lambda.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace OT::dlg {

namespace {

constexpr UINT kTargetId = 12014;
constexpr UINT kCaptionId = 12047;
constexpr UINT kLoadingId = 12048;
constexpr UINT kErasingId = 12049;
constexpr UINT kProgrammingId = 12050;
constexpr UINT kFinalisingId = 12051;
constexpr UINT kSentId = 12052;
constexpr UINT kFailedId = 12053;
// One past the last real step, 3, so the switch in OnCommandDone takes its default branch.
constexpr int kFailedStep = 4;

using Sequence = aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand>;

} // namespace

struct CSendRefSync::impl
{
  CSendRefSync *dialog;
  int step = 0;
  // Declared, like the path, ahead of the sequences: members are destroyed in reverse order, so
  // the commands holding their addresses go first.
  std::vector<uint8_t> image = std::vector<uint8_t>(kRefSyncSize, 0);
  aur::tstring path;
  // The session runs sequences: each step is one holding its command, and carries the
  // command's cancelled and failed flags or the session's own verdict.
  Sequence load{aur::cstring("load")};
  Sequence erase{aur::cstring("erase")};
  Sequence send{aur::cstring("send")};
  Sequence finalise{aur::cstring("finalise")};
  Sequence *current = nullptr;
  ITask *row = nullptr;
  // Keeps the row readable after FinishRow has cleared the working pointer.
  ITask *lastRow = nullptr;
  bool failed = false;
  bool cancelled = false;

  impl(CSendRefSync *owner, const aur::tstring &file) : dialog(owner), path(file)
  {
    load.Add(std::make_unique<cmd::CLoadRefSync>(&path, &image));
    erase.Add(std::make_unique<cmd::CEraseFlash>());
    send.Add(std::make_unique<cmd::CSendRefSync>(&image, [this](uint32_t bytes) { OnProgress(bytes); }));
    finalise.Add(std::make_unique<cmd::CFlashAccessComplete>(1));
  }

  Sequence *Steps(size_t index)
  {
    Sequence *steps[] = {&load, &erase, &send, &finalise};
    return steps[index];
  }

  void StartSend()
  {
    row = dialog->GetRootTask()->StartTask("send");
    lastRow = row;
    row->SetText(aur::LoadString(kLoadingId).c_str());
    row->SetRange(0, kRangeEnd);
    row->SetPosition(0);
    current = &load;
    dialog->RunSequence(current);
  }

  void FinishRow(bool asFailed, UINT descriptionId)
  {
    row->SetFailed(asFailed ? 1 : 0);
    row->SetDescription(aur::LoadString(descriptionId).c_str());
    dialog->GetRootTask()->FinishTask(row);
    row = nullptr;
  }

  // True when the whole job has ended.
  bool OnCommandDone()
  {
    // After a finished row or a cancel current is null, so a late call answers true and starts
    // nothing.
    if (!row || !current)
      return !current;
    // Four completions add 5 each and programming spans 100: 5 after the load, 10 after the erase,
    // up to 110 while sending, then 115 and 120, which is kRangeEnd.
    row->Advance(5);
    if (failed || current->IsCancelled() || current->IsFailed()) {
      failed = true;
      step = kFailedStep;
    }
    // Cleared before the switch, so the branches that end the job leave it null and the result is
    // true.
    current = nullptr;
    switch (step) {
    case 0:
      step = 1;
      current = &erase;
      row->SetText(aur::LoadString(kErasingId).c_str());
      break;
    case 1:
      step = 2;
      current = &send;
      row->SetText(aur::LoadString(kProgrammingId).c_str());
      break;
    case 2:
      step = 3;
      current = &finalise;
      row->SetText(aur::LoadString(kFinalisingId).c_str());
      break;
    case 3:
      FinishRow(false, kSentId);
      break;
    default:
      row->SetPosition(kRangeEnd);
      FinishRow(true, kFailedId);
      break;
    }
    if (current)
      dialog->RunSequence(current);
    return current == nullptr;
  }

  // The worker's progress, handed to the dialog's thread.
  void OnProgress(uint32_t bytes)
  {
    aur::PostAsyncLambda(dialog->m_hWnd, [this, bytes] { ShowProgress(bytes); });
  }

  void ShowProgress(uint32_t bytes)
  {
    // Progress posted before a cancel must not move the cancelled row back.
    if (!row || cancelled)
      return;
    // With 262144 of 524288 bytes written the position is 50 + 10 = 60; the 10 is what load and
    // erase have already added.
    const uint64_t total = image.size();
    // An empty image has nothing to write: it counts as all of it written.
    const int position = total ? static_cast<int>(uint64_t(bytes) * 100 / total) + 10 : 110;
    row->SetPosition(position);
    row->SetDescription(fmt::format(L"{:6} / {} bytes", bytes, total).c_str());
  }

  void Cancel()
  {
    cancelled = true;
    if (row) {
      row->SetPosition(kRangeEnd);
      row->GetActivity()->SetActive(true);
      row->SetFailed(1);
    }
    dialog->Stop();
    for (size_t i = 0; i < 4; ++i) {
      Sequence *sequence = Steps(i);
      // The flags go up before CancelAndWait, so the wait is not for a command that has yet to be
      // told.
      for (const auto &command : *sequence)
        command->SetCancelled(true);
      dialog->CancelAndWait(*sequence);
    }
    current = nullptr;
  }
};

CSendRefSync::CSendRefSync(const aur::tstring &path, aur::cdf::CSmallDeviceModeSession *session)
    : CSendRefSyncBase(nullptr, aur::LoadString(kTargetId), session, false, false),
      m_impl(std::make_unique<impl>(this, path))
{
  SetText(aur::LoadString(kCaptionId).c_str());
}

CSendRefSync::~CSendRefSync()
{
  // Nothing of the job may still run once its commands and buffer are gone.
  for (size_t i = 0; i < 4; ++i)
    CancelAndWait(*m_impl->Steps(i));
}

void CSendRefSync::OnStart()
{
  m_impl->StartSend();
}

void CSendRefSync::OnFinished()
{
  if (!m_impl->OnCommandDone())
    return;
  // Skipped after a failure, which leaves the button as Cancel instead of OK.
  if (!m_impl->failed)
    SetFinished(true);
}

void CSendRefSync::OnCancel()
{
  m_impl->Cancel();
  CSendRefSyncBase::OnCancel();
}

ITask *CSendRefSync::GetProgressRow() const
{
  return m_impl->row ? m_impl->row : m_impl->lastRow;
}

bool CSendRefSync::HasFailed() const
{
  return m_impl->failed;
}

} // namespace OT::dlg
