/*
 * Checks DrawTextW and DrawTextExW against sizes taken from the same device context: widths from
 * GetTextExtentPoint32W and the line height from GetTextMetricsW, so no expected size depends on a
 * fixed glyph width. Measuring tests mostly go through Measure, which adds DT_CALCRECT. Drawing
 * tests paint on the canvas and look at which pixels are no longer white. Ink stays on the canvas
 * between calls, so a test that draws again clears it first.
 */
#include "tests/support/gdi_canvas.h"

#include <cwchar>
#include <string>

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The canvas supplies the device context that the constructor body selects the font into, and it
// outlives the destructor body that takes the font out again.
class GdiDrawTextTest : public GdiTest
{
protected:
  GdiDrawTextTest() : m_canvas(400, 200)
  {
    // A negative height asks for a character height of 11 without internal leading, so the line
    // height has to come from the metrics and not from this number.
    m_font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    m_previous = SelectObject(dc(), m_font);
    // With a transparent background only the strokes leave ink. Tests that need the whole text
    // cell switch to OPAQUE with a black background.
    SetBkMode(dc(), TRANSPARENT);
    GetTextMetricsW(dc(), &m_tm);
  }
  ~GdiDrawTextTest() override
  {
    // A font must not be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(dc(), m_previous);
    DeleteObject(m_font);
  }
  HDC dc() const { return m_canvas.dc(); }
  int Width(const std::wstring &s) const
  {
    SIZE size{};
    // This call gives line ends, tabs and ampersands no special meaning, so Width(L"&Save")
    // includes the ampersand.
    GetTextExtentPoint32W(dc(), s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  int LineHeight() const { return m_tm.tmHeight; }
  // Starts from an empty-height rectangle at (10, 20), so a result that lost the origin would
  // show. Callers that want only the width subtract 10 from the right edge. Each measurement also
  // checks that the returned height matches the rectangle.
  RECT Measure(const std::wstring &s, UINT format, int width = 0)
  {
    RECT r{10, 20, 10 + width, 20};
    const int h = DrawTextW(dc(), s.c_str(), -1, &r, format | DT_CALCRECT);
    EXPECT_EQ(h, r.bottom - r.top);
    return r;
  }

  Canvas m_canvas;
  TEXTMETRICW m_tm{};

private:
  HFONT m_font{nullptr};
  HGDIOBJ m_previous{nullptr};
};

TEST_F(GdiDrawTextTest, CalcRectOfOneLineAgreesWithTheExtent)
{
  for (const wchar_t *s : {L"OK", L"Cancel", L"Capture 'gw1' CAN Bus 2 @ 500k", L"x"}) {
    SCOPED_TRACE(::testing::Message() << s);
    const RECT r = Measure(s, DT_SINGLELINE);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, Width(s));
    EXPECT_EQ(r.bottom - r.top, LineHeight());
  }
  // Line ends make lines unless the text is a single line.
  const RECT three = Measure(L"one\r\ntwo\nthree", 0);
  // The pair "\r\n" counts as one line end, as does the lone "\n", which gives three lines and not
  // four.
  EXPECT_EQ(three.bottom - three.top, 3 * LineHeight());
  EXPECT_EQ(three.right - three.left, Width(L"three"));
  const RECT single = Measure(L"one\r\ntwo", DT_SINGLELINE);
  EXPECT_EQ(single.bottom - single.top, LineHeight());
  // The edit-control measuring of a multi-line text.
  const RECT edit = Measure(L"a\r\nb\r\n\r\nd", DT_EDITCONTROL);
  // The blank line between "b" and "d" has its full height: a, b, blank, d.
  EXPECT_EQ(edit.bottom - edit.top, 4 * LineHeight());
}

TEST_F(GdiDrawTextTest, WordBreakWrapsBetweenWordsWithinTheWidth)
{
  const std::wstring text =
      L"The gateway did not answer within the time allowed. Check the cable and try again.";
  // Exactly the width of the first five words, so the first line fits with no pixel to spare.
  const int width = Width(L"The gateway did not answer");
  const RECT r = Measure(text, DT_WORDBREAK, width);
  EXPECT_LE(r.right - r.left, width);
  const int lines = (r.bottom - r.top) / LineHeight();
  EXPECT_EQ((r.bottom - r.top) % LineHeight(), 0);
  EXPECT_GE(lines, 3);
  // Drawn, no ink leaves the measured rectangle and every line is used.
  RECT box{10, 20, 10 + width, 20 + 200};
  // The box is 200 high, so its bottom edge cannot hide surplus lines from the ink check.
  DrawTextW(dc(), text.c_str(), -1, &box, DT_WORDBREAK);
  const RECT ink = m_canvas.InkBox(kWhite);
  EXPECT_GE(ink.left, r.left);
  EXPECT_LE(ink.right, r.right + 1);
  EXPECT_LE(ink.bottom, r.bottom);
  // Ink has to reach into the band of the last measured line; otherwise the measurement would have
  // counted a line that drawing does not use.
  EXPECT_GT(ink.bottom, r.bottom - LineHeight());
  m_canvas.Keep("draw_text_wrap");
  // The first line is the longest start that fits, broken at a blank.
  const RECT first = Measure(L"The gateway did not answer within", DT_WORDBREAK, width);
  EXPECT_EQ(first.bottom - first.top, 2 * LineHeight());
  // The blank at the break does not count towards the width, and "within" on the second line is
  // narrower than the first.
  EXPECT_EQ(first.right - first.left, width);
}

TEST_F(GdiDrawTextTest, AWordWiderThanTheLineIsBroken)
{
  const std::wstring word = L"Supercalifragilistic";
  const int width = Width(L"Supercal");
  const RECT r = Measure(word, DT_WORDBREAK, width);
  EXPECT_LE(r.right - r.left, width);
  // The first eight letters fill one line, and the remaining "ifragilistic" needs two more.
  EXPECT_EQ(r.bottom - r.top, 3 * LineHeight());
  // A line too narrow for any character still takes one per line.
  const RECT narrow = Measure(L"abc", DT_WORDBREAK, 1);
  EXPECT_EQ(narrow.bottom - narrow.top, 3 * LineHeight());
}

TEST_F(GdiDrawTextTest, EllipsesShortenWhatDoesNotFit)
{
  const std::wstring text = L"A rather long status text that does not fit";
  const int width = Width(L"A rather long status");
  // DT_MODIFYSTRING writes the shortened text back, so the text must be in a writable buffer with
  // room beyond its own length.
  wchar_t buffer[64];
  wcscpy(buffer, text.c_str());
  RECT r{0, 0, width, 20};
  DrawTextW(dc(), buffer, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  const std::wstring shown = buffer;
  // Guards the unsigned subtractions below, which would wrap around for a shorter string.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
  EXPECT_EQ(shown.substr(0, shown.size() - 3), text.substr(0, shown.size() - 3));
  // Together with the next expectation this pins the longest start that fits. If 20 characters are
  // shown, 17 are kept and 3 are dots; keeping 18, which is 20 - 2, must be too wide.
  EXPECT_LE(Width(shown), width);
  // One more character would not have fitted.
  EXPECT_GT(Width(text.substr(0, shown.size() - 2) + L"..."), width);
  // CALCRECT measures the shortened text.
  RECT calc{0, 0, width, 0};
  DrawTextW(dc(), text.c_str(), -1, &calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_EQ(calc.right, Width(shown));
  // Measured without a width, the text keeps its own.
  RECT natural{0, 0, 0, 0};
  DrawTextW(dc(), text.c_str(), -1, &natural, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_EQ(natural.right, Width(text));
  // Text that fits is left alone.
  wcscpy(buffer, L"Short");
  r = RECT{0, 0, width, 20};
  DrawTextW(dc(), buffer, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_STREQ(buffer, L"Short");
}

TEST_F(GdiDrawTextTest, PathEllipsisKeepsTheFileName)
{
  const std::wstring path = L"/home/user/projects/aurik/firmware/images/vrd_upgrade.s19";
  const int width = Width(L"/home/.../vrd_upgrade.s19") + 2;
  wchar_t buffer[128];
  wcscpy(buffer, path.c_str());
  RECT r{0, 0, width, 20};
  DrawTextW(dc(), buffer, -1, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  const std::wstring shown = buffer;
  EXPECT_NE(shown.find(L"..."), std::wstring::npos);
  // The last component must survive whole, together with its separator.
  EXPECT_EQ(shown.substr(shown.size() - std::wcslen(L"/vrd_upgrade.s19")), L"/vrd_upgrade.s19");
  EXPECT_EQ(shown.substr(0, 5), L"/home");
  EXPECT_LE(Width(shown), width);
}

TEST_F(GdiDrawTextTest, WordEllipsisShortensALongWordInWrappedText)
{
  const int width = Width(L"Device name");
  const RECT r = Measure(L"Device VeryLongDeviceNameWithoutBlanks", DT_WORDBREAK | DT_WORD_ELLIPSIS, width);
  // The long word moves to the second line and is shortened there, where plain DT_WORDBREAK would
  // split it over further lines.
  EXPECT_EQ(r.bottom - r.top, 2 * LineHeight());
  EXPECT_LE(r.right - r.left, width);
}

TEST_F(GdiDrawTextTest, PrefixesUnderlineTheMnemonic)
{
  EXPECT_EQ(Measure(L"&Save", DT_SINGLELINE).right - 10, Width(L"Save"));
  EXPECT_EQ(Measure(L"Fish && Chips", DT_SINGLELINE).right - 10, Width(L"Fish & Chips"));
  EXPECT_EQ(Measure(L"&Save", DT_SINGLELINE | DT_NOPREFIX).right - 10, Width(L"&Save"));
  // Counts the pixels that are not white on the 400 by 200 canvas. It clears before drawing and
  // not after, so the last text drawn remains for InkBox to examine.
  auto ink = [&](const wchar_t *text, UINT format) {
    m_canvas.Clear(kWhite);
    RECT r{0, 0, 200, 30};
    DrawTextW(dc(), text, -1, &r, format | DT_SINGLELINE);
    return 400 * 200 - m_canvas.Count(kWhite);
  };
  const int plain = ink(L"Save", 0);
  const int underlined = ink(L"&Save", 0);
  EXPECT_GT(underlined, plain);
  EXPECT_EQ(ink(L"&Save", DT_HIDEPREFIX), plain);
  // The underline runs under the letter, below the baseline.
  ink(L"&Save", DT_PREFIXONLY);
  // Holds the underline alone, since DT_PREFIXONLY draws no letters.
  const RECT line = m_canvas.InkBox(kWhite);
  EXPECT_EQ(line.left, 0);
  EXPECT_LE(line.right, Width(L"S") + 1);
  // The text starts at y = 0, so tmAscent is also the row of the baseline.
  EXPECT_GT(line.top, m_tm.tmAscent - 1);
  EXPECT_EQ(line.bottom - line.top, 1);
}

TEST_F(GdiDrawTextTest, TabsExpandToEveryEighthAverageCharacter)
{
  // Stops are columns counted from the start of the text, not added to what precedes the tab: "a"
  // is narrower than one stop, so "b" begins exactly at the first.
  const int stop = 8 * m_tm.tmAveCharWidth;
  EXPECT_EQ(Measure(L"a\tb", DT_SINGLELINE | DT_EXPANDTABS).right - 10, stop + Width(L"b"));
  EXPECT_EQ(Measure(L"\t\tb", DT_SINGLELINE | DT_EXPANDTABS).right - 10, 2 * stop + Width(L"b"));
  // The tab length in the high byte of the format, with DT_TABSTOP.
  EXPECT_EQ(Measure(L"\tb", DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (4 << 8)).right - 10,
            4 * m_tm.tmAveCharWidth + Width(L"b"));
}

TEST_F(GdiDrawTextTest, AlignmentInTheRectangle)
{
  const std::wstring text = L"Aligned";
  const int w = Width(text), h = LineHeight();
  // The filled background makes the ink box equal the text cell, w by h, whatever the shapes of
  // the letters.
  SetBkMode(dc(), OPAQUE);
  SetBkColor(dc(), RGB(0, 0, 0));
  // Expected corners for the rectangle (20, 10, 220, 110). With w = 40, centring gives 20 + 160 /
  // 2 = 100; with h = 13, vertical centring gives (120 - 13) / 2 = 53.
  struct
  {
    UINT format;
    int left;
    int top;
  } cases[] = {
      {DT_SINGLELINE, 20, 10},
      {DT_SINGLELINE | DT_CENTER, 20 + (200 - w) / 2, 10},
      {DT_SINGLELINE | DT_RIGHT, 220 - w, 10},
      {DT_SINGLELINE | DT_VCENTER, 20, (10 + 110 - h) / 2},
      {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 220 - w, 110 - h},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    m_canvas.Clear(kWhite);
    RECT r{20, 10, 220, 110};
    // For bottom alignment with h = 13 the top is 97, so the result is 97 + 13 - 10 = 100, the
    // full height of the rectangle.
    const int returned = DrawTextW(dc(), text.c_str(), -1, &r, c.format);
    const RECT ink = m_canvas.InkBox(kWhite);
    EXPECT_EQ(ink.left, c.left);
    EXPECT_EQ(ink.top, c.top);
    EXPECT_EQ(ink.right - ink.left, w);
    EXPECT_EQ(ink.bottom - ink.top, h);
    // The height, or with vertical alignment the bottom of the text from the top.
    EXPECT_EQ(returned, (c.format & (DT_VCENTER | DT_BOTTOM)) ? c.top + h - 10 : h);
  }
}

TEST_F(GdiDrawTextTest, ClippingToTheRectangle)
{
  SetBkMode(dc(), OPAQUE);
  SetBkColor(dc(), RGB(0, 0, 0));
  // Smaller than the text in both directions, so both edges have to cut.
  RECT r{0, 0, 20, 8};
  DrawTextW(dc(), L"Clipped away", -1, &r, DT_SINGLELINE);
  RECT ink = m_canvas.InkBox(kWhite);
  EXPECT_EQ(ink.right, 20);
  EXPECT_EQ(ink.bottom, 8);
  m_canvas.Clear(kWhite);
  DrawTextW(dc(), L"Clipped away", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  ink = m_canvas.InkBox(kWhite);
  EXPECT_EQ(ink.right, Width(L"Clipped away"));
  EXPECT_EQ(ink.bottom, LineHeight());
}

TEST_F(GdiDrawTextTest, EditControlsShowNoPartialLine)
{
  SetBkMode(dc(), OPAQUE);
  SetBkColor(dc(), RGB(0, 0, 0));
  // Room for two and a half lines: with a line height of 13 that is 26 + 6 = 32.
  RECT r{0, 0, 200, LineHeight() * 2 + LineHeight() / 2};
  DrawTextW(dc(), L"one\ntwo\nthree\nfour", -1, &r, DT_EDITCONTROL);
  EXPECT_EQ(m_canvas.InkBox(kWhite).bottom, 2 * LineHeight());
  m_canvas.Clear(kWhite);
  DrawTextW(dc(), L"one\ntwo\nthree\nfour", -1, &r, 0);
  // Without DT_EDITCONTROL the third line is drawn and cut at the rectangle's edge.
  EXPECT_EQ(m_canvas.InkBox(kWhite).bottom, r.bottom);
}

TEST_F(GdiDrawTextTest, DrawTextExReportsWhatItDrew)
{
  wchar_t text[] = L"\tIndented text";
  // After the size come a tab length of 2, a left margin of 5 and a right margin of 3. The margins
  // are expected in the width as they stand, while the tab is multiplied by the average character
  // width.
  DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 2, 5, 3, 0};
  RECT r{0, 0, 0, 0};
  EXPECT_EQ(DrawTextExW(dc(), text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS, &params),
            LineHeight());
  // The tab counts as a character, so the length is 14.
  EXPECT_EQ(params.uiLengthDrawn, std::wcslen(text));
  EXPECT_EQ(r.right, 5 + 2 * m_tm.tmAveCharWidth + Width(L"Indented text") + 3);
  DRAWTEXTPARAMS bad{0, 0, 0, 0, 0};
  // A structure whose cbSize is zero is refused, and the result is 0.
  EXPECT_EQ(DrawTextExW(dc(), text, -1, &r, DT_SINGLELINE, &bad), 0);
}

TEST_F(GdiDrawTextTest, EmptyAndBadArguments)
{
  RECT r{0, 0, 100, 100};
  // Empty text still measures one line high, while the right edge shrinks from 100 to 0.
  EXPECT_EQ(DrawTextW(dc(), L"", -1, &r, DT_CALCRECT), LineHeight());
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(DrawTextW(dc(), L"x", 1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextW(nullptr, L"x", 1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(dc(), nullptr, 3, &r, 0), 0);
}

} // namespace
