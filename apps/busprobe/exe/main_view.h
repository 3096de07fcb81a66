// busprobe's capture view: the live list of captured messages over the Start, Stop, Pause,
// Save and Email buttons. The list is virtual: it holds a row count and asks for the cells of
// the rows it draws, straight from the session's buffer.
#pragma once

#include "apps/busprobe/exe/session.h"
#include "ui/controls/button.h"
#include "ui/core/panel.h"
#include "ui/core/ui_builder.h"
#include "ui/lists/virtual_tree_list_view.h"

#include <functional>
#include <memory>

namespace BP::exe {

class CMainView : public CAurPanel
{
public:
  struct CColumnDefault
  {
    int index;
    UINT captionId;
    int width;
    int weight;
  };
  static constexpr UINT WM_VIEW_ASYNC = WM_APP + 50;

  explicit CMainView(CSession *session);
  ~CMainView() override;

  void UpdateButtons();
  void UpdatePauseState(bool setLabel);
  static const CColumnDefault (&ApplyColumnDefaults())[4];

  CAurVirtualTreeListViewEx *GetList() const { return m_list; }
  CAurButton *GetStartButton() const { return m_start; }
  CAurButton *GetStopButton() const { return m_stop; }
  CAurButton *GetPauseButton() const { return m_pause; }
  CAurButton *GetSaveButton() const { return m_save; }
  CAurButton *GetEmailButton() const { return m_email; }
  uint32_t GetShownCount() const { return m_shown; }
  bool IsPaused() const { return m_paused; }
  // Forgets the session, which its owner is about to delete.
  void DetachSession();

  void OnStartClicked(const CWin32Args &);
  void OnStopClicked(const CWin32Args &);
  void OnPauseClicked(const CWin32Args &);
  void OnSaveClicked(const CWin32Args &);
  void OnEmailClicked(const CWin32Args &);
  void OnRead(const CSession::CReadEventArgs &args);
  void OnStopped(const CStatusTextArgs &args);
  void PostToUI(std::function<void()> function);
  void FormatItem(CSession *session, CAurTreeListViewEx::CItem *item);

private:
  void InitialiseComponents();
  void SetStatus(const wchar_t *text);
  void ShowCount(uint32_t count);

  std::unique_ptr<CDefaultUIBuilder> m_builder;
  CAurVirtualTreeListViewEx *m_list = nullptr;
  CAurPanel *m_buttonPanel = nullptr;
  CAurButton *m_start = nullptr;
  CAurButton *m_stop = nullptr;
  CAurButton *m_pause = nullptr;
  CAurButton *m_save = nullptr;
  CAurButton *m_email = nullptr;
  uint32_t m_shown = 0;
  bool m_paused = false;
  CSession *m_session = nullptr;
};

} // namespace BP::exe
