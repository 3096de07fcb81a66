#include "apps/busprobe/exe/session.h"

#include "apps/busprobe/core/msg_store.h"
#include "cdf/bit_rate_names.h"
#include "discovery/device_identity.h"
#include "framework/app_context.h"
#include "framework/mapi_mail.h"
#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "ui/core/async_lambda.h"
#include "ui/core/dialogs/msg_box.h"

#include <commdlg.h>
#include <minizip/zip.h>
#include <windows.h>

namespace BP::exe {

namespace {

constexpr UINT kStartedId = 12040;
constexpr UINT kCapturedId = 12041;
constexpr UINT kMessageId = 12047;
constexpr UINT kMessagesId = 12048;
constexpr UINT kSaveCaptionId = 12042;
constexpr UINT kSavedId = 12043;
constexpr UINT kSaveErrorId = 12044;
constexpr UINT kEmailCaptionId = 12029;
constexpr UINT kNoMailId = 12030;
constexpr UINT kNoMailDetailId = 12031;
constexpr UINT kNoAttachmentId = 12032;
constexpr UINT kNoAttachmentDetailId = 12033;
constexpr UINT kSubjectId = 12045;
constexpr UINT kTitleId = 12016;
constexpr UINT kLogFailedId = 12090;
constexpr UINT kLogIncompleteId = 12091;

HWND MainWindow()
{
  return ::GetAppContext()->GetMainWindow();
}

// A unique name in the temporary folder with the given extension, held by an empty file of its
// own; the platform's reservation of the same stem is kept beside it, so that nobody is handed
// the stem again. Both files are removed by the caller. A stem whose renamed form is already
// there (another program's file, which must not be overwritten) is given back and another tried.
bool ReserveTempName(const wchar_t *prefix, const wchar_t *extension, aur::tstring &reserved,
                     aur::tstring &renamed)
{
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    wchar_t name[MAX_PATH] = {};
    if (!::GetTempFileNameW(aur::GetTempDirectory().c_str(), prefix, 0, name))
      return false;
    aur::CPath path(name);
    path.RenameExtension(extension);
    const HANDLE file = ::CreateFileW(path.GetText().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      reserved = name;
      renamed = path.GetText();
      return true;
    }
    ::DeleteFileW(name);
  }
  return false;
}

bool ZipOne(const aur::tstring &archive, const aur::tstring &file, const char *entryName)
{
  zipFile zip = zipOpen64(aur::WideToUtf8String(archive).c_str(), APPEND_STATUS_CREATE);
  if (!zip)
    return false;
  bool ok = zipOpenNewFileInZip64(zip, entryName, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
  if (ok) {
    HANDLE in =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ok = in != INVALID_HANDLE_VALUE;
    char buffer[65536];
    DWORD got = 0;
    while (ok && ::ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
      ok = zipWriteInFileInZip(zip, buffer, got) == ZIP_OK;
    if (in != INVALID_HANDLE_VALUE)
      ::CloseHandle(in);
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace

class CSession::impl
{
public:
  explicit impl(CSession &owner, std::unique_ptr<aur::CAN::CCapture> engine)
      : self(owner), capture(std::move(engine))
  {
    // Runs on the session's thread: only copies the batch towards the user-interface thread.
    // The closure holds a token instead of the session, so that one left over after the
    // session is gone does nothing.
    std::weak_ptr<int> alive = token;
    capture->OnBatch = [this, alive](const aur::CAN::CMsgBatch &batch) {
      aur::PostAsyncLambda(MainWindow(), [this, alive, copy = batch]() mutable {
        if (alive.lock())
          Arrive(copy);
      });
    };
  }

  ~impl() { capture.reset(); }

  void Arrive(const aur::CAN::CMsgBatch &batch)
  {
    buffer.Append(batch);
    count += static_cast<uint32_t>(batch.size());
    modified = true;
    if (self.Read.HasHandlers()) {
      self.Read.Raise(CReadEventArgs(reported, count));
      reported = count;
    }
  }

  void DeleteLog()
  {
    if (!logPath.empty())
      ::DeleteFileW(logPath.c_str());
  }

  // The writer's error, told once per capture.
  void ReportLogError(DWORD error)
  {
    if (error == ERROR_SUCCESS || error == reportedError)
      return;
    reportedError = error;
    aur::MsgBoxDetail(MainWindow(), aur::FormatResource(kLogFailedId, logPath).c_str(),
                      aur::LoadString(kTitleId).c_str(), aur::FormatWin32Error(error).c_str(), MB_ICONWARNING,
                      0);
  }

  CSession &self;
  aur::CAN::CMsgStore buffer;
  bool capturing = false;
  bool modified = false;
  uint32_t reported = 0;
  uint32_t count = 0;
  std::shared_ptr<int> token = std::make_shared<int>(0);
  std::unique_ptr<aur::CAN::CCapture> capture;
  aur::tstring logPath;
  DWORD reportedError = ERROR_SUCCESS;
};

CSession::CSession() : CSession(std::make_unique<aur::CAN::CCapture>()) {}

CSession::CSession(std::unique_ptr<aur::CAN::CCapture> capture)
    : m_impl(std::make_unique<impl>(*this, std::move(capture)))
{
}

CSession::~CSession()
{
  m_impl.reset();
  Read.Clear();
  Started.Clear();
  Stopped.Clear();
}

void CSession::Clear()
{
  if (m_impl->capturing)
    return;
  m_impl->buffer.Clear();
  m_impl->modified = false;
  m_impl->reported = 0;
  m_impl->count = 0;
  m_impl->DeleteLog();
  if (Stopped.HasHandlers())
    Stopped.Raise(CStatusTextArgs(aur::tstring()));
}

void CSession::Start(const aur::cstring &gateway, uint8_t bus, uint8_t rate)
{
  m_impl->capturing = true;
  m_impl->reported = 0;
  m_impl->count = 0;
  m_impl->reportedError = ERROR_SUCCESS;
  m_impl->DeleteLog();
  const aur::tstring stem = aur::CPath(aur::GetTempDirectory(), L"busprobe").GetText();
  m_impl->logPath = m_impl->capture->Start(stem, gateway, bus, rate);
  if (Started.HasHandlers()) {
    const aur::tstring name = aur::Utf8ToWideString(aur::FormatDeviceName(std::string(gateway)));
    const aur::tstring rateName =
        rate < aur::cdf::kBitRateCount ? aur::cdf::BitRateName(rate) : aur::tstring(std::to_wstring(rate));
    Started.Raise(CStatusTextArgs(aur::FormatResource(kStartedId, name, std::to_wstring(bus + 1), rateName)));
  }
  m_impl->ReportLogError(m_impl->capture->GetLogError());
}

void CSession::Stop()
{
  const DWORD error = m_impl->capture->Stop();
  m_impl->capturing = false;
  if (Stopped.HasHandlers()) {
    const uint32_t count = m_impl->count;
    aur::tstring text;
    if (count)
      text = aur::FormatResource(kCapturedId, std::to_wstring(count),
                                 aur::LoadString(count == 1 ? kMessageId : kMessagesId));
    Stopped.Raise(CStatusTextArgs(text));
  }
  m_impl->ReportLogError(error);
}

bool CSession::Save()
{
  wchar_t file[MAX_PATH] = L"busprobe";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = MainWindow();
  dialog.lpstrFilter = L"Vector ASCII Format (*.asc)\0*.asc\0";
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = L"asc";
  dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  if (!::GetSaveFileNameW(&dialog))
    return false;
  return SaveTo(file);
}

bool CSession::SaveTo(const aur::tstring &path)
{
  const bool copied = !m_impl->logPath.empty() && aur::CPath(m_impl->logPath).CopyTo(aur::CPath(path), true);
  const DWORD logError = m_impl->capture->GetLogError();
  const HWND owner = MainWindow();
  const aur::tstring caption = aur::LoadString(kSaveCaptionId);
  if (!copied) {
    aur::MsgBox(owner, aur::LoadString(kSaveErrorId).c_str(), caption.c_str(), MB_ICONWARNING);
    return false;
  }
  if (logError != ERROR_SUCCESS) {
    // The copy holds what the writer managed; saying it was saved whole would lose data unseen.
    aur::MsgBoxDetail(owner, aur::LoadString(kLogIncompleteId).c_str(), caption.c_str(),
                      aur::FormatWin32Error(logError).c_str(), MB_ICONWARNING, 0);
    return false;
  }
  m_impl->modified = false;
  aur::MsgBox(owner, aur::LoadString(kSavedId).c_str(), caption.c_str(), MB_ICONINFORMATION);
  return true;
}

void CSession::Email()
{
  const HWND owner = MainWindow();
  CMapiMail *mail = CMapiMail::Instance();
  if (!mail || !mail->IsAvailable()) {
    aur::MsgBoxDetailIds(owner, kNoMailId, kEmailCaptionId, kNoMailDetailId, MB_ICONERROR);
    return;
  }
  const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  aur::tstring logReserved, logCopy, zipReserved, archive;
  bool ok = ReserveTempName(L"AUR", L".asc", logReserved, logCopy) &&
            ReserveTempName(L"cap", L".zip", zipReserved, archive);
  ok = ok && !m_impl->logPath.empty() && aur::CPath(m_impl->logPath).CopyTo(aur::CPath(logCopy), true) &&
       ZipOne(archive, logCopy, "busprobe.asc");
  // The reservations and the log copy go now; the archive stays for the mail client, which
  // may read it after SendMail has returned.
  for (const aur::tstring &path : {logReserved, logCopy, zipReserved})
    if (!path.empty())
      ::DeleteFileW(path.c_str());
  if (ok) {
    mail->SendMail(owner, nullptr, aur::WideToUtf8String(aur::LoadString(kSubjectId)).c_str(), "",
                   aur::WideToUtf8String(archive).c_str());
  } else {
    if (!archive.empty())
      ::DeleteFileW(archive.c_str());
    aur::MsgBoxDetailIds(owner, kNoAttachmentId, kEmailCaptionId, kNoAttachmentDetailId, MB_ICONERROR);
  }
  ::SetCursor(previous);
}

bool CSession::HasMessages() const
{
  return m_impl->count > 0;
}

bool CSession::IsCapturing() const
{
  return m_impl->capturing;
}

bool CSession::IsModified()
{
  return m_impl->modified;
}

const aur::CAN::CMsg *CSession::GetMessage(uint32_t index) const
{
  return m_impl->count == 0 ? nullptr : m_impl->buffer.At(index);
}

const aur::tstring &CSession::GetLogPath() const
{
  return m_impl->logPath;
}

} // namespace BP::exe
