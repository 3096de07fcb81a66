// The application's named fonts. Each name holds a font description; GetFont hands out the
// shared handle of the font cache for it. Every change raises mask 0x100 on the subject face,
// except between BeginUpdate and EndUpdate, which raises it once at the end. Nothing is
// notified until somebody has subscribed (the notifier is made on first use). UI thread only.
#pragma once

#include "framework/font_mgr.h"
#include "framework/subject.h"

#include <memory>

class CAurFontMgr : public CSubject, public IFontMgr
{
public:
  static constexpr uint32_t kFontsChanged = 0x100;

  CAurFontMgr();
  CAurFontMgr(const CAurFontMgr &) = delete;
  CAurFontMgr &operator=(const CAurFontMgr &) = delete;
  virtual ~CAurFontMgr();

  // ISubject
  int32_t GetSubjectType() override { return 11; }
  INotifier *GetNotifier() override;

  // IFontMgr
  void BeginUpdate() override;
  void EndUpdate() override;
  void SetFontFromHandle(const char *name, HFONT font) override;
  void SetFontFace(const char *name, int32_t points, const wchar_t *faceName) override;
  void SetLogFont(const char *name, const LOGFONTW *logFont) override;
  bool RemoveFont(const char *name) override;
  HFONT GetFont(const char *name) override;
  ISubject *GetSubject() override { return this; }
  void Destroy() override;

private:
  void RaiseChanged();

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
