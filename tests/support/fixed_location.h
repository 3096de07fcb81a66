// A gateway location as discovery would hand it out, for a gateway at a known address (the fake
// on loopback, or the one a test was given): sessions and engines are pointed at it without
// browsing for it.
#pragma once

#include "discovery/discovery.h"
#include "discovery/location.h"
#include "tests/support/gateway_target.h"

#include <string>
#include <vector>

namespace aur::test {

// A resolved service at a fixed address with the given TXT items.
class CFixedDetails final : public aur::discovery::IDetails
{
public:
  CFixedDetails(const GatewayTarget &target, std::vector<std::string> items)
      : m_target(target), m_items(std::move(items))
  {
  }
  void Release() override {}
  uint16_t GetFamily() const override { return 23; }
  const uint8_t *GetAddress() const override { return m_target.address.data(); }
  uint16_t GetPort() const override { return m_target.port; }
  // The engine's rendering: each item quoted, separated by spaces.
  std::string GetTxt() const override
  {
    std::string txt;
    for (const std::string &item : m_items)
      txt += (txt.empty() ? "\"" : " \"") + item + "\"";
    return txt;
  }
  std::string GetHostName() const override { return "gw.local"; }
  std::vector<std::string> GetTxtItems() const override { return m_items; }

private:
  GatewayTarget m_target;
  std::vector<std::string> m_items;
};

inline std::vector<std::string> DefaultGatewayTxt()
{
  return {"txtvers=1",     "hw=0x0B000001", "canif=0",    "cankbaud=500",   "reqbase=0x3F0",
          "resbase=0x3E0", "comver=2",      "gw_set=256", "gw_examine=256", "gw_overlap=1"};
}

// Loopback counts as interface 1.
inline aur::discovery::comms::CLocation MakeFixedLocation(const GatewayTarget &target,
                                                          const std::string &name = "0B:1234:Bench",
                                                          const std::vector<std::string> &items = DefaultGatewayTxt(),
                                                          const std::string &type = "_aurik-gw-can._udp")
{
  CFixedDetails details(target, items);
  const uint32_t index = target.scopeId != 0 ? target.scopeId : 1;
  return aur::discovery::comms::CLocation(type, name, index, &details);
}

} // namespace aur::test
