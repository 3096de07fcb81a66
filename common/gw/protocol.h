// The common base of the four protocol facades: release through the object itself, and the
// transport it was built on.
#pragma once

#include "gw/transport.h"

namespace aur {

class IProtocol
{
public:
  virtual void Release() = 0;
  virtual gw::ITransport *GetTransport() = 0;

protected:
  ~IProtocol() = default;
};

class CProtocol : public IProtocol
{
public:
  explicit CProtocol(gw::ITransport *transport) : m_rawTransport(transport) {}
  virtual ~CProtocol() = default;
  CProtocol(const CProtocol &) = delete;
  CProtocol &operator=(const CProtocol &) = delete;

  void Release() override { delete this; }
  gw::ITransport *GetTransport() override { return m_rawTransport; }

private:
  gw::ITransport *m_rawTransport;
};

} // namespace aur
