// A parent window holding one editor window of the loaded component, the direct call, and a
// record of the notifications the editor sent.
#pragma once

#include "platform/testing/message_pump.h"
#include "scintilla.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace aur::test {

// Puts a live editor window inside a parent window so that tests can send it messages and see what
// it reports back. The suite loads the library once, SetUp makes the parent, and Create makes the
// editor and fetches the function and pointer that Call needs, so no Call may come before Create.
// Notifications travel the other way: the editor sends WM_NOTIFY to the parent, ParentProc copies
// each into the shared records() list, and Codes picks out the wanted ones in order.
struct EditorNotification
{
  UINT code;
  sptr_t position;
  int ch;
  int modificationType;
  std::string text;
  sptr_t linesAdded;
};

class CodeEditorWindow : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    if (!library)
      library = LoadLibraryW(L"SciLexer.dll");
  }

  void SetUp() override
  {
    ASSERT_NE(library, nullptr) << "SciLexer.dll did not load";
    records().clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"CodeEditorTestParent";
    // The class is never unregistered, so from the second test on this call fails and the window
    // below uses the first registration; the result is therefore not checked.
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, wc.lpszClassName, L"Editor", WS_POPUP | WS_VISIBLE, 0, 0, 640, 420, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    SetForegroundWindow(parent);
    Create(L"");
  }

  void TearDown() override
  {
    // Destroying the parent also destroys the editor, its child window.
    DestroyWindow(parent);
    aur::testing::PumpUntilIdle(2000);
  }

  // A new editor window (the old one goes), set up as the syntax-highlighting editor does.
  void Create(const wchar_t *name)
  {
    if (editor)
      DestroyWindow(editor);
    editor = CreateWindowExW(0, L"Scintilla", name, WS_CHILD | WS_VISIBLE, 0, 0, 620, 400, parent,
                             reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(editor, nullptr);
    // Function and pointer belong to this one window, so they are fetched again after each
    // creation; the old pointer dies with the old window.
    direct = reinterpret_cast<SciFnDirect>(SendMessageW(editor, SCI_GETDIRECTFUNCTION, 0, 0));
    pointer = static_cast<sptr_t>(SendMessageW(editor, SCI_GETDIRECTPOINTER, 0, 0));
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(pointer, 0);
    Call(SCI_SETLEXER, SCLEX_CLIKE);
    Call(SCI_SETSTYLEBITS, 7);
    Call(SCI_CALLTIPUSESTYLE, 2);
    Call(SCI_SETPASTECONVERTENDINGS, 1);
    // Only inserted and deleted text is reported, so styling does not fill the records with
    // SCN_MODIFIED.
    Call(SCI_SETMODEVENTMASK, SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    Call(SCI_STYLESETFORE, STYLE_DEFAULT, RGB(0, 0, 0));
    Call(SCI_STYLESETBACK, STYLE_DEFAULT, RGB(255, 255, 255));
    Call(SCI_STYLESETSIZE, STYLE_DEFAULT, 11);
    Call(SCI_STYLESETFONT, STYLE_DEFAULT, "Courier");
    // Copies the default style over all the others, so it must follow the STYLE_DEFAULT settings
    // and precede the individual colours, which it would wipe out.
    Call(SCI_STYLECLEARALL);
    Call(SCI_STYLESETFORE, SCE_C_COMMENT, RGB(0, 128, 64));
    Call(SCI_STYLESETFORE, SCE_C_COMMENTLINE, RGB(0, 128, 64));
    Call(SCI_STYLESETFORE, SCE_C_COMMENTDOC, RGB(0, 128, 64));
    Call(SCI_STYLESETFORE, SCE_C_NUMBER, RGB(0, 0, 255));
    Call(SCI_STYLESETFORE, SCE_C_WORD, RGB(196, 48, 64));
    Call(SCI_STYLESETBOLD, SCE_C_WORD, 1);
    Call(SCI_STYLESETFORE, SCE_C_OPERATOR, RGB(64, 64, 64));
    Call(SCI_STYLESETFORE, SCE_C_STRING, RGB(255, 128, 0));
    Call(SCI_STYLESETFORE, SCE_C_CHARACTER, RGB(0, 128, 255));
    Call(SCI_STYLESETBOLD, STYLE_BRACELIGHT, 1);
    Call(SCI_STYLESETBOLD, STYLE_CALLTIP, 1);
    Call(SCI_SETEOLMODE, SC_EOL_CRLF);
    Call(SCI_SETTABWIDTH, 4);
    Call(SCI_SETKEYWORDS, 0, "int char return if else while for const void");
    Call(SCI_SETMARGINWIDTHN, 0, 32);
    Call(SCI_SETMARGINWIDTHN, 1, 0);
    Call(SCI_INDICSETSTYLE, 8, INDIC_ROUNDBOX);
    Call(SCI_INDICSETFORE, 8, RGB(246, 185, 77));
    Call(SCI_INDICSETALPHA, 8, 128);
    Call(SCI_INDICSETOUTLINEALPHA, 8, 255);
    aur::testing::PumpUntilIdle(5000);
    records().clear();
  }

  sptr_t Call(unsigned message, uptr_t wParam = 0, sptr_t lParam = 0)
  {
    return direct(pointer, message, wParam, lParam);
  }
  template <typename Pointer>
  requires std::is_pointer_v<Pointer> sptr_t Call(unsigned message, uptr_t wParam, Pointer data)
  {
    return direct(pointer, message, wParam, reinterpret_cast<sptr_t>(data));
  }

  std::string Text()
  {
    // One byte more than the length leaves room for the terminating zero; the resize to the
    // returned count drops it again.
    std::string text(static_cast<size_t>(Call(SCI_GETLENGTH)) + 1, '\0');
    text.resize(static_cast<size_t>(Call(SCI_GETTEXT, text.size(), text.data())));
    return text;
  }

  std::vector<UINT> Codes(std::initializer_list<UINT> only)
  {
    std::vector<UINT> codes;
    for (const EditorNotification &n : records())
      if (std::find(only.begin(), only.end(), n.code) != only.end())
        codes.push_back(n.code);
    return codes;
  }

  static std::vector<EditorNotification> &records()
  {
    // The list outlives a single test, which is why SetUp and Create clear it; it is static
    // because ParentProc has no fixture object.
    static std::vector<EditorNotification> list;
    return list;
  }

  static LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    if (message == WM_NOTIFY) {
      const auto *n = reinterpret_cast<const SCNotification *>(lParam);
      EditorNotification record{n->nmhdr.code, n->position, n->ch, n->modificationType, "", n->linesAdded};
      // Text of a modification comes with a length and need not end in a zero, so it is copied by
      // count; other codes carry a plain C string.
      if (n->text && n->nmhdr.code == SCN_MODIFIED)
        record.text.assign(n->text, static_cast<size_t>(n->length));
      else if (n->text)
        record.text = n->text;
      records().push_back(record);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  static inline HMODULE library = nullptr;
  HWND parent = nullptr;
  HWND editor = nullptr;
  SciFnDirect direct = nullptr;
  sptr_t pointer = 0;
};

} // namespace aur::test
