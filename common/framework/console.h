// The console face of kt6config's main dialog, as the application context and the message box
// ask it.
#pragma once

class IConsole
{
public:
  // While true, a dialog that becomes active brings a hidden main window back, and a message box
  // without a visible owner does not show itself.
  virtual bool IsActive() = 0;

protected:
  ~IConsole() = default;
};
