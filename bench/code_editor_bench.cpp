// The code editor after a keystroke in a 1 MB C file: the change, the restyling it causes and
// the repaint of the window, as one step. Then regular-expression searches through 100 MB of
// text, and how soon a runaway pattern is stopped on a long line.
#include "scintilla.h"
#include "windows.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <unistd.h>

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

// 100 MB of lines of 40 to 4000 characters and one line of 1 MB, in which the patterns find
// nothing: every search reads the whole text.
Editor &SearchEditor()
{
  static Editor editor = [] {
    Editor made = MakeEditor();
    if (!made.direct)
      return made;
    std::string text;
    text.reserve(size_t{101} << 20);
    text += std::string(1 << 20, 'x') + "\r\n";
    const std::string words = "foo bar foo_bar baz qux xxxxxxxx zz ";
    for (int i = 0; text.size() < (size_t{100} << 20); ++i) {
      const int repeats = 1 + (i * 7919) % 100;
      for (int r = 0; r < repeats; ++r)
        text += words;
      text += "\r\n";
    }
    made.Call(SCI_SETTEXT, 0, reinterpret_cast<sptr_t>(text.c_str()));
    return made;
  }();
  return editor;
}

void Search(benchmark::State &state, const char *pattern, int flags)
{
  Editor &editor = SearchEditor();
  if (!editor.direct) {
    state.SkipWithError("SciLexer.dll did not load");
    return;
  }
  const sptr_t length = editor.Call(SCI_GETLENGTH);
  editor.Call(SCI_SETSEARCHFLAGS, flags);
  for (auto _ : state) {
    editor.Call(SCI_SETTARGETSTART, 0);
    editor.Call(SCI_SETTARGETEND, length);
    if (editor.Call(SCI_SEARCHINTARGET, std::strlen(pattern), reinterpret_cast<sptr_t>(pattern)) != -1) {
      state.SkipWithError("the pattern was found");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK_CAPTURE(Search, WordAndDigit, "b[a-z]+[0-9]", SCFIND_REGEXP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, Alternation, "(x|z)*y", SCFIND_REGEXP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, LineStart, "^ab", SCFIND_REGEXP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, LookBehind, "(?<=a)a", SCFIND_REGEXP | SCFIND_MATCHCASE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, WholeWordCaseless, "qux[0-9]", SCFIND_REGEXP | SCFIND_WHOLEWORD)
    ->Unit(benchmark::kMillisecond);

// A pattern that backtracks without end, on a line where nothing lets the engine skip it: the
// time until the search gives up with "not found".
void RunawayPatternStopped(benchmark::State &state)
{
  Editor editor = MakeEditor();
  if (!editor.direct) {
    state.SkipWithError("SciLexer.dll did not load");
    return;
  }
  const std::string text = std::string(static_cast<size_t>(state.range(0)), 'x') + "y1z\r\n";
  editor.Call(SCI_SETTEXT, 0, reinterpret_cast<sptr_t>(text.c_str()));
  editor.Call(SCI_SETSEARCHFLAGS, SCFIND_REGEXP);
  // The log line of each stopped search is not what is measured.
  std::fflush(stderr);
  const int log = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);
  for (auto _ : state) {
    editor.Call(SCI_SETTARGETSTART, 0);
    editor.Call(SCI_SETTARGETEND, editor.Call(SCI_GETLENGTH));
    benchmark::DoNotOptimize(editor.Call(SCI_SEARCHINTARGET, 6, reinterpret_cast<sptr_t>("(x+)*z")));
  }
  dup2(log, STDERR_FILENO);
  close(log);
  close(null);
  DestroyWindow(editor.hwnd);
}
BENCHMARK(RunawayPatternStopped)->Arg(5000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
