// The gateway selection: browses DNS-SD for CAN gateways while it is open, lists them by
// display name as they come and go, and hands back the chosen gateway's instance name with
// the chosen bit rate and CAN bus. It starts invisible and shows itself once discovery has
// reported its first complete set; in its automatic modes it may accept without being seen.
#pragma once

#include "discovery/discovery.h"
#include "framework/tstring.h"
#include "ui/controls/combo_box.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/lists/list_view.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace aur::cdf {

struct RememberedGateway
{
  bool localHesk = false;
  std::string instanceName;
};

class CSelectGW : public CAurOkCancelDialog, public aur::discovery::IEventHandler
{
public:
  static constexpr const char *kServiceType = "_aurik-gw-can._udp";
  // Shown after this long at the latest, even when discovery never reports (a failed browse).
  static constexpr UINT kShowAnywayMs = 2000;

  // Modes: 0 the user chooses; 1 the name that arrived last is selected and accepted when it
  // is the wanted name; 2 as 0, and a Hesk adapter served by this computer is accepted.
  CSelectGW(const tstring &wantedName, int32_t mode, uint8_t bitRateCount, bool hideBusRow);
  ~CSelectGW() override;

  // Before the dialog runs: shows the index, disabled; 6 or more is ignored.
  void SetFixedBitRate(uint8_t index);

  bool OnInitDialog() override;
  void OnEndDialog() override;
  bool Validate() override;
  void OnAccept() override;

  // Discovery's events, on its thread: each only hands the event on towards the dialog's
  // thread, in order.
  void AllForNow(const std::string &serviceType) override;
  void OnAdd(const std::string &serviceType, const std::string &name, int32_t interfaceIndex) override;
  void OnRemove(const std::string &serviceType, const std::string &name, int32_t interfaceIndex) override;

  // Results after OK.
  std::string GetSelectedGateway();
  bool IsSelectedHesk();
  uint8_t GetBitRateIndex() const { return m_bitRateIndex; }
  uint8_t GetCanBusIndex() const { return m_canBusIndex; }

  CAurListView *GetGatewayList() { return m_gatewayList; }
  CAurComboBox *GetBitRateBox() { return m_bitRateBox; }
  CAurComboBox *GetBusBox() { return m_busBox; }
  CAurWindowlessPanel *GetBusRow() { return m_busRow; }
  const std::list<tstring> &GetFoundNames() const { return m_foundNames; }

  // Process-wide, used on the user-interface thread only.
  static std::map<std::string, RememberedGateway> &RememberedGateways();
  static const std::string &LocalHostName();
  // Waits until no look-up of an ended dialog is still running (for an orderly exit).
  static bool WaitForLookUps(DWORD timeoutMs);

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

  class CLink;

private:
  friend class CLink;
  void AddFound(const tstring &displayName, const std::string &instanceName, bool localHesk);
  void OnBusesKnown(const std::string &instanceName, uint8_t buses);
  void RemoveFound(const tstring &displayName);
  void OnAllForNow();
  void ShowNow();
  void RefreshList(const tstring &keep);
  void RefreshKeepingSelection();
  void UpdateBusCombo();
  void UpdateEnables();
  void AutoAccept();
  tstring SelectedText();
  std::string LookUpInstanceName(int item);
  uint8_t CountBuses(const std::string &instanceName);
  void OnListDoubleClick(const CAurListView::CArgs &args);
  void OnListSelectionChanged(const CAurListView::CArgs &args);

  CAurListView *m_gatewayList = nullptr;
  CAurComboBox *m_bitRateBox = nullptr;
  CAurComboBox *m_busBox = nullptr;
  CAurWindowlessPanel *m_busRow = nullptr;
  tstring m_selectedText;
  uint8_t m_bitRateIndex = 0;
  uint8_t m_canBusIndex = 0;
  std::list<tstring> m_foundNames;
  tstring m_wantedName;
  int32_t m_mode = 0;
  uint8_t m_bitRateCount = 6;
  bool m_bitRateFixed = false;
  // The bus counts of the listed gateways as their look-ups found them.
  std::map<std::string, uint8_t> m_busCounts;
  uint8_t m_busCount = 1;
  std::shared_ptr<CLink> m_link;
};

} // namespace aur::cdf
