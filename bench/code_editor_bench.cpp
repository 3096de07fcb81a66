// The code editor after a keystroke in a 1 MB C file: the change, the restyling it causes and
// the repaint of the window, as one step.
#include "scintilla.h"
#include "windows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <initializer_list>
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

// One keystroke per step at the start of a line: the characters typed, then taken back.
void Keystrokes(benchmark::State &state, int line, std::initializer_list<WPARAM> typed)
{
  Editor editor = MakeEditor();
  if (!editor.direct) {
    state.SkipWithError("SciLexer.dll did not load");
    return;
  }
  editor.Call(SCI_GOTOLINE, line);
  UpdateWindow(editor.hwnd);
  bool back = false;
  for (auto _ : state) {
    if (back)
      SendMessageW(editor.hwnd, WM_KEYDOWN, VK_BACK, 0);
    else
      for (WPARAM c : typed)
        SendMessageW(editor.hwnd, WM_CHAR, c, 0);
    back = !back;
    UpdateWindow(editor.hwnd);
  }
  DestroyWindow(editor.hwnd);
}

// A letter in the middle of the file.
void KeystrokeMidFile(benchmark::State &state)
{
  Keystrokes(state, 8000, {'x'});
}
BENCHMARK(KeystrokeMidFile)->Unit(benchmark::kMillisecond);

// A comment opener: its line and what follows are styled anew.
void KeystrokeOpeningComment(benchmark::State &state)
{
  Keystrokes(state, 1000, {'/', '*'});
}
BENCHMARK(KeystrokeOpeningComment)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
