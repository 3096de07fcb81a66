#include "ui/controls/path_edit.h"

#include <shlwapi.h>
#include <vector>

template class CAurFloatEditT<CAurEdit>;
template class CAurFloatSpinEditT<CAurEdit>;

void CAurPathEdit::SetPath(const aur::tstring &path)
{
  if (path == m_fullPath)
    return;
  m_fullPath = path;
  UpdatePathDisplay();
}

void CAurPathEdit::ClearPath()
{
  if (m_fullPath.empty())
    return;
  m_fullPath.clear();
  UpdatePathDisplay();
}

void CAurPathEdit::UpdatePathDisplay()
{
  HWND window = ::IsWindow(m_hWnd) ? m_hWnd : nullptr;
  HDC dc = ::GetDC(window);
  int width = m_desiredWidth;
  if (window) {
    RECT client{};
    ::GetClientRect(window, &client);
    width = client.right - client.left;
  }
  // Compaction only shortens, so a buffer as long as the path holds any result.
  std::vector<wchar_t> buffer(m_fullPath.begin(), m_fullPath.end());
  buffer.push_back(L'\0');
  SetFlag(kAurEditCompacting, true);
  if (dc && ::PathCompactPathW(dc, buffer.data(), static_cast<UINT>(width < 0 ? 0 : width)))
    CAurEdit::SetEditText(buffer.data());
  else
    CAurEdit::SetEditText(m_fullPath);
  SetFlag(kAurEditCompacting, false);
  if (dc)
    ::ReleaseDC(window, dc);
}

LRESULT CAurPathEdit::OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  UpdatePathDisplay();
  bHandled = FALSE;
  return 0;
}

LRESULT CAurPathEdit::OnPathUpdate(WORD, WORD, HWND, BOOL &)
{
  if (!(m_flags & (kAurWindowCreating | kAurEditCompacting)))
    m_fullPath = GetEditText();
  // The compacted text is shown too: listeners hear of every text the control shows.
  TextUpdated.Raise(CWin32Args(this));
  return 0;
}
