// The printer service: the application's printer choice (the DEVMODE and DEVNAMES of one
// printer), the print dialog shown with it, and page-geometry questions about that printer.
// The application context owns it. The default printer is looked up once, on first need.
#pragma once

#include <windows.h>

class IAurPrinter
{
public:
  // True when the user chose to print; *hdc (when given) then holds the printer DC, which the
  // caller deletes.
  virtual bool PrintDialog(HWND owner, HDC *hdc, DWORD flags) = 0;
  virtual HGLOBAL GetDevNames() = 0;
  virtual HGLOBAL GetDevMode() = 0;
  // DMORIENT_PORTRAIT (1) or DMORIENT_LANDSCAPE (2).
  virtual void SetOrientation(int orientation) = 0;
  virtual int GetOrientation() = 0;
  // A flag kept for the caller; the service never reads it.
  virtual void SetOption(bool option) = 0;
  virtual bool GetOption() = 0;
  // In device pixels, in the coordinates of the printable area; empty without a printer.
  virtual void GetPageRect(RECT *rect) = 0;
  virtual void GetPrintableRect(RECT *rect) = 0;
  // The page inset by 0.4 inch on every side, clipped to the printable area.
  virtual void GetMarginRect(RECT *rect) = 0;
  virtual void GetResolution(SIZE *size) = 0;
  // Deletes the service.
  virtual void Destroy() = 0;

protected:
  ~IAurPrinter() = default;
};

class CAurPrinter final : public IAurPrinter
{
public:
  CAurPrinter() = default;

  bool PrintDialog(HWND owner, HDC *hdc, DWORD flags) override;
  HGLOBAL GetDevNames() override;
  HGLOBAL GetDevMode() override;
  void SetOrientation(int orientation) override;
  int GetOrientation() override;
  void SetOption(bool option) override { m_option = option; }
  bool GetOption() override { return m_option; }
  void GetPageRect(RECT *rect) override;
  void GetPrintableRect(RECT *rect) override;
  void GetMarginRect(RECT *rect) override;
  void GetResolution(SIZE *size) override;
  void Destroy() override { delete this; }

private:
  ~CAurPrinter() = default;
  void LookUpDefault();
  // An information context of the held printer, or null.
  HDC CreateInfoContext();
  void WriteOrientation();
  void ReadOrientation();

  bool m_initialised{false};
  int m_orientation{2};
  bool m_option{true};
  HGLOBAL m_devMode{nullptr};
  HGLOBAL m_devNames{nullptr};
};
