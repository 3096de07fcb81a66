// The capture-start dialog: confirms the gateway, CAN bus and bit rate of the last capture, or
// changes them through the gateway selection; with no gateway known it goes straight to the
// selection and ends with its answer. The choice lasts for the process and is stored.
#pragma once

#include "framework/tstring.h"
#include "ui/controls/button.h"
#include "ui/controls/static.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"

#include <cstdint>
#include <string>

namespace BP::dlg {

class CGateway : public CAurOkCancelDialog
{
public:
  static std::string s_Gateway;
  static uint8_t s_CANBus;
  static uint8_t s_CANBusRate;

  CGateway();
  ~CGateway() override;

  bool OnInitDialog() override;
  bool SelectGateway();
  void OnGateway(const CWin32Args &);

  CAurStatic *GetMessageControl() const { return m_message; }
  CAurButton *GetGatewayButton() const { return m_gatewayButton; }

private:
  void InitialiseComponents();
  void LoadPrefs();
  void SavePrefs();
  void UpdateText();
  void UpdateButtons();

  CAurStatic *m_message = nullptr;
  CAurButton *m_gatewayButton = nullptr;
};

} // namespace BP::dlg
