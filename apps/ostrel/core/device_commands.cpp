/*
 * Reads an Ostrel device's status and stored modes over a connection, and replaces the contents of
 * its reference-sync flash. Each command does its work in Execute, reports failures through the
 * error manager and passes results through pointers given to its constructor. Reading a mode ends
 * with a flash-access-complete write, and the erase wait polls by running the status command
 * again. Replacing the flash takes three commands in order: load and check an image, erase, then
 * send. Sending relies on the erase before it, because it skips bytes of 0xFF and so leaves
 * whatever the flash holds there.
 */
#include "apps/ostrel/core/device_commands.h"

#include "apps/ostrel/core/erase_guard.h"
#include "cdf/comms.h"
#include "cdf/connections.h"
#include "framework/err_mgr.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "gw/byte_order.h"
#include "gw/status.h"
#include "tasks/image_file.h"

#include <algorithm>
#include <thread>

namespace OT {

using aur::gw::ReadBE16;

namespace {

constexpr uint32_t kControlSpace = 3, kStatusSpace = 12, kFlashSpace = 100;
constexpr uint32_t kEraseGuardAt = 4, kAccessCompleteAt = 6;
// Offsets within one slot. The name area ends exactly at the slot's end: 1536 + 512 = 2048. For
// mode 3 the slot starts at 6144, its parameters at 7584 and its name at 7680.
constexpr uint32_t kSlotSize = 2048, kParametersAt = 1440, kNameAt = 1536, kNameSize = 512;
constexpr uint8_t kErased = 2;
constexpr std::chrono::milliseconds kPollInterval{10};
constexpr int32_t kLoadFailedId = 12036;
constexpr int32_t kEraseFailedId = 10722;
constexpr int32_t kWarning = 1, kError = 2;

// Every line feed becomes CR LF, also one that follows a CR already.
aur::tstring WithCrLf(const aur::tstring &text)
{
  aur::tstring result;
  result.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\n')
      result += L'\r';
    result += c;
  }
  return result;
}

} // namespace

// The caller must supply at least kSize bytes. The fields are packed without padding, so Rpm sits
// at the odd offset 23 and the last knob position takes bytes 31 and 32; reading byte by byte
// avoids any dependence on struct layout.
CStatusRecord CStatusRecord::FromBytes(const uint8_t *bytes)
{
  CStatusRecord status;
  std::copy_n(bytes, status.Head.size(), status.Head.begin());
  for (size_t i = 0; i < status.Debug.size(); ++i)
    status.Debug[i] = ReadBE16(bytes + 4 + 2 * i);
  status.FlashState = bytes[20];
  status.ModeIndex = bytes[21];
  status.SpeedMode = bytes[22];
  status.Rpm = ReadBE16(bytes + 23);
  for (size_t i = 0; i < status.SpeedKnobPos.size(); ++i)
    status.SpeedKnobPos[i] = ReadBE16(bytes + 25 + 2 * i);
  return status;
}

CParameterBlock CParameterBlock::FromBytes(const uint8_t *bytes)
{
  CParameterBlock block;
  block.Word0 = ReadBE16(bytes);
  block.NumStates = ReadBE16(bytes + 2);
  block.NumCycles = bytes[4];
  block.NumCams = bytes[5];
  block.SyncSource = bytes[6];
  std::copy_n(bytes + 7, block.CamRange.size(), block.CamRange.begin());
  block.SyncRange = bytes[11];
  block.Word12 = ReadBE16(bytes + 12);
  block.Word14 = ReadBE16(bytes + 14);
  return block;
}

namespace cmd {

CGetStatus::CGetStatus(CStatusRecord *status)
    : ISmallDeviceModeCommand(aur::cstring("getstatus")), m_status(status)
{
}

CGetStatus::~CGetStatus() = default;

// Reads into a local buffer first, so after an error the caller's record keeps its earlier values.
void CGetStatus::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  uint8_t bytes[CStatusRecord::kSize] = {};
  connection->Read(errors, bytes, sizeof bytes, kStatusSpace, 0, nullptr, nullptr);
  if (!errors->HasErrors())
    *m_status = CStatusRecord::FromBytes(bytes);
}

// The wanted index is read through its pointer at each Execute, so one command object can follow a
// changing selection.
CGetRefSync::CGetRefSync(int32_t *lastIndex, const uint8_t *wantedIndex, aur::tstring *name,
                         CParameterBlock *parameters)
    : ISmallDeviceModeCommand(aur::cstring("getrefsync")), m_lastIndex(lastIndex), m_wantedIndex(wantedIndex),
      m_name(name), m_parameters(parameters)
{
}

CGetRefSync::~CGetRefSync() = default;

void CGetRefSync::Execute(IErrorMgr *errors, Session *session, Connection *connection)
{
  const uint32_t index = *m_wantedIndex;
  if (*m_lastIndex == static_cast<int32_t>(index))
    return;
  // The index comes from one byte, so the largest slot starts at 255 * 2048 = 522240 and ends at
  // 524288, exactly kRefSyncSize.
  const uint32_t slot = index * kSlotSize;
  std::vector<uint8_t> name(kNameSize, 0);
  uint8_t parameters[CParameterBlock::kSize] = {};
  connection->Read(errors, name.data(), kNameSize, kFlashSpace, slot + kNameAt, nullptr, nullptr);
  connection->Read(errors, parameters, sizeof parameters, kFlashSpace, slot + kParametersAt, nullptr,
                   nullptr);
  if (errors->HasErrors())
    return;
  CFlashAccessComplete complete(1);
  complete.Execute(errors, session, connection);
  if (errors->HasErrors())
    return;
  *m_lastIndex = static_cast<int32_t>(index);
  // An erased name area marks an unused slot. It still counts as read, so the last index is
  // already set and the same blank slot is not fetched again.
  if (std::all_of(name.begin(), name.end(), [](uint8_t b) { return b == 0xFF; })) {
    *m_name = L"<Blank Mode>";
    *m_parameters = CParameterBlock();
    return;
  }
  // The name stops at the first NUL, or fills all 512 bytes when there is none.
  const auto end = std::find(name.begin(), name.end(), uint8_t{0});
  *m_name = WithCrLf(aur::Utf8ToWideString(std::string(name.begin(), end)));
  *m_parameters = CParameterBlock::FromBytes(parameters);
}

CFlashAccessComplete::CFlashAccessComplete(uint8_t value)
    : ISmallDeviceModeCommand(aur::cstring("flashaccesscomplete")), m_value(value)
{
}

CFlashAccessComplete::~CFlashAccessComplete() = default;

void CFlashAccessComplete::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  connection->Write(errors, &m_value, 1, kControlSpace, kAccessCompleteAt, nullptr, nullptr);
}

CLoadRefSync::CLoadRefSync(const aur::tstring *path, std::vector<uint8_t> *image)
    : ISmallDeviceModeCommand(aur::cstring("loadrefsync")), m_path(path), m_image(image)
{
}

CLoadRefSync::~CLoadRefSync() = default;

// An image of 3000 bytes fails because 952 bytes are left over after one slot. One of 4096 bytes
// with an erased first name and a second name starting with "A" passes. A wholly erased image
// fails, since no slot sets anyMode.
bool IsRefSyncImage(const std::vector<uint8_t> &image)
{
  // Whole mode slots, no more than the flash holds: a file cut short or too long is no image.
  if (image.empty() || image.size() > kRefSyncSize || image.size() % kSlotSize != 0)
    return false;
  bool anyMode = false;
  for (size_t slot = 0; slot < image.size(); slot += kSlotSize) {
    const auto name = image.begin() + static_cast<std::ptrdiff_t>(slot + kNameAt);
    const auto nameEnd = name + kNameSize;
    if (std::all_of(name, nameEnd, [](uint8_t b) { return b == 0xFF; }))
      continue;
    // A mode has a name: the slot of a zero-filled file has none, and the device would list
    // a mode no one can tell from another.
    if (*name == 0)
      return false;
    anyMode = true;
  }
  return anyMode;
}

void CLoadRefSync::Execute(IErrorMgr *errors, Session *, Connection *)
{
  // Loaded into a local vector and moved out only after both checks, so an image loaded earlier
  // survives a bad file. The content check runs only if the read succeeded.
  std::vector<uint8_t> loaded;
  // Checked whole here, before the next step erases the device.
  if (aur::tasks::ReadImageFile(m_path->c_str(), kRefSyncSize, loaded) != aur::tasks::ImageRead::Read ||
      !IsRefSyncImage(loaded)) {
    errors->AddErrorById(kWarning, kLoadFailedId);
    return;
  }
  *m_image = std::move(loaded);
}

CEraseFlash::CEraseFlash(std::chrono::milliseconds limit)
    : ISmallDeviceModeCommand(aur::cstring("eraseflash")), m_limit(limit)
{
}

CEraseFlash::~CEraseFlash() = default;

void CEraseFlash::Execute(IErrorMgr *errors, Session *session, Connection *connection)
{
  uint8_t guard[2];
  aur::gw::WriteBE16(guard, kEraseGuard);
  connection->Write(errors, guard, sizeof guard, kControlSpace, kEraseGuardAt, nullptr, nullptr);
  if (errors->HasErrors())
    return;
  // FlashState starts at 0 in this fresh record, so the loop cannot end as finished before the
  // device has been asked at least once.
  CStatusRecord status;
  CGetStatus getStatus(&status);
  const auto deadline = std::chrono::steady_clock::now() + m_limit;
  // A failed status read ends the wait with that read's own error, and cancelling ends it with
  // none; only the time limit adds the erase error.
  while (!errors->HasErrors() && !IsCancelled() && status.FlashState != kErased) {
    // A device that never finishes would hold the session for ever.
    if (std::chrono::steady_clock::now() >= deadline) {
      errors->AddError(kError, kEraseFailedId,
                       aur::FormatResource(kEraseFailedId, aur::cdf::StatusText(aur::gw::GW_E_TIMEOUT)));
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
    getStatus.Execute(errors, session, connection);
  }
}

// Only the image's pointer is kept, so the vector may be filled after construction, but it must
// not change while Execute holds iterators into it.
CSendRefSync::CSendRefSync(const std::vector<uint8_t> *image, Progress progress)
    : ISmallDeviceModeCommand(aur::cstring("sendrefsync")), m_image(image), m_progress(std::move(progress))
{
}

CSendRefSync::~CSendRefSync() = default;

void CSendRefSync::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  const auto begin = m_image->begin(), end = m_image->end();
  const auto isErased = [](uint8_t b) { return b == 0xFF; };
  // For the bytes FF FF 12 34 FF, the first pass writes two bytes at address 2 and reports 4. The
  // second finds no more data, so first and last both equal end and the loop stops without
  // dereferencing either. A single 0xFF is enough to split a run, and a run may cross a slot
  // boundary.
  for (auto p = begin; !IsCancelled() && p != end;) {
    const auto first = std::find_if_not(p, end, isErased);
    const auto last = std::find_if(first, end, isErased);
    if (first != last) {
      const auto address = static_cast<uint32_t>(first - begin);
      const auto length = static_cast<uint32_t>(last - first);
      connection->Write(errors, &*first, length, kFlashSpace, address, nullptr, nullptr);
      // Flash content counts as sent only once it has been read back.
      connection->Verify(errors, &*first, length, kFlashSpace, address, nullptr, nullptr);
      if (m_progress)
        m_progress(static_cast<uint32_t>(last - begin));
    }
    p = last;
  }
  if (m_progress)
    m_progress(static_cast<uint32_t>(m_image->size()));
}

} // namespace cmd
} // namespace OT
