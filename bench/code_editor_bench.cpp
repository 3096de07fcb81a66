// The code editor after a keystroke in a 1 MB C file: the change, the restyling it causes and
// the repaint of the window, as one step.
#include "scintilla.h"
#include "windows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

struct Editor
{
  HWND hwnd = nullptr;
  SciFnDirect direct = nullptr;
  sptr_t pointer = 0;

  sptr_t Call(unsigned message, uptr_t wParam = 0, sptr_t lParam = 0)
  {
    return direct(pointer, message, wParam, lParam);
  }
};

Editor MakeEditor()
{
  setenv("AUR_HEADLESS", "1", 0);
  static HMODULE library = LoadLibraryW(L"SciLexer.dll");
  Editor editor;
  if (!library)
    return editor;
  editor.hwnd = CreateWindowExW(0, L"Scintilla", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 800, nullptr,
                                nullptr, nullptr, nullptr);
  editor.direct = reinterpret_cast<SciFnDirect>(SendMessageW(editor.hwnd, SCI_GETDIRECTFUNCTION, 0, 0));
  editor.pointer = static_cast<sptr_t>(SendMessageW(editor.hwnd, SCI_GETDIRECTPOINTER, 0, 0));
  editor.Call(SCI_SETLEXER, SCLEX_CLIKE);
  editor.Call(SCI_STYLESETSIZE, STYLE_DEFAULT, 11);
  editor.Call(SCI_STYLECLEARALL);
  editor.Call(SCI_STYLESETFORE, SCE_C_WORD, RGB(196, 48, 64));
  editor.Call(SCI_STYLESETBOLD, SCE_C_WORD, 1);
  editor.Call(SCI_STYLESETFORE, SCE_C_COMMENT, RGB(0, 128, 64));
  editor.Call(SCI_SETKEYWORDS, 0, reinterpret_cast<sptr_t>("int char return if else while for const void"));
  editor.Call(SCI_SETMARGINWIDTHN, 0, 32);
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i)
    text += "int f" + std::to_string(i) + "(int a, char *b) { /* note */ return a + 0x" + std::to_string(i) +
            "; } // end\r\n";
  editor.Call(SCI_SETTEXT, 0, reinterpret_cast<sptr_t>(text.c_str()));
  SetFocus(editor.hwnd);
  UpdateWindow(editor.hwnd);
  return editor;
}

// Typing a letter and taking it back in the middle of the file, one keystroke per step.
void KeystrokeMidFile(benchmark::State &state)
{
  Editor editor = MakeEditor();
  if (!editor.direct) {
    state.SkipWithError("SciLexer.dll did not load");
    return;
  }
  editor.Call(SCI_GOTOLINE, editor.Call(SCI_LINEFROMPOSITION, editor.Call(SCI_GETLENGTH)) / 2);
  UpdateWindow(editor.hwnd);
  bool typed = false;
  for (auto _ : state) {
    if (typed)
      SendMessageW(editor.hwnd, WM_KEYDOWN, VK_BACK, 0);
    else
      SendMessageW(editor.hwnd, WM_CHAR, 'x', 0);
    typed = !typed;
    UpdateWindow(editor.hwnd);
  }
  DestroyWindow(editor.hwnd);
}
BENCHMARK(KeystrokeMidFile)->Unit(benchmark::kMillisecond);

// Typing a comment opener: its line and what follows are styled anew.
void KeystrokeOpeningComment(benchmark::State &state)
{
  Editor editor = MakeEditor();
  if (!editor.direct) {
    state.SkipWithError("SciLexer.dll did not load");
    return;
  }
  editor.Call(SCI_GOTOLINE, 1000);
  UpdateWindow(editor.hwnd);
  bool typed = false;
  for (auto _ : state) {
    if (typed)
      SendMessageW(editor.hwnd, WM_KEYDOWN, VK_BACK, 0);
    else
      SendMessageW(editor.hwnd, WM_CHAR, '/', 0), SendMessageW(editor.hwnd, WM_CHAR, '*', 0);
    typed = !typed;
    UpdateWindow(editor.hwnd);
  }
  DestroyWindow(editor.hwnd);
}
BENCHMARK(KeystrokeOpeningComment)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
