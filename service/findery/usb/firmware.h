// The firmware check of a newly opened Hesk adapter, and its upgrade from the image the
// service carries (resource "FIRMWARE" "hesk.mot").
#pragma once

#include "service/findery/hesk_interfaces.h"
#include "usb/gateway.h"

#include <cstdint>
#include <string>

namespace Hesk::FW {

enum CheckResult : int
{
  kServe = 0,
  kUpgraded = 1,
  kFailed = 2,
};

// What the manager remembers of one USB location between checks.
struct AdapterRecord
{
  uint32_t number = 0;
  unsigned failedUpgrades = 0;
  bool foreignLogged = false;
};

// Upgrades of one location that fail this often are not tried again.
constexpr unsigned kMaxFailedUpgrades = 3;
constexpr const char *kUpgradePref = "findery.HeskFirmwareUpgrade";

// Starts loading the image in the background; the first check takes the result.
void StartImageLoad();
std::string LoadFirmwareImage();
// major * 100 + minor of the version text after the tag, 0 when there is none.
uint16_t ImageVersionNumber(const std::string &image, std::string *text = nullptr);

int CheckAdapter(AdapterRecord &adapter, Manager::IDiscovery *sink, USB::GW::IGateway *gateway);

} // namespace Hesk::FW
