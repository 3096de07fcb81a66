/*
 * Keeps one font resource per name in a map and tells subscribers when one is set. The setters
 * share one path: a null name becomes the empty one, the old entry is erased, a new one is filled
 * in, and RaiseChanged notifies. GetFont reads the same map.
 */
#include "ui/core/font_manager.h"

#include "framework/notifier.h"
#include "framework/resource_wrappers.h"

#include <string>
#include <unordered_map>

struct CAurFontMgr::Impl
{
  // Names compare byte for byte, with case.
  std::unordered_map<std::string, CFontResource> fonts;
  INotifier *notifier = nullptr;
};

CAurFontMgr::CAurFontMgr() : m_impl(std::make_unique<Impl>()) {}

CAurFontMgr::~CAurFontMgr()
{
  CNotifier::Destroy(m_impl->notifier);
  m_impl->notifier = nullptr;
}

INotifier *CAurFontMgr::GetNotifier()
{
  if (!m_impl->notifier)
    m_impl->notifier = CNotifier::Create();
  return m_impl->notifier;
}

void CAurFontMgr::RaiseChanged()
{
  if (m_impl->notifier)
    m_impl->notifier->Notify(this, kFontsChanged);
}

void CAurFontMgr::BeginUpdate()
{
  if (m_impl->notifier)
    m_impl->notifier->SetEnabled(false);
}

void CAurFontMgr::EndUpdate()
{
  if (!m_impl->notifier)
    return;
  // Enabling comes first, or the closing notice would itself be held back. It goes out even when
  // no font changed in between.
  m_impl->notifier->SetEnabled(true);
  m_impl->notifier->Notify(this, kFontsChanged);
}

void CAurFontMgr::SetFontFromHandle(const char *name, HFONT font)
{
  const std::string key = name ? name : "";
  // Erasing first lets the new description start from a default resource, with nothing left of the
  // earlier one.
  m_impl->fonts.erase(key);
  m_impl->fonts[key].SetFromHandle(font);
  RaiseChanged();
}

void CAurFontMgr::SetFontFace(const char *name, int32_t points, const wchar_t *faceName)
{
  const std::string key = name ? name : "";
  m_impl->fonts.erase(key);
  CFontResource &font = m_impl->fonts[key];
  font.SetPointSize(points);
  font.SetFaceName(faceName);
  RaiseChanged();
}

void CAurFontMgr::SetLogFont(const char *name, const LOGFONTW *logFont)
{
  const std::string key = name ? name : "";
  m_impl->fonts.erase(key);
  // A null description leaves the name without an entry.
  if (logFont)
    m_impl->fonts[key].SetLogFont(*logFont);
  RaiseChanged();
}

bool CAurFontMgr::RemoveFont(const char *name)
{
  return m_impl->fonts.erase(name ? name : "") != 0;
}

HFONT CAurFontMgr::GetFont(const char *name)
{
  // An unknown name gets a default entry here, so a mere read can grow the map.
  return m_impl->fonts[name ? name : ""].GetHandle();
}

void CAurFontMgr::Destroy()
{
  delete this;
}
