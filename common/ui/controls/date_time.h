// The date and time picker in the toolkit's layouts, with a display mode: long date, short
// date, time, or time with seconds in 24-hour form.
#pragma once

#include "framework/tstring.h"
#include "ui/core/window_impl.h"

#include <atlctrls_datetime.h>

class CAurDateTime : public CAurWindowImpl<CAurDateTime, WTL::CDateTimePickerCtrlT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurDateTime, WTL::CDateTimePickerCtrlT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurDateTime", DATETIMEPICK_CLASSW)

  CAurDateTime();
  ~CAurDateTime() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  HWND CreateNativeWindow(HWND parent) override;

  // 1 long date, 2 short date, 3 time, 4 time with seconds in 24-hour form. Takes effect when
  // the window is made.
  virtual void SetMode(int mode);
  // Short date reads back as 0.
  int GetMode() const;
  const aur::tstring &GetFormat() const { return m_format; }

  BEGIN_MSG_MAP(CAurDateTime)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  aur::tstring m_format;
};
