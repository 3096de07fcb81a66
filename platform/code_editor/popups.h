// The editor's two pop-ups: the call tip and the auto-completion list. Each is a top-level
// window that never takes the focus; the editor hands them its keys.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

namespace aur::code_editor {

class Editor;

class Popup
{
public:
  virtual ~Popup();
  // At a point of the editor's client area.
  void Show(int x, int y);
  HWND Window() const { return hwnd_; }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
  explicit Popup(Editor &editor) : editor_(editor) {}
  virtual SIZE Measure() = 0;
  virtual void Paint(HDC hdc, const RECT &client) = 0;
  virtual void Click(POINT point, bool doubleClick) = 0;

  Editor &editor_;
  HWND hwnd_ = nullptr;
};

class CallTip : public Popup
{
public:
  CallTip(Editor &editor, std::string text);

private:
  SIZE Measure() override;
  void Paint(HDC hdc, const RECT &client) override;
  void Click(POINT point, bool doubleClick) override;

  std::vector<std::wstring> lines_;
  std::vector<std::pair<RECT, int>> arrows_; // where each arrow was drawn: 1 up, 2 down
};

class AutoCompletion : public Popup
{
public:
  AutoCompletion(Editor &editor, const std::string &list, char separator, int start);

  int Start() const { return start_; }
  int Selected() const { return selected_; }
  const std::vector<std::string> &Items() const { return items_; }
  // The text typed since the list opened selects the first item it begins.
  void Typed(const std::string &text, int caret);
  // Up, down, page keys move; Return and Tab choose; Escape closes. False: not a list key.
  bool Key(UINT vk);

private:
  SIZE Measure() override;
  void Paint(HDC hdc, const RECT &client) override;
  void Click(POINT point, bool doubleClick) override;
  void Select(int index);
  void Choose();

  std::vector<std::string> items_;
  int start_;
  int selected_ = 0;
  int top_ = 0;
  static constexpr int kRows = 5;
};

// Registers the pop-ups' window class; false when that failed.
bool RegisterPopupClass();
void UnregisterPopupClass();

} // namespace aur::code_editor
