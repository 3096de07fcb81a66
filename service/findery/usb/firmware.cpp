/*
 * Decides whether a newly opened adapter can be served as it is, and brings its firmware up to the
 * carried image when it may. CheckAdapter compares the image version with the one read over an
 * in-process bridge, then consults the preference, the failure count and the identity text before
 * it lets CFirmware upgrade. The upgrade switches the adapter to its loader, programs and verifies
 * the used regions, and switches back. The image is loaded once for the process and shared by all
 * checks.
 */
#include "usb/firmware.h"

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "gw/tarn_protocol.h"
#include "usb/connections.h"
#include "usb/hesk_firmware_loader.h"
#include "usb/hesk_simulation.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <windows.h>

namespace Hesk::FW {

namespace {

constexpr UINT kDetectedString = 1959;
constexpr UINT kUpgradingString = 1960;
constexpr uint8_t kSpaceProgram = 0;
constexpr uint8_t kSpaceVersion = 2;
constexpr uint8_t kSpaceIdentity = 3;
constexpr uint8_t kSpaceCommand = 6;
constexpr uint32_t kLoaderVectorAddress = 0x0424;
constexpr uint32_t kLoaderPatchAddress = 0x1000;
constexpr uint16_t kLastPatchedLoader = 101;
constexpr uint32_t kEraseTimeoutMs = 20000;
constexpr DWORD kRestartPauseMs = 500;

std::once_flag g_started;
std::future<std::string> g_load;
std::once_flag g_taken;
std::string g_image;

// A future gives its result only once, so the first caller moves it into g_image; others wait for
// that and then share the string.
const std::string &Image()
{
  StartImageLoad();
  std::call_once(g_taken, [] { g_image = g_load.get(); });
  return g_image;
}

void Log(Manager::IDiscovery *sink, const std::string &text)
{
  if (sink != nullptr)
    sink->Log(text.c_str());
}

class CFirmware
{
public:
  // Leaves m_version at 0 when the open or the read fails. The version word has its low byte
  // first: 0x2D, 0x01 is 301, shown as 3.01.
  explicit CFirmware(USB::GW::IGateway *gateway) : m_bridge(USB::Comms::CreateBridge(gateway))
  {
    m_opened = OpenProtocol();
    uint8_t word[2] = {};
    if (m_opened && m_protocol->Examine(word, 2, kSpaceVersion, 0, nullptr, nullptr) >= 0)
      m_version = static_cast<uint16_t>(word[0] | word[1] << 8);
  }
  virtual ~CFirmware()
  {
    if (m_protocol)
      m_protocol->Close();
  }

  bool IsOpened() const { return m_opened; }
  uint16_t GetVersion() const { return m_version; }
  bool IsCurrent(uint16_t imageVersion) const { return m_version >= imageVersion; }

  // The identification text of memory space 3, up to its first zero byte.
  std::string ReadIdentity()
  {
    // One byte more than is read, so the text ends in a zero even when all 64 bytes are used.
    char text[65] = {};
    if (!m_protocol ||
        m_protocol->Examine(reinterpret_cast<uint8_t *>(text), 64, kSpaceIdentity, 0, nullptr, nullptr) < 0)
      return {};
    return text;
  }

  // The steps depend on each other: enter the loader, open a new session over the same bridge,
  // confirm by the identity text that the loader answers, read its version, patch it if that is
  // 101 or lower, program, leave. A failure stops the sequence, so nothing is erased unless the
  // loader has shown itself.
  bool Upgrade(const std::string &image, uint16_t imageVersion)
  {
    if (!m_protocol)
      return false;
    if (IsCurrent(imageVersion))
      return true;
    if (!SendCommand(Simulation::kEnterLoaderCode) || !OpenProtocol())
      return false;
    if (ReadIdentity().find("LOADER") == std::string::npos)
      return false;
    uint8_t word[2] = {};
    if (m_protocol->Examine(word, 2, kSpaceVersion, 0, nullptr, nullptr) < 0)
      return false;
    m_loaderVersion = static_cast<uint16_t>(word[0] | word[1] << 8);
    if (m_loaderVersion <= kLastPatchedLoader && !PatchLoader())
      return false;
    if (!SendImage(image) || !SendCommand(Simulation::kLeaveLoaderCode))
      return false;
    // The adapter is restarting: no close request.
    m_protocol.reset();
    return true;
  }

private:
  bool OpenProtocol()
  {
    m_protocol = std::make_unique<aur::gw::CTarnProtocol>(m_bridge);
    if (m_protocol->Open(0, 0, 0, 64, 64, 1, 0, 0, 5, 0, false) < 0) {
      m_protocol.reset();
      return false;
    }
    return true;
  }

  bool SendCommand(uint16_t code)
  {
    const uint8_t word[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    if (m_protocol->Set(word, 2, kSpaceCommand, 0, nullptr, nullptr) < 0)
      return false;
    // Gives the adapter time to restart before the caller speaks to it again.
    Sleep(kRestartPauseMs);
    return true;
  }

  bool PatchLoader()
  {
    // Low byte first this is 0x00001000, the value of kLoaderPatchAddress; the two must change
    // together.
    const uint8_t vector[4] = {0x00, 0x10, 0x00, 0x00};
    static constexpr auto patch = Simulation::LoaderPatch();
    return m_protocol->Set(vector, 4, kSpaceProgram, kLoaderVectorAddress, nullptr, nullptr) >= 0 &&
           m_protocol->Set(patch.data(), static_cast<uint32_t>(patch.size()), kSpaceProgram,
                           kLoaderPatchAddress, nullptr, nullptr) >= 0;
  }

  // Parses the image into regions, then erases, writes, reads back and compares each used one. The
  // first failure ends the loop, so later regions are not touched; the regions are freed after
  // success and failure alike.
  bool SendImage(const std::string &image)
  {
    CHeskFirmwareLoader loader;
    CMemoryRegion *regions[CFirmwareLoader::kMaxRegions] = {};
    int count = 0;
    loader.AddRegions(regions, &count);
    std::istringstream text(image);
    bool ok = loader.Load(text, regions, count) == CFirmwareLoader::kSuccess;
    for (int i = 0; ok && i < count; ++i) {
      CMemoryRegion &region = *regions[i];
      if (!region.IsUsed())
        continue;
      const uint32_t first = region.GetFirstAddress();
      // Both ends count: 0x2000 to 0x20FF is 0x100 bytes.
      const uint32_t length = region.GetLastAddress() - first + 1;
      uint32_t erased = 0;
      std::vector<uint8_t> back(length);
      ok = m_protocol->Erase(kSpaceProgram, first, length, kEraseTimeoutMs, &erased) >= 0 &&
           m_protocol->Set(region.GetFirstData(), length, kSpaceProgram, first, nullptr, nullptr) >= 0 &&
           m_protocol->Examine(back.data(), length, kSpaceProgram, first, nullptr, nullptr) >= 0 &&
           std::memcmp(back.data(), region.GetFirstData(), length) == 0;
    }
    CFirmwareLoader::FreeRegions(regions, count);
    return ok;
  }

  std::shared_ptr<USB::Comms::CBridge> m_bridge;
  std::unique_ptr<aur::gw::CTarnProtocol> m_protocol;
  uint16_t m_version = 0;
  uint16_t m_loaderVersion = 0;
  bool m_opened = false;
};

} // namespace

void StartImageLoad()
{
  std::call_once(g_started, [] { g_load = std::async(LoadFirmwareImage); });
}

std::string LoadFirmwareImage()
{
  HRSRC found = FindResourceW(nullptr, L"hesk.mot", L"FIRMWARE");
  if (found == nullptr)
    return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void *bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr)
    return {};
  return std::string(static_cast<const char *>(bytes), SizeofResource(nullptr, found));
}

uint16_t ImageVersionNumber(const std::string &image, std::string *text)
{
  CHeskFirmwareLoader loader;
  std::istringstream stream(image);
  cstring version;
  if (image.empty() || !loader.GetVersion(stream, version, false))
    return 0;
  unsigned short major = 0, minor = 0;
  if (std::sscanf(version.c_str(), "%hu.%hu", &major, &minor) != 2)
    return 0;
  if (text != nullptr)
    *text = version;
  return static_cast<uint16_t>(major * 100 + minor);
}

// Returns kServe to use the adapter with the firmware it has, kUpgraded when it is restarting with
// the new one, and kFailed when no session could be opened or the upgrade failed.
int CheckAdapter(AdapterRecord &adapter, Manager::IDiscovery *sink, USB::GW::IGateway *gateway)
{
  const std::string &image = Image();
  std::string imageText;
  // 0 without a usable image: any adapter version then counts as current and no upgrade starts.
  const uint16_t imageVersion = ImageVersionNumber(image, &imageText);
  int upgrade = 1;
  if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr())
    upgrade = prefs->GetIntValue(kUpgradePref, 1);

  CFirmware firmware(gateway);
  if (!firmware.IsOpened())
    return kFailed;
  // A version that could not be read counts as 0.00: the adapter is then upgraded when it
  // shows itself as the simulated one (and at most a few times), else served unchanged.
  const uint16_t version = firmware.GetVersion();
  Log(sink, aur::WideToUtf8String(
                aur::FormatResource(kDetectedString, adapter.number, version / 100, version % 100)));
  if (firmware.IsCurrent(imageVersion) || upgrade == 0)
    return kServe;
  if (adapter.failedUpgrades >= kMaxFailedUpgrades)
    return kServe;
  if (firmware.ReadIdentity().find(Simulation::kIdentityMark) == std::string::npos) {
    if (!adapter.foreignLogged)
      Log(sink,
          "Hesk #" + std::to_string(adapter.number) +
              " is not the simulated adapter: this build carries no real firmware image, the firmware is "
              "left unchanged");
    // Kept in the caller's record, so later checks of the same location do not repeat the message.
    adapter.foreignLogged = true;
    return kServe;
  }
  Log(sink, aur::WideToUtf8String(
                aur::FormatResource(kUpgradingString, adapter.number, aur::Utf8ToWide(imageText))));
  if (firmware.Upgrade(image, imageVersion))
    return kUpgraded;
  // The message appears once, at the third failure. That check still returns kFailed; the next one
  // stops at the count above and serves the adapter.
  if (++adapter.failedUpgrades == kMaxFailedUpgrades)
    Log(sink, "Upgrading Hesk #" + std::to_string(adapter.number) + " failed " +
                  std::to_string(kMaxFailedUpgrades) + " times: no further upgrade is tried");
  return kFailed;
}

} // namespace Hesk::FW
