// The context menu of a shell item. No shell extensions exist here, so an item offers what the
// layer itself can do: open it with the desktop's opener and, when the host renames in place
// (CMF_CANRENAME) and the entry can be renamed, the "rename" verb, which the host carries out.
#include "platform/kernel/utf.h"
#include "shell_ids.h"

#include <atlcom.h>
#include <cstring>
#include <shellapi.h>
#include <string>

namespace aur::shell {

namespace {

struct MenuCommand
{
  const char *verb;
  const wchar_t *text;
};

constexpr MenuCommand kOpen{"open", L"&Open"};
constexpr MenuCommand kRename{"rename", L"Rena&me"};

class CItemMenu : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IContextMenu2
{
public:
  BEGIN_COM_MAP(CItemMenu)
  COM_INTERFACE_ENTRY(IContextMenu2)
  COM_INTERFACE_ENTRY(IContextMenu)
  END_COM_MAP()

  virtual ~CItemMenu() = default;

  std::string m_path;
  bool m_canRename = false;

  STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override
  {
    m_commands.clear();
    if (!(flags & CMF_DEFAULTONLY))
      m_commands.push_back(&kOpen);
    if (m_canRename && (flags & CMF_CANRENAME) && !(flags & (CMF_DEFAULTONLY | CMF_VERBSONLY)))
      m_commands.push_back(&kRename);
    if (m_commands.size() > 0 && (last < first || last - first + 1 < m_commands.size()))
      m_commands.clear();
    UINT offset = 0;
    for (const MenuCommand *command : m_commands) {
      if (!::InsertMenuW(menu, index + offset, MF_BYPOSITION | MF_STRING, first + offset, command->text)) {
        m_commands.resize(offset);
        break;
      }
      ++offset;
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(m_commands.size()));
  }

  STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO *info) override
  {
    if (!info || info->cbSize < sizeof(DWORD) * 3 + sizeof(HWND))
      return E_INVALIDARG;
    const MenuCommand *command = Find(info->lpVerb);
    if (!command)
      return E_INVALIDARG;
    if (command == &kOpen) {
      const std::wstring path = aur::platform::Utf8ToUtf16(m_path);
      const auto answer = reinterpret_cast<INT_PTR>(
          ::ShellExecuteW(info->hwnd, L"open", path.c_str(), nullptr, nullptr, info->nShow));
      return answer > 32 ? S_OK : E_FAIL;
    }
    // Renaming happens in place in the host's view, which takes the verb itself.
    return E_NOTIMPL;
  }

  STDMETHODIMP GetCommandString(UINT_PTR idCmd, UINT type, UINT *, LPSTR name, UINT cchMax) override
  {
    if (idCmd >= m_commands.size())
      return E_INVALIDARG;
    if (!name || cchMax == 0)
      return E_POINTER;
    const char *verb = m_commands[idCmd]->verb;
    const size_t length = std::strlen(verb);
    if (type == GCS_VERBA) {
      if (length >= cchMax)
        return E_INVALIDARG;
      std::memcpy(name, verb, length + 1);
      return S_OK;
    }
    if (type == GCS_VERBW) {
      if (length >= cchMax)
        return E_INVALIDARG;
      auto *wide = reinterpret_cast<LPWSTR>(name);
      for (size_t i = 0; i <= length; ++i)
        wide[i] = static_cast<WCHAR>(verb[i]);
      return S_OK;
    }
    return E_INVALIDARG;
  }

  STDMETHODIMP HandleMenuMsg(UINT, WPARAM, LPARAM) override { return S_OK; }

private:
  // A command offset in the low word, or a verb.
  const MenuCommand *Find(LPCSTR verb) const
  {
    const auto value = reinterpret_cast<UINT_PTR>(verb);
    if (value <= 0xFFFF)
      return value < m_commands.size() ? m_commands[value] : nullptr;
    for (const MenuCommand *command : {&kOpen, &kRename})
      if (std::strcmp(verb, command->verb) == 0 && (command != &kRename || m_canRename))
        return command;
    return nullptr;
  }

  std::vector<const MenuCommand *> m_commands;
};

} // namespace

HRESULT CreateItemMenu(const std::string &path, bool canRename, REFIID riid, void **ppv)
{
  auto *menu = new ATL::CComObjectNoLock<CItemMenu>;
  menu->m_path = path;
  menu->m_canRename = canRename;
  menu->AddRef();
  const HRESULT hr = menu->QueryInterface(riid, ppv);
  menu->Release();
  return hr;
}

} // namespace aur::shell
