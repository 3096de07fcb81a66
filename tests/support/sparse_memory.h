// A device's memory behind the fake gateway: one sparse byte map per memory space, reached by
// the set, examine, erase and rebase commands. Unwritten bytes read as 0xFF, as erased flash.
#pragma once

#include "tests/support/fake_gateway.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace aur::test {

class CSparseMemory
{
public:
  // Installs the four handlers on the fake; the memory must outlive the fake's use of them.
  explicit CSparseMemory(CFakeGateway &fake);

  void Write(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes);
  std::vector<uint8_t> Read(uint8_t space, uint32_t address, size_t length) const;
  bool IsErased(uint8_t space, uint32_t address, size_t length) const;

  // Examine answers carry this many bytes fewer (negative: more) than asked.
  void SetExamineShortfall(int bytes);
  // The bases the last rebase asked for (request, response), and the request's device type
  // and serial; the minor-version byte it carried.
  struct RebaseRequest
  {
    uint8_t minor = 0, deviceType = 0;
    uint16_t serial = 0;
    uint8_t requestBase = 0, responseBase = 0;
  };
  std::vector<RebaseRequest> Rebases() const;

private:
  GatewayReply Set(const GatewayRequest &r);
  GatewayReply Examine(const GatewayRequest &r);
  GatewayReply Erase(const GatewayRequest &r);
  GatewayReply Rebase(const GatewayRequest &r);

  mutable std::mutex m_lock;
  std::map<uint8_t, std::map<uint32_t, uint8_t>> m_spaces;
  int m_shortfall = 0;
  std::vector<RebaseRequest> m_rebases;
};

} // namespace aur::test
