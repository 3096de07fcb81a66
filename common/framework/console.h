// The main frame object as the application context holds it: the console face of kt6config's
// main dialog, and the frame that dialogs ask for help. The context keeps one such object,
// reached both as the console and as the main frame.
#pragma once

class IConsole
{
public:
  // While true, a dialog that becomes active brings a hidden main window back, and a message box
  // without a visible owner does not show itself.
  virtual bool IsActive() = 0;
  // Shows the help topic; the dialogs' Help button and F1 come here.
  virtual void ShowHelp(int topic) = 0;

protected:
  ~IConsole() = default;
};
