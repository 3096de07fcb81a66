// The toolkit's label over the STATIC control (text, icon or bitmap, sized to its text), and
// the rules: statics drawn as a sunken line two pixels thick that fill their cell.
#pragma once

#include "framework/resource_wrappers.h"
#include "ui/controls/relayout.h"
#include "ui/core/control_kinds.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>
#include <memory>

// Raised while a static measures its text; a handler may hand over a font description.
struct CMeasureFontArgs : CEventArgs
{
  using CEventArgs::CEventArgs;
  mutable std::unique_ptr<LOGFONTW> font;
};

class CAurStatic : public CAurWindowImpl<CAurStatic, WTL::CStaticT<CAurWindow>>, public IAurStaticKind
{
  typedef CAurWindowImpl<CAurStatic, WTL::CStaticT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurStatic", L"STATIC")

  CAurStatic();
  ~CAurStatic() override;

  HWND SetFocus() override { return nullptr; }
  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  bool HandleMnemonic(wchar_t key) override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void OnIconChanged() override;
  void OnTextChanged() override;
  void Measure() override;
  void Arrange(const RECT &rect, int flags) override;

  virtual void SetAutoSize(bool on);
  virtual void SetMaxLineLength(int length) { m_maxLineLength = length; }
  virtual void SetTextAlign(int alignment);
  virtual void SetTextColor(COLORREF colour);
  virtual void SetImageStyle(int style) { m_imageStyle = style; }
  virtual void OnBitmapChanged();

  bool IsAutoSize() const { return m_autoSize; }
  int GetTextAlign() const { return m_textAlign; }
  COLORREF GetTextColor() const { return m_textColour; }
  CBitmapResource &GetBitmapResource() { return m_bitmap; }

  aur::CEvent<CMeasureFontArgs> MeasureFontEvent;

  BEGIN_MSG_MAP(CAurStatic)
  MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnCtlColor)
  MESSAGE_HANDLER(aur::CPostedRelayout::kMessage, OnRelayout)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

protected:
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnRelayout(UINT, WPARAM, LPARAM, BOOL &);
  bool ShowsImage() const { return m_bitmap.GetHandle() || m_icon.GetHandle(); }
  // The text's extent: its longest line, and the height of all lines broken at words to
  // fit wrapWidth when that is narrower (0: no limit).
  SIZE MeasureText(int wrapWidth);
  bool WrapsWords() const;
  // A text that breaks into another number of lines at the width it was given needs another
  // height: the window's layout is asked again, once the current pass is over.
  void FollowWrapWidth(int width);

  bool m_autoSize = true;
  int32_t m_maxLineLength = 0;
  int32_t m_textAlign = 0;
  COLORREF m_textColour;
  int32_t m_imageStyle = SS_CENTERIMAGE;
  CBitmapResource m_bitmap;
  // The width the text was last laid out at, its line breaks measured for (0: none yet).
  int m_wrapWidth = 0;
  aur::CPostedRelayout m_relayout;
};

class CAurHorizontalRule : public CAurStatic
{
public:
  CAurHorizontalRule();
  void Measure() override { CAurWindow::Measure(); }
};

class CAurVerticalRule : public CAurStatic
{
public:
  CAurVerticalRule();
  void Measure() override { CAurWindow::Measure(); }
};
