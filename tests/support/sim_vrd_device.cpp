/*
 * Models a device whose firmware can be replaced over the bus. Set, Examine, Erase and SetResp
 * take the lock, stay silent while the device is silent or restarting, log the request, then
 * refuse it or act on it. An update needs an order: SetResp with the stay tag, then the reset code
 * written to space 6, and after the restart the program space can be erased and written. An empty
 * SetResp and another reset leave the loader again. The setters and Memory bypass these rules, so
 * a test can arrange and inspect state at any time.
 */
#include "tests/support/sim_vrd_device.h"

#include "apps/vrd/core/reset_code.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace aur::test {

namespace {

constexpr char kStayTag[] = "VRD_STAY";
// The search uses these five characters without the terminator; the last V is also the first
// letter of the notice text.
constexpr char kVersionTag[] = "VRD V";

std::string Hex(uint32_t value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

} // namespace

// Uses the simulation's reset code; the other constructor lets a test choose its own.
CSimVrdDevice::CSimVrdDevice(uint16_t serial) : CSimVrdDevice(serial, VRD::comms::kSimulationResetCode) {}

CSimVrdDevice::CSimVrdDevice(uint16_t serial, uint16_t resetCode)
    : CSimTarnDevice("vrd", kDeviceType, serial), m_resetCode(resetCode),
      m_program(kProgramEnd - kProgramStart + 1, 0xFF)
{
  // Version 1.0 with its dot left out, as a 16-bit number with the high byte first. It has to
  // agree with the notice set below.
  m_spaces[2] = {0x00, 10};
  m_spaces[3].assign(256, 0);
  const std::string notice = NoticeFor("1.0");
  std::copy(notice.begin(), notice.end(), m_spaces[3].begin());
  m_spaces[4] = {0x00, 0x01, 0x00, 0x0F};
  // Serial 1234 becomes 4516, stored as 00 00 11 A4.
  const uint32_t encoded = 2048u + 2u * serial;
  m_spaces[5] = {static_cast<uint8_t>(encoded >> 24), static_cast<uint8_t>(encoded >> 16),
                 static_cast<uint8_t>(encoded >> 8), static_cast<uint8_t>(encoded)};
  // Space treats an empty vector as an absent space, so the reset space needs bytes although Set
  // never stores any there.
  m_spaces[6].assign(2, 0);
  m_spaces[7].assign(6, 0xFF);
  SetConfig(0x0100, 1);
}

CSimVrdDevice::~CSimVrdDevice() = default;

// CRC-16 with polynomial 0x1021, start 0xFFFF, high bit first and no final inversion: the text
// "123456789" gives 0x29B1.
uint16_t CSimVrdDevice::Crc(const uint8_t *data, size_t length)
{
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Turns the address into an offset within the returned vector; only the program space shifts it.
// Null means no such space or an address below the program. The upper end is not checked here, so
// each caller compares offset and length with the size. The caller holds the lock.
std::vector<uint8_t> *CSimVrdDevice::Space(uint8_t space, uint32_t &address)
{
  if (space == 0) {
    if (address < kProgramStart)
      return nullptr;
    address -= kProgramStart;
    return &m_program;
  }
  if (space >= m_spaces.size() || m_spaces[space].empty())
    return nullptr;
  return &m_spaces[space];
}

bool CSimVrdDevice::Restarting()
{
  // The end of a restart is a point in time that requests compare with, so no timer or thread is
  // needed. Called with the lock held.
  return std::chrono::steady_clock::now() < m_backAt;
}

bool CSimVrdDevice::Answers()
{
  std::lock_guard guard(m_lock);
  return !m_silent && !Restarting();
}

void CSimVrdDevice::Restart()
{
  ++m_restarts;
  m_backAt = std::chrono::steady_clock::now() + m_restartTime;
  // The stay flag outlives the restart: the device comes back in the loader each time until an
  // empty SetResp clears it.
  m_loader = m_stay;
}

void CSimVrdDevice::TakeVersionFromImage()
{
  // Searches the whole program after each write to it, so a tag split over two writes is found
  // once the second is in. Without a tag the old version and notice stay.
  const auto tag = std::search(m_program.begin(), m_program.end(), kVersionTag, kVersionTag + 5);
  if (tag == m_program.end())
    return;
  auto end = tag;
  // Stops at the first unprintable byte, such as erased 0xFF, and at 255 characters, so the notice
  // fits its 256-byte space with a zero after it.
  while (end != m_program.end() && *end >= 0x20 && *end < 0x7F && end - tag < 255)
    ++end;
  // The device reports its version right after the first capital V of its notice text.
  const std::string notice(tag + 4, end);
  // "VRD V2.10 x" gives the notice "V2.10 x", the digits 210 and the version bytes 00 D2.
  std::string digits;
  for (auto c = notice.begin() + 1; c != notice.end() && (std::isdigit(*c) || *c == '.'); ++c)
    if (*c != '.')
      digits += *c;
  // Cleared first, or the tail of a longer old notice would remain behind a shorter one.
  std::fill(m_spaces[3].begin(), m_spaces[3].end(), 0);
  std::copy(notice.begin(), notice.end(), m_spaces[3].begin());
  if (!digits.empty()) {
    const unsigned version = static_cast<unsigned>(std::stoul(digits.substr(0, 5)));
    m_spaces[2] = {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)};
  }
}

SimAnswer CSimVrdDevice::Set(uint8_t space, uint32_t address, const std::vector<uint8_t> &data)
{
  bool restarted = false;
  SimAnswer answer;
  {
    // This block ends the lock before MoveTo, which takes the same one.
    std::lock_guard guard(m_lock);
    if (m_silent || Restarting())
      return SimAnswer::Silent();
    // Logged before the checks, so refused requests show up in the log as well; those met with
    // silence do not.
    Log("set " + std::to_string(space) + " " + Hex(address) + " " + std::to_string(data.size()));
    if (m_failWrite == space)
      return SimAnswer::Error(kSimRefused);
    uint32_t offset = address;
    std::vector<uint8_t> *memory = Space(space, offset);
    // Outside the loader the program is read-only, which is why an update has to restart the
    // device first.
    const bool writable = space == 7 || (space == 0 && m_loader) || space == 6;
    if (!memory || !writable || offset + data.size() > memory->size())
      return SimAnswer::Error(kSimRefused);
    if (space == 6) {
      // The code arrives low byte first: 34 12 means 0x1234. It must be exactly two bytes at
      // offset 0.
      if (data.size() != 2 || offset != 0 || (data[0] | data[1] << 8) != m_resetCode)
        return SimAnswer::Error(kSimRefused);
      Log("reset");
      Restart();
      restarted = true;
    } else {
      std::copy(data.begin(), data.end(), memory->begin() + offset);
      if (space == 0)
        TakeVersionFromImage();
    }
  }
  // A device that restarts listens on its default bases again.
  if (restarted)
    MoveTo(kSimDefaultRequestBase, kSimDefaultResponseBase);
  return answer;
}

SimAnswer CSimVrdDevice::Examine(uint8_t space, uint32_t address, uint32_t length)
{
  std::lock_guard guard(m_lock);
  if (m_silent || Restarting())
    return SimAnswer::Silent();
  Log("examine " + std::to_string(space) + " " + Hex(address) + " " + std::to_string(length));
  uint32_t offset = address;
  std::vector<uint8_t> *memory = Space(space, offset);
  if (!memory || space == 6 || offset + length > memory->size())
    return SimAnswer::Error(kSimRefused);
  SimAnswer answer;
  answer.data.assign(memory->begin() + offset, memory->begin() + offset + length);
  // Spoils just the answer's first byte; the memory keeps its value, so a read after the fault is
  // switched off is right again.
  if (m_corruptRead == space && !answer.data.empty())
    answer.data[0] ^= 0xFF;
  return answer;
}

SimAnswer CSimVrdDevice::Erase(uint8_t space, uint32_t address, uint32_t length)
{
  std::lock_guard guard(m_lock);
  if (m_silent || Restarting())
    return SimAnswer::Silent();
  Log("erase " + std::to_string(space) + " " + Hex(address) + " " + std::to_string(length));
  uint32_t offset = address;
  std::vector<uint8_t> *memory = Space(space, offset);
  const bool erasable = space == 7 || (space == 0 && m_loader);
  // Compares by subtraction, so a huge length cannot wrap round. The offset is tested first, as
  // the subtraction would wrap if it were past the end.
  if (!memory || !erasable || offset > memory->size() || length > memory->size() - offset)
    return SimAnswer::Error(kSimRefused);
  // Erasing the program leaves version and notice as they are; they change with the next image
  // that carries a tag.
  std::fill(memory->begin() + offset, memory->begin() + offset + length, 0xFF);
  return SimAnswer{};
}

SimAnswer CSimVrdDevice::SetResp(const std::vector<uint8_t> &data)
{
  std::lock_guard guard(m_lock);
  if (m_silent || Restarting())
    return SimAnswer::Silent();
  const bool stay = data.size() == 8 && std::memcmp(data.data(), kStayTag, 8) == 0;
  Log(data.empty() ? "setresp" : "setresp " + std::string(data.begin(), data.end()));
  // Clearing works even while stay requests are refused. Neither case touches m_loader, which
  // follows the flag at the next restart.
  if (data.empty()) {
    m_stay = false;
    return SimAnswer{};
  }
  if (!stay || m_refuseStay)
    return SimAnswer::Error(kSimRefused);
  m_stay = true;
  return SimAnswer{};
}

bool CSimVrdDevice::Command(const std::vector<std::string> &words, std::string &answer)
{
  if (words.size() < 2)
    return false;
  const std::string &name = words[0];
  const std::string &value = words[1];
  const bool on = value == "on";
  // "off" becomes -1, which equals no space and so ends the fault.
  const int space = value == "off" ? -1 : std::atoi(value.c_str());
  if (name == "refuse-stay")
    SetRefuseStay(on);
  else if (name == "fail-write")
    SetFailWrite(space);
  else if (name == "corrupt-read")
    SetCorruptRead(space);
  else if (name == "silent")
    SetSilent(on);
  else if (name == "restart-time")
    SetRestartTime(std::chrono::milliseconds(std::atoi(value.c_str())));
  else
    return false;
  answer = "ok";
  return true;
}

std::vector<uint8_t> CSimVrdDevice::Memory(uint8_t space, uint32_t address, uint32_t length) const
{
  std::lock_guard guard(m_lock);
  uint32_t offset = address;
  auto *memory = const_cast<CSimVrdDevice *>(this)->Space(space, offset);
  if (!memory || offset > memory->size())
    return {};
  // Cut at the end of the space: 16 bytes from offset 250 of the 256-byte notice give 6.
  length = std::min<uint32_t>(length, static_cast<uint32_t>(memory->size()) - offset);
  return {memory->begin() + offset, memory->begin() + offset + length};
}

void CSimVrdDevice::SetMemory(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes)
{
  std::lock_guard guard(m_lock);
  uint32_t offset = address;
  // Bytes that do not fit are dropped as a whole, with no partial write. Nothing is logged, and
  // the version is not taken from an image placed this way.
  if (auto *memory = Space(space, offset); memory && offset + bytes.size() <= memory->size())
    std::copy(bytes.begin(), bytes.end(), memory->begin() + offset);
}

void CSimVrdDevice::SetConfig(uint16_t canId, uint16_t flags)
{
  std::vector<uint8_t> block{static_cast<uint8_t>(canId >> 8), static_cast<uint8_t>(canId),
                             static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  // The CRC covers the four bytes before it and is stored high byte first, filling the six bytes
  // of space 7.
  const uint16_t check = Crc(block.data(), 4);
  block.push_back(static_cast<uint8_t>(check >> 8));
  block.push_back(static_cast<uint8_t>(check));
  SetMemory(7, 0, block);
}

void CSimVrdDevice::SetNotice(const std::string &text)
{
  std::vector<uint8_t> bytes(256, 0);
  // Longer text is cut at 256 bytes, with no zero at its end then; shorter text is padded with
  // zeros.
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 256), bytes.begin());
  SetMemory(3, 0, bytes);
}

std::string CSimVrdDevice::NoticeFor(const std::string &version)
{
  return "V" + version + " Aurik VRD";
}

// "1.10" becomes 110. Four digits at most keep the number within 16 bits, and the text is checked
// in full before anything is changed, so a rejected version leaves the device as it was.
bool CSimVrdDevice::SetFirmware(const std::string &version)
{
  std::string digits;
  for (const char c : version) {
    if (c == '.')
      continue;
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
    digits += c;
  }
  if (digits.empty() || digits.size() > 4)
    return false;
  SetNotice(NoticeFor(version));
  SetVersion(static_cast<uint16_t>(std::stoul(digits)));
  return true;
}

void CSimVrdDevice::SetVersion(uint16_t version)
{
  SetMemory(2, 0, {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)});
}

bool CSimVrdDevice::InLoader() const
{
  std::lock_guard guard(m_lock);
  return m_loader;
}

bool CSimVrdDevice::Stay() const
{
  std::lock_guard guard(m_lock);
  return m_stay;
}

int CSimVrdDevice::Restarts() const
{
  std::lock_guard guard(m_lock);
  return m_restarts;
}

void CSimVrdDevice::SetRestartTime(std::chrono::milliseconds time)
{
  std::lock_guard guard(m_lock);
  // Applies from the next restart; one already under way keeps its end time.
  m_restartTime = time;
}

void CSimVrdDevice::SetRefuseStay(bool on)
{
  std::lock_guard guard(m_lock);
  m_refuseStay = on;
}

void CSimVrdDevice::SetFailWrite(int space)
{
  std::lock_guard guard(m_lock);
  m_failWrite = space;
}

void CSimVrdDevice::SetCorruptRead(int space)
{
  std::lock_guard guard(m_lock);
  m_corruptRead = space;
}

void CSimVrdDevice::SetSilent(bool on)
{
  std::lock_guard guard(m_lock);
  // Memory, loader and stay flag are kept, so the device resumes where it was when it is switched
  // back.
  m_silent = on;
}

} // namespace aur::test
