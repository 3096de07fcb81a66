// ostrel's main view: Connect and Send over read-only fields that show the device's running
// reference-sync mode and its status. It owns the device session, the two command sequences
// that fill the fields, the program's gateway discovery and the start of the send dialog.
#pragma once

#include "ui/core/panel.h"

#include <memory>

class CAurButton;
class CAurEdit;

namespace OT::exe {

class CMainView : public CAurPanel
{
public:
  CMainView();
  ~CMainView() override;

  // For the program's tests: the buttons and a field by its name in the UI file.
  CAurButton *GetConnectButton() const;
  CAurButton *GetSendButton() const;
  CAurEdit *GetField(const char *name) const;
  bool IsConnected() const;

  struct impl;

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace OT::exe
