// A short message in a tinted box with rounded corners, with the window's icon beside the
// text; a panel, so it can hold controls too.
#pragma once

#include "ui/core/panel.h"

class CAurInfoPanel : public CAurPanel
{
public:
  static constexpr COLORREF kAutoBorder = 0xFFFFFFFF;

  CAurInfoPanel();
  ~CAurInfoPanel() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  void OnTextChanged() override;
  void OnIconChanged() override;
  BOOL EraseBackground(HDC dc) override;

  virtual void SetBorderColor(COLORREF colour) { m_borderColour = colour; }
  virtual void SetBoxInset(int inset) { m_boxInset = inset; }
  virtual void SetTextColor(COLORREF colour) { m_textColour = colour; }
  COLORREF GetBorderColor() const { return m_borderColour; }
  int GetBoxInset() const { return m_boxInset; }
  COLORREF GetTextColor() const { return m_textColour; }
  // White on dark backgrounds, black on light ones.
  COLORREF GetAutoTextColor();

private:
  COLORREF m_borderColour = kAutoBorder;
  int32_t m_boxInset = 0;
  COLORREF m_textColour = kDefaultColour;
};
