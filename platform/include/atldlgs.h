// The common dialog wrappers.
#pragma once

#include "atlwin.h"
#include "commdlg.h"

#include <array>

namespace WTL {

// The colour dialog with the process's one table of 16 custom colours (white at start), read
// and updated by every run. The hook it adds lets a derived class see the dialog's messages.
template <class T> class CColorDialogImpl
{
public:
  // Passed to the system as it stands, so a caller may adjust fields between construction and
  // DoModal.
  CHOOSECOLORW m_cc{};

  CColorDialogImpl(COLORREF clrInit = 0, DWORD dwFlags = 0, HWND hWndParent = nullptr)
  {
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.hwndOwner = hWndParent;
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = GetCustomColors();
    // The hook flag is always added, since lpfnHook is ignored without it. The initial colour
    // counts only if dwFlags contains CC_RGBINIT.
    m_cc.Flags = dwFlags | CC_ENABLEHOOK;
    m_cc.lpfnHook = HookProc;
    // Gives the static hook a way back to this object. The address is fixed here, so a copied
    // object would still route messages to the original.
    m_cc.lCustData = reinterpret_cast<LPARAM>(this);
  }

  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow())
  {
    // An owner given to the constructor wins over the argument. One taken from the argument is
    // kept for later runs of the same object.
    if (!m_cc.hwndOwner)
      m_cc.hwndOwner = hWndParent;
    // A failure of the call is reported as IDCANCEL too, just like a cancelled dialog.
    return ::ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
  }

  COLORREF GetColor() const { return m_cc.rgbResult; }
  void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }

  static COLORREF *GetCustomColors()
  {
    // Built once, on the first call, and kept until the process exits, so the pointer handed to
    // the dialog stays valid. Objects with the same T share it.
    static std::array<COLORREF, 16> colours = [] {
      std::array<COLORREF, 16> white{};
      white.fill(RGB(255, 255, 255));
      return white;
    }();
    return colours.data();
  }

  // A derived class may answer the dialog's messages; 0 leaves them to the dialog.
  UINT_PTR OnHookMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

private:
  static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    if (uMsg == WM_INITDIALOG) {
      // At this message lParam points to the CHOOSECOLORW given to ChooseColorW; storing its
      // lCustData as a window property lets later messages find the object.
      auto *cc = reinterpret_cast<CHOOSECOLORW *>(lParam);
      ::SetPropW(hWnd, L"AurColorDialog", reinterpret_cast<HANDLE>(cc->lCustData));
    }
    // Messages that arrive before WM_INITDIALOG find no property, so self is null and 0 is
    // returned. The first cast goes to the type that was stored, and only then down to T.
    auto *self = static_cast<T *>(reinterpret_cast<CColorDialogImpl *>(::GetPropW(hWnd, L"AurColorDialog")));
    if (uMsg == WM_NCDESTROY)
      ::RemovePropW(hWnd, L"AurColorDialog");
    // The call goes through T, so a derived class replaces OnHookMessage by declaring its own,
    // without a virtual function. For WM_NCDESTROY the property is already gone, but self was
    // fetched earlier and the message is still delivered.
    return self ? self->OnHookMessage(hWnd, uMsg, wParam, lParam) : 0;
  }
};

// Ready to use without a derived class: it inherits the OnHookMessage that answers 0.
class CColorDialog : public CColorDialogImpl<CColorDialog>
{
public:
  CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, HWND hWndParent = nullptr)
      : CColorDialogImpl<CColorDialog>(clrInit, dwFlags, hWndParent)
  {
  }
};

// The open or save dialog over OPENFILENAMEW with the caller's default name, extension and
// filter (pairs of NUL-terminated strings, ending in an empty one).
template <class T> class CFileDialogImpl
{
public:
  // Points into the two buffers of this same object, so the object must not be copied and then
  // used through the copy.
  OPENFILENAMEW m_ofn{};
  BOOL m_bOpenFileDialog;
  wchar_t m_szFileTitle[MAX_PATH]{};
  // Serves both ways: it holds the suggested name before the dialog and the chosen full path after
  // IDOK, while m_szFileTitle gets the name without its folder.
  wchar_t m_szFileName[MAX_PATH]{};

  CFileDialogImpl(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
                  DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
                  HWND hWndParent = nullptr)
      : m_bOpenFileDialog(bOpenFileDialog)
  {
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    // Only the pointer is kept, as with lpszFilter below, so both strings must stay alive until
    // DoModal has returned.
    m_ofn.lpstrDefExt = lpszDefExt;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    m_ofn.hwndOwner = hWndParent;
    m_ofn.lpstrFilter = lpszFilter;
    if (lpszFileName) {
      size_t n = 0;
      // Stops one short of the buffer to leave room for the terminator: with MAX_PATH at 260, at
      // most 259 characters are copied and a longer name is cut.
      for (; lpszFileName[n] && n + 1 < MAX_PATH; ++n)
        m_szFileName[n] = lpszFileName[n];
      m_szFileName[n] = L'\0';
    }
  }

  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow())
  {
    if (!m_ofn.hwndOwner)
      m_ofn.hwndOwner = hWndParent;
    // The same structure serves both dialogs; the flag from the constructor decides which one
    // opens.
    const BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    return ok ? IDOK : IDCANCEL;
  }
};

class CFileDialog : public CFileDialogImpl<CFileDialog>
{
public:
  CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
              HWND hWndParent = nullptr)
      : CFileDialogImpl<CFileDialog>(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter,
                                     hWndParent)
  {
  }
};

// The font dialog over its own LOGFONTW: an initial font adds CF_INITTOLOGFONTSTRUCT. While the
// dialog is up m_hWnd is its window, so GetCurrentFont asks it; afterwards the chosen font is
// read from m_lf.
template <class T> class CFontDialogImpl
{
public:
  CHOOSEFONTW m_cf{};
  LOGFONTW m_lf{};
  HWND m_hWnd{nullptr};

  CFontDialogImpl(LPLOGFONTW lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                  HDC hDCPrinter = nullptr, HWND hWndParent = nullptr)
  {
    m_cf.lStructSize = sizeof(m_cf);
    m_cf.hwndOwner = hWndParent;
    m_cf.hDC = hDCPrinter;
    // The dialog reads the initial font from m_lf and writes the choice back to it, so this
    // pointer ties the structure to this object, as lCustData does.
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpfnHook = HookProc;
    m_cf.lCustData = reinterpret_cast<LPARAM>(this);
    if (lplfInitial) {
      // The font is copied, so the caller's structure is not needed afterwards. Without the flag
      // added below, the dialog would ignore it.
      m_lf = *lplfInitial;
      m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
  }

  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow())
  {
    if (!m_cf.hwndOwner)
      m_cf.hwndOwner = hWndParent;
    return ::ChooseFontW(&m_cf) ? IDOK : IDCANCEL;
  }

  void GetCurrentFont(LPLOGFONTW lplf) const
  {
    if (!lplf)
      return;
    // The handle is set only while the dialog exists, and IsWindow guards against one that has
    // gone. The message returns the selection as it stands, before the user has pressed OK.
    if (m_hWnd && ::IsWindow(m_hWnd))
      ::SendMessageW(m_hWnd, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(lplf));
    else
      *lplf = m_lf;
  }
  LPCWSTR GetFaceName() const { return m_lf.lfFaceName; }
  // In tenths of a point: 120 means 12 points. It is 0 until the dialog has filled it in.
  int GetSize() const { return m_cf.iPointSize; }
  COLORREF GetColor() const { return m_cf.rgbColors; }
  int GetWeight() const { return static_cast<int>(m_lf.lfWeight); }
  BOOL IsStrikeOut() const { return m_lf.lfStrikeOut ? TRUE : FALSE; }
  BOOL IsUnderline() const { return m_lf.lfUnderline ? TRUE : FALSE; }
  // Matches exactly FW_BOLD (700); a heavier face such as 800 gives FALSE, so use GetWeight for a
  // threshold.
  BOOL IsBold() const { return m_lf.lfWeight == FW_BOLD ? TRUE : FALSE; }
  BOOL IsItalic() const { return m_lf.lfItalic ? TRUE : FALSE; }

  // A derived class may answer the dialog's messages; 0 leaves them to the dialog.
  UINT_PTR OnHookMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

private:
  static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    if (uMsg == WM_INITDIALOG) {
      auto *cf = reinterpret_cast<CHOOSEFONTW *>(lParam);
      ::SetPropW(hWnd, L"AurFontDialog", reinterpret_cast<HANDLE>(cf->lCustData));
    }
    auto *self = reinterpret_cast<CFontDialogImpl *>(::GetPropW(hWnd, L"AurFontDialog"));
    if (!self)
      return 0;
    // Set before OnHookMessage runs, so a derived class can already call GetCurrentFont while
    // handling WM_INITDIALOG.
    if (uMsg == WM_INITDIALOG)
      self->m_hWnd = hWnd;
    const UINT_PTR answer = static_cast<T *>(self)->OnHookMessage(hWnd, uMsg, wParam, lParam);
    // Cleanup follows the derived class's handler, which therefore still sees m_hWnd in its last
    // message. Afterwards GetCurrentFont falls back to m_lf.
    if (uMsg == WM_NCDESTROY) {
      self->m_hWnd = nullptr;
      ::RemovePropW(hWnd, L"AurFontDialog");
    }
    return answer;
  }
};

class CFontDialog : public CFontDialogImpl<CFontDialog>
{
public:
  CFontDialog(LPLOGFONTW lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
              HDC hDCPrinter = nullptr, HWND hWndParent = nullptr)
      : CFontDialogImpl<CFontDialog>(lplfInitial, dwFlags, hDCPrinter, hWndParent)
  {
  }
};

} // namespace WTL
