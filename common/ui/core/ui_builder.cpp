#include "ui/core/ui_builder.h"

#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "ui/core/ui_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_set>
#include <windows.h>

namespace {

constexpr int kKeyLinkColumns = 65;
constexpr int kKeyLinkRows = 66;
// Far deeper than any window tree needs; below it measuring, laying out and freeing the tree
// (all recursive) stay well inside the stack.
constexpr size_t kMaxNesting = 64;
const wchar_t kUiFileType[] = L"UIFILE";

} // namespace

CCHARResource::CCHARResource(int id) : m_module(aur::GetResourceInstance()), m_kind(0), m_id(id) {}

CCHARResource::CCHARResource(const wchar_t *name)
    : m_module(aur::GetResourceInstance()), m_kind(1), m_id(-1), m_name(name ? name : L"")
{
}

CCHARResource::~CCHARResource()
{
  delete[] m_data;
}

bool CCHARResource::LoadFrom(HMODULE module)
{
  const wchar_t *name = m_kind == 0 ? MAKEINTRESOURCEW(m_id) : m_name.c_str();
  HRSRC found = ::FindResourceW(module, name, kUiFileType);
  if (!found)
    return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  const void *bytes = loaded ? ::LockResource(loaded) : nullptr;
  const DWORD size = ::SizeofResource(module, found);
  if (!bytes && size != 0)
    return false;
  m_data = new char[size + 1];
  if (size)
    std::memcpy(m_data, bytes, size);
  m_data[size] = 0;
  m_size = size;
  return true;
}

const char *CCHARResource::GetData()
{
  if (m_data)
    return m_data;
  HMODULE language = aur::GetLanguageModule();
  if (!(language && LoadFrom(language)) && !LoadFrom(m_module)) {
    m_data = new char[1]{0};
    m_size = 0;
  }
  return m_data;
}

CUIBuilder::CUIBuilder(CAurWindow *root, IAurUserCtrlFactory *userFactory)
    : m_root(root), m_factory(GetCtrlFactory()), m_userFactory(userFactory)
{
}

CUIBuilder::~CUIBuilder()
{
  if (m_userFactory)
    m_userFactory->Release();
}

CAurWindow *CUIBuilder::FindByName(const std::string &name) const
{
  auto it = m_names.find(name);
  return it == m_names.end() ? nullptr : it->second;
}

void CUIBuilder::ResolveLinks()
{
  for (const auto &[name, control] : m_names) {
    if (!control)
      continue;
    for (int key : {kKeyLinkColumns, kKeyLinkRows}) {
      aur::cstring other;
      if (!control->GetStringProperty(key, other) || other.empty() || name == other.c_str())
        continue;
      if (CAurWindow *master = FindByName(other.c_str())) {
        if (key == kKeyLinkColumns)
          master->LinkColumns(control);
        else
          master->LinkRows(control);
      }
    }
  }
}

namespace {

// True when window is top or lies below it.
bool IsInSubtree(const IAurWindow *top, IAurWindow *window)
{
  for (IAurWindow *w = window; w; w = w->GetParent())
    if (w == top)
      return true;
  return false;
}

} // namespace

void CUIBuilder::BuildFrom(const void *data, size_t size)
{
  m_problem.clear();
  auto fault = [this](const std::string &problem) {
    if (m_problem.empty())
      m_problem = problem;
  };
  m_names.emplace("__Root", m_root);
  // A null entry stands for a skipped element: its children are skipped too.
  std::vector<CAurWindow *> parents{m_root};
  std::vector<CAurWindow *> created;
  CAurWindow *current = m_root;
  aur::CUiFileReader reader(data, size);
  aur::UiRecord record;
  while (reader.Next(record)) {
    switch (record.kind) {
    case aur::UiRecordKind::Element: {
      current = nullptr;
      if (!parents.back())
        break;
      const std::string className(record.className);
      current = m_factory->CreateControl(className);
      if (!current && m_userFactory)
        current = m_userFactory->CreateControl(className);
      if (current) {
        created.push_back(current);
        m_names.emplace(std::string(record.name), current);
      } else {
        fault("its control class \"" + className + "\" is unknown");
      }
      break;
    }
    case aur::UiRecordKind::IntProperty:
      if (current)
        current->SetIntProperty(record.key, record.value);
      break;
    case aur::UiRecordKind::StringProperty:
      if (current)
        current->SetStringProperty(record.key, std::string(record.text).c_str());
      break;
    case aur::UiRecordKind::EndElement:
      // Adopted once at most: a repeated "]" would give the container the child twice. Never
      // by itself or one of its own children (an "o" after the element, then "]"): the tree
      // would close into a ring.
      if (current && current != m_root && parents.back() && !current->GetParent() &&
          !IsInSubtree(current, parents.back()))
        parents.back()->AddChild(current);
      break;
    case aur::UiRecordKind::Push:
      // Children nested deeper than the limit are skipped, as those of an unknown class are.
      parents.push_back(parents.size() <= kMaxNesting ? current : nullptr);
      break;
    case aur::UiRecordKind::Pop:
      if (parents.size() > 1)
        parents.pop_back();
      else
        fault("it closes more containers than it opens");
      break;
    case aur::UiRecordKind::End:
      break;
    }
  }
  if (reader.IsTruncated())
    fault("it ends inside a record");
  else if (!reader.IsTerminated())
    fault("it has no end record");
  else if (parents.size() > 1)
    fault("it leaves a container open");
  // Controls nobody adopted (no "]", or a parent that is no container) are deleted with the
  // children they adopted, and their names go.
  std::vector<CAurWindow *> orphans;
  std::copy_if(created.begin(), created.end(), std::back_inserter(orphans),
               [](CAurWindow *control) { return !control->GetParent(); });
  std::vector<IAurWindow *> gone(orphans.begin(), orphans.end());
  for (size_t i = 0; i < gone.size(); ++i) {
    for (int c = 0, n = gone[i]->GetChildCount(); c < n; ++c) {
      if (IAurWindow *child = gone[i]->GetChildAt(c))
        gone.push_back(child);
    }
  }
  // One pass over the names, however many controls go.
  const std::unordered_set<IAurWindow *> goneSet(gone.begin(), gone.end());
  for (auto it = m_names.begin(); it != m_names.end();)
    it = goneSet.count(it->second) ? m_names.erase(it) : std::next(it);
  for (CAurWindow *orphan : orphans)
    orphan->Destroy();
  ResolveLinks();
}

CDefaultUIBuilder::CDefaultUIBuilder(int id, CAurWindow *root, IAurUserCtrlFactory *userFactory)
    : CUIBuilder(root, userFactory), m_kind(0), m_id(id), m_name(nullptr)
{
  Build();
}

CDefaultUIBuilder::CDefaultUIBuilder(const wchar_t *name, CAurWindow *root, IAurUserCtrlFactory *userFactory)
    : CUIBuilder(root, userFactory), m_kind(1), m_id(-1), m_name(name)
{
  Build();
  m_name = nullptr;
}

void CDefaultUIBuilder::Build()
{
  m_file = m_kind == 0 ? L"#" + std::to_wstring(m_id) : std::wstring(m_name ? m_name : L"");
  std::unique_ptr<CCHARResource> resource =
      m_kind == 0 ? std::make_unique<CCHARResource>(m_id) : std::make_unique<CCHARResource>(m_name);
  const char *data = resource->GetData();
  BuildFrom(data, resource->GetSize());
  // A file that is not there builds nothing, as the caller may expect; one that is there must
  // build whole.
  if (resource->GetSize() != 0 && !m_problem.empty())
    ReportBrokenUI(m_file.c_str(), m_problem);
}

void ReportBrokenUI(const wchar_t *file, const std::string &problem)
{
  const std::wstring name = file ? file : L"";
  const std::wstring program = aur::GetModulePath().GetFileName();
  const std::wstring text = L"The window of " + program + L" cannot be built from its UI file \"" + name +
                            L"\": " + aur::Utf8ToWideString(problem) +
                            L".\n\nThe program may be damaged or come from another version. Please install "
                            L"it again.\n\nThe program will close.";
  std::fprintf(stderr, "%s: %s\n", aur::WideToUtf8String(program).c_str(),
               aur::WideToUtf8String(text.substr(0, text.find(L"\n"))).c_str());
  ::MessageBoxW(nullptr, text.c_str(), program.c_str(), MB_OK | MB_ICONERROR);
  ::ExitProcess(1);
}
