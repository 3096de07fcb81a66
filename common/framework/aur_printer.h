// The printer service as the application context holds it. The printing operations join this
// interface with the service itself.
#pragma once

class IAurPrinter
{
public:
  // Deletes the service.
  virtual void Destroy() = 0;

protected:
  ~IAurPrinter() = default;
};
