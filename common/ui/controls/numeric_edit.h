// Integer edits over the toolkit's edit: decimal with a range and two formats, hexadecimal,
// base 2, and decimal with an up-down beside it. The value always lives in the text; every
// read parses the whole text strictly, so malformed or overflowing input is refused, never
// read as some part of itself.
#pragma once

#include "ui/controls/edit.h"

#include <climits>
#include <commctrl.h>

namespace aur {

// Results of the edits' Parse: one field converted, nothing usable, or a number outside the
// 32-bit range.
inline constexpr int kParseOk = 1;
inline constexpr int kParseFailed = 0;
inline constexpr int kParseOverflow = -1;

// Decimal, else hexadecimal (an optional 0x prefix), over the whole text and within the 32-bit
// range; value holds what the last pass read.
bool ParseInteger(const tstring &text, int &value);
bool ParseInteger(const wchar_t *text, int &value);

// The whole text as a number in the base (2, 8, 10 or 16) with an optional sign; 16 also
// takes a 0x prefix. Answers kParseOk, kParseFailed or kParseOverflow.
int ParseWholeInteger(const tstring &text, int base, int &value);

} // namespace aur

class CAurIntEdit : public CAurEdit
{
public:
  CAurIntEdit();
  ~CAurIntEdit() override;

  bool ValidateValue(aur::tstring &message) override;
  bool IsValidChar(wchar_t &ch, aur::tstring &message) override;

  virtual int GetValue();
  virtual void SetValue(int value);
  virtual void GetRange(int &minimum, int &maximum);
  virtual void SetRange(int minimum, int maximum);
  virtual int GetMinimum() { return m_minimum; }
  virtual int GetMaximum() { return m_maximum; }
  virtual void SetParseFormat(const aur::tstring &format) { m_parseFormat = format; }
  virtual void SetDisplayFormat(const aur::tstring &format);
  // kParseOk when the whole text is one number, kParseOverflow when that number does not fit
  // 32 bits, kParseFailed otherwise.
  virtual int Parse(const aur::tstring &text, int &value);

  const aur::tstring &GetParseFormat() const { return m_parseFormat; }
  const aur::tstring &GetDisplayFormat() const { return m_displayFormat; }
  void Reformat();

protected:
  void SelectAll();
  aur::tstring FormatValue(int value) const;

  aur::tstring m_parseFormat{L"%d"};
  aur::tstring m_displayFormat{L"{}"};
  int32_t m_minimum = INT_MIN;
  int32_t m_maximum = INT_MAX;
};

// Shows "0x00FF" by default and reads texts with or without the 0x prefix, so its own text
// always reads back as the value it was given. Values are shown as their 32-bit pattern.
class CAurHexEdit : public CAurIntEdit
{
public:
  CAurHexEdit();
  ~CAurHexEdit() override;

  bool IsValidChar(wchar_t &ch, aur::tstring &message) override;
  bool ValidateText(const aur::tstring &text, aur::tstring &message) override;
  int Parse(const aur::tstring &text, int &value) override;
  void SetValue(int value) override;

  BEGIN_MSG_MAP(CAurHexEdit)
  MESSAGE_HANDLER(WM_CHAR, OnHexChar)
  CHAIN_MSG_MAP(CAurEdit)
  END_MSG_MAP()

private:
  // The x of a 0x prefix, typed right after a leading 0.
  LRESULT OnHexChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
};

class CAurBinaryEdit : public CAurIntEdit
{
public:
  ~CAurBinaryEdit() override;

  bool IsValidChar(wchar_t &ch, aur::tstring &message) override;
  void SetValue(int value) override;
  int Parse(const aur::tstring &text, int &value) override;
};

// The spin edit's step record: handlers read the proposed step and may set handled to refuse it.
struct CUpDownArgs : CWin32Args
{
  CUpDownArgs(IAurWindow *sender, const NMUPDOWN *step) : CWin32Args(sender), upDown(step)
  {
    handled = false;
  }
  const NMUPDOWN *upDown;
};

class CAurIntSpinEdit : public CAurIntEdit
{
public:
  CAurIntSpinEdit();
  ~CAurIntSpinEdit() override;

  void DestroyWindow() override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void OnCreated() override;
  void SetReadOnly(bool on) override;
  void SetValue(int value) override;
  void SetRange(int minimum, int maximum) override;
  void Measure() override;
  void Arrange(const RECT &rect, int flags) override;

  virtual void SetStep(int step);
  int GetStep() const { return m_step; }
  HWND GetUpDown() const { return m_upDown; }

  // Raised before the up-down moves; a handler that sets handled keeps the value.
  aur::CEvent<CUpDownArgs> DeltaPos;

  BEGIN_MSG_MAP(CAurIntSpinEdit)
  CHAIN_MSG_MAP(CAurEdit)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(OCM_NOTIFY, OnUpDownNotify)
  END_MSG_MAP()

private:
  void UpdateSpinState();
  void ApplyStep();
  LRESULT OnUpDownNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);

  int32_t m_step = 1;
  HWND m_upDown = nullptr;
  ATL::CContainedWindow m_upDownWindow;
};
