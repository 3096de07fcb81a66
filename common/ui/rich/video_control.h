// The video window's transport bar (a play/pause button and a position slider of 0..1000 that
// follows playback every 250 ms and seeks while dragged) and the preview that stacks a video
// window over its bar.
#pragma once

#include "ui/core/panel.h"
#include "ui/core/panel_base.h"
#include "ui/rich/video.h"

#include <atlwin.h>

// Declares the bar as both a panel and an IAurVideoControl, so a video can push changes to it
// while the bar keeps a plain pointer back to call. The child windows' handles, the timer id and
// the command id are shared by creation, message handling and the update methods. The preview
// holds one of each and hands them out through getters.
class CToolBarImageLists;

class CAurVideoControl : public CAurPanelBase, public IAurVideoControl
{
public:
  static constexpr UINT kPlayPauseCommand = 80;
  static constexpr UINT_PTR kPositionTimer = 1505;
  static constexpr int kPlayImage = 1100;
  static constexpr int kPauseImage = 1101;

  CAurVideoControl();
  ~CAurVideoControl() override;

  aur::CEvent<CWin32Args> PositionChanged;

  CAurVideo *GetVideo() override { return m_video; }
  // Only stores the pointer. The slider and button keep showing the old state until UpdateState
  // and UpdatePosition run.
  void SetVideo(CAurVideo *video) override { m_video = video; }
  // Both bases declare this function, so one override settles it for callers of either and passes
  // it to the panel.
  bool IsVisible() override { return CAurPanelBase::IsVisible(); }
  void SetVisible(bool visible) override { CAurPanelBase::SetVisible(visible); }
  void Reset() override;
  void UpdatePosition() override;
  void UpdateState() override;

  HWND SetFocus() override;
  void CreateChildren(HWND parent) override;
  void OnCreated() override;
  void OnSize(UINT type, const SIZE &size) override;
  virtual void CreateSlider();
  virtual void CreateToolBar();

  HWND GetSlider() const { return m_slider; }
  HWND GetToolBar() const { return m_toolBar; }
  bool IsDragging() const { return m_dragging; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

private:
  void OnScroll(int code);
  void OnPlayPause();

  CAurVideo *m_video = nullptr;
  HWND m_slider = nullptr;
  HWND m_toolBar = nullptr;
  CToolBarImageLists *m_images = nullptr;
  // The video's state when the current drag began; it is meaningful only while m_dragging is set.
  long m_savedState = 0;
  bool m_dragging = false;
};

class CAurVideoPreview : public CAurPanel
{
public:
  CAurVideoPreview();
  CAurVideo *GetVideo() const { return m_video; }
  CAurVideoControl *GetVideoControl() const { return m_control; }

private:
  CAurVideo *m_video;
  CAurVideoControl *m_control;
};
