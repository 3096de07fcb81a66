#include "apps/busprobe/exe/session.h"

#include "apps/busprobe/core/log_writer.h"
#include "apps/busprobe/core/msg_store.h"
#include "apps/busprobe/exe/temp_files.h"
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
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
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

HWND MainWindow()
{
  return ::GetAppContext()->GetMainWindow();
}

// How often the list and the count catch up with the capture: well within the tenth of a second
// that a running count may lag, and no more often than a screen shows frames, since each catch-up
// repaints the list.
constexpr UINT kUpdateMs = 40;

// The zip writer's file is one we opened ourselves (new, the user's own), not a name it opens.
voidpf OpenOwnArchive(voidpf opaque, const void *, int)
{
  const int fd = ::dup(*static_cast<int *>(opaque));
  if (fd < 0)
    return nullptr;
  FILE *stream = ::fdopen(fd, "w+b");
  if (!stream)
    ::close(fd);
  return stream;
}

// A saved log is an ordinary file of the user's, not private as the temporary one: the mode
// a new file gets from the process's file mode mask.
void GiveUsualMode(const aur::tstring &path)
{
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  ::chmod(aur::WideToUtf8String(path.c_str()).c_str(), 0666 & ~mask);
}

tm_zip ZipTime(time_t when)
{
  tm local{};
  ::localtime_r(&when, &local);
  tm_zip out{};
  out.tm_sec = static_cast<uInt>(local.tm_sec);
  out.tm_min = static_cast<uInt>(local.tm_min);
  out.tm_hour = static_cast<uInt>(local.tm_hour);
  out.tm_mday = static_cast<uInt>(local.tm_mday);
  out.tm_mon = static_cast<uInt>(local.tm_mon);
  out.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return out;
}

// A new archive in the temporary folder, readable by its user only, holding one entry with
// the bytes that fill gives (through put, false to give up). Its path, or empty on failure.
aur::tstring ZipOne(const char *entryName, time_t entryTime,
                    const std::function<bool(const std::function<bool(const char *, size_t)> &)> &fill)
{
  std::string path =
      aur::WideToUtf8String(aur::CPath(aur::GetTempDirectory(), L"capXXXXXX.zip").GetText().c_str());
  const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
  if (fd < 0)
    return {};
  zlib_filefunc64_def functions{};
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = OpenOwnArchive;
  int opened = fd;
  functions.opaque = &opened;
  zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  ::close(fd);
  bool ok = zip != nullptr;
  if (ok) {
    zip_fileinfo info{};
    info.tmz_date = ZipTime(entryTime);
    ok = zipOpenNewFileInZip64(zip, entryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    if (ok) {
      ok = fill([&](const char *data, size_t length) {
        return zipWriteInFileInZip(zip, data, static_cast<unsigned>(length)) == ZIP_OK;
      });
      ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  }
  if (!ok) {
    ::unlink(path.c_str());
    return {};
  }
  return aur::Utf8ToWideString(path);
}

} // namespace

class CSession::impl
{
public:
  explicit impl(CSession &owner, std::unique_ptr<aur::CAN::CCapture> engine)
      : self(owner), capture(std::move(engine))
  {
    // Runs on the session's thread, one batch at a time: the store takes it, and the UI
    // thread learns of it by the store's size at its next update, so no frame depends on a
    // message that a full queue could refuse.
    capture->OnBatch = [this](const aur::CAN::CMsgBatch &batch) { buffer.Append(batch); };
  }

  ~impl()
  {
    StopUpdates();
    capture.reset();
    DeleteLog();
    for (const aur::tstring &archive : archives) {
      ::DeleteFileW(archive.c_str());
      Forget(archive);
    }
  }

  static std::map<UINT_PTR, impl *> &Timers()
  {
    static std::map<UINT_PTR, impl *> timers;
    return timers;
  }

  static void CALLBACK OnUpdateTimer(HWND, UINT, UINT_PTR id, DWORD)
  {
    const auto found = Timers().find(id);
    if (found == Timers().end())
      return;
    impl *session = found->second;
    session->Update();
    if (session->capturing && Timers().count(id))
      session->ReportLogError(session->capture->GetLogError());
  }

  void StartUpdates()
  {
    if (timer)
      return;
    // A timer's tick is made when the thread looks for work and finds none waiting, so it is
    // never queued twice and never pushes input or painting aside.
    timer = ::SetTimer(nullptr, 0, kUpdateMs, OnUpdateTimer);
    if (timer)
      Timers()[timer] = this;
  }

  void StopUpdates()
  {
    if (!timer)
      return;
    ::KillTimer(nullptr, timer);
    Timers().erase(timer);
    timer = 0;
  }

  // The count catches up with the store; the view hears of the new rows.
  void Update()
  {
    const auto size = static_cast<uint32_t>(buffer.Size());
    if (size == count)
      return;
    count = size;
    modified = true;
    if (self.Read.HasHandlers()) {
      self.Read.Raise(CReadEventArgs(reported, count));
      reported = count;
    }
  }

  void DeleteLog()
  {
    if (logPath.empty())
      return;
    ::DeleteFileW(logPath.c_str());
    Forget(logPath);
  }

  bool LogIsWhole() const { return !logPath.empty() && capture->GetLogError() == ERROR_SUCCESS; }

  // The writer's error, told once per capture.
  void ReportLogError(DWORD error)
  {
    if (error == ERROR_SUCCESS || error == reportedError)
      return;
    reportedError = error;
    const aur::tstring kept = std::to_wstring(capture->GetFramesWritten());
    aur::MsgBoxDetail(MainWindow(), aur::FormatResource(kLogFailedId, logPath, kept).c_str(),
                      aur::LoadString(kTitleId).c_str(), aur::FormatWin32Error(error).c_str(), MB_ICONWARNING,
                      0);
  }

  // Every frame of the capture, as the log would hold them.
  bool PutWholeLog(const std::function<bool(const char *, size_t)> &put)
  {
    return aur::CAN::PutLog(startTime, gateway, bus, rate, buffer, count, put);
  }

  CSession &self;
  aur::CAN::CMsgStore buffer;
  bool capturing = false;
  bool modified = false;
  uint32_t reported = 0;
  uint32_t count = 0;
  UINT_PTR timer = 0;
  std::unique_ptr<aur::CAN::CCapture> capture;
  aur::tstring logPath;
  DWORD reportedError = ERROR_SUCCESS;
  // What the log's header says, for a log made again from the store.
  SYSTEMTIME startTime{};
  aur::cstring gateway;
  uint8_t bus = 0;
  uint8_t rate = 0;
  // Handed to the mail client, which may read them after SendMail returned: removed at exit.
  std::vector<aur::tstring> archives;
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
  // The rows are the store's: a capture always begins at row 0.
  m_impl->buffer.Clear();
  m_impl->gateway = gateway;
  m_impl->bus = bus;
  m_impl->rate = rate;
  ::GetLocalTime(&m_impl->startTime);
  m_impl->startTime.wMilliseconds = 0;
  const aur::tstring stem = aur::CPath(aur::GetTempDirectory(), L"busprobe").GetText();
  m_impl->logPath = m_impl->capture->Start(stem, gateway, bus, rate);
  if (m_impl->capture->GetLogError() == ERROR_SUCCESS)
    RemoveAtSignal(m_impl->logPath);
  m_impl->StartUpdates();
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
  m_impl->StopUpdates();
  // Nothing reaches the store after the engine's Stop: the count is final.
  m_impl->Update();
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
  const HWND owner = MainWindow();
  const aur::tstring caption = aur::LoadString(kSaveCaptionId);
  // Both ways write beside the target and replace it only when whole: a failure leaves no
  // empty or partial file there. A log the writer could not finish is made again from the
  // store, which holds every frame.
  DWORD error = ERROR_SUCCESS;
  bool saved = false;
  if (m_impl->LogIsWhole()) {
    saved = aur::CPath(m_impl->logPath).CopyTo(aur::CPath(path), true);
    if (!saved)
      error = ::GetLastError();
  } else if (m_impl->count > 0) {
    error = aur::CAN::WriteLogFile(path, m_impl->startTime, m_impl->gateway, m_impl->bus, m_impl->rate,
                                   m_impl->buffer, m_impl->count);
    saved = error == ERROR_SUCCESS;
  }
  if (!saved) {
    if (error != ERROR_SUCCESS)
      aur::MsgBoxDetail(owner, aur::LoadString(kSaveErrorId).c_str(), caption.c_str(),
                        aur::FormatWin32Error(error).c_str(), MB_ICONWARNING, 0);
    else
      aur::MsgBox(owner, aur::LoadString(kSaveErrorId).c_str(), caption.c_str(), MB_ICONWARNING);
    return false;
  }
  GiveUsualMode(path);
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
  aur::tstring archive;
  if (m_impl->LogIsWhole()) {
    const std::string log = aur::WideToUtf8String(m_impl->logPath.c_str());
    struct stat status
    {
    };
    const int in = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in >= 0 && ::fstat(in, &status) == 0) {
      archive = ZipOne("busprobe.asc", status.st_mtime, [in](const auto &put) {
        char buffer[65536];
        for (;;) {
          const ssize_t got = ::read(in, buffer, sizeof buffer);
          if (got == 0)
            return true;
          if (got < 0 && errno == EINTR)
            continue;
          if (got < 0 || !put(buffer, static_cast<size_t>(got)))
            return false;
        }
      });
    }
    if (in >= 0)
      ::close(in);
  } else if (m_impl->count > 0) {
    archive =
        ZipOne("busprobe.asc", ::time(nullptr), [this](const auto &put) { return m_impl->PutWholeLog(put); });
  }
  if (!archive.empty()) {
    RemoveAtSignal(archive);
    if (mail->SendMail(owner, nullptr, aur::WideToUtf8String(aur::LoadString(kSubjectId)).c_str(), "",
                       aur::WideToUtf8String(archive.c_str()).c_str())) {
      // The mail client may read the archive after the hand-over: it goes at exit.
      m_impl->archives.push_back(archive);
    } else {
      ::DeleteFileW(archive.c_str());
      Forget(archive);
    }
  } else {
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
  // Only the rows the count has reached, so that the list never sees more than it was told.
  return index < m_impl->count ? m_impl->buffer.At(index) : nullptr;
}

const aur::tstring &CSession::GetLogPath() const
{
  return m_impl->logPath;
}

} // namespace BP::exe
