// The HTML control's host side: images inlined into the document, HTML pasted at the
// selection, file drops, the external object page scripts reach, and copy and paste through
// the window system's clipboard.
#include "framework/base64.h"
#include "framework/path.h"
#include "framework/text.h"
#include "platform/com/unknown_impl.h"
#include "platform/display/selection_formats.h"
#include "ui/rich/html_control.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fmt/format.h>
#include <ole2.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace {

constexpr uint64_t kLargestImage = 0x7FFF;
constexpr DWORD kDropEffectCopy = 1;

// The page's message to the external object: {"name":"...","args":[...]}, each argument a
// string, number, boolean or null. Only that shape is read; anything else is no call.
struct ExternalArgument
{
  enum Kind
  {
    kNull,
    kString,
    kNumber,
    kBool,
  };
  Kind kind = kNull;
  std::string text;
  double number = 0;
  bool flag = false;
};

struct ExternalCall
{
  std::string name;
  std::vector<ExternalArgument> args;
};

bool ReadJsonString(const std::string &json, size_t &at, std::string &out)
{
  if (at >= json.size() || json[at] != '"')
    return false;
  ++at;
  out.clear();
  while (at < json.size() && json[at] != '"') {
    char c = json[at++];
    if (c == '\\' && at < json.size()) {
      const char e = json[at++];
      switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        if (at + 4 > json.size())
          return false;
        const unsigned code = static_cast<unsigned>(std::stoul(json.substr(at, 4), nullptr, 16));
        at += 4;
        std::wstring wide(1, static_cast<wchar_t>(code));
        out += aur::WideToUtf8String(wide);
        break;
      }
      default:
        out += e;
      }
    } else {
      out += c;
    }
  }
  if (at >= json.size())
    return false;
  ++at;
  return true;
}

bool ParseExternalCall(const std::string &json, ExternalCall &call)
{
  size_t at = 0;
  auto skip = [&] {
    while (at < json.size() && (json[at] == ' ' || json[at] == '\n' || json[at] == '\t'))
      ++at;
  };
  auto expect = [&](char c) {
    skip();
    if (at < json.size() && json[at] == c) {
      ++at;
      return true;
    }
    return false;
  };
  if (!expect('{'))
    return false;
  for (;;) {
    skip();
    std::string key;
    if (!ReadJsonString(json, at, key) || !expect(':'))
      return false;
    skip();
    if (key == "name") {
      if (!ReadJsonString(json, at, call.name))
        return false;
    } else if (key == "args") {
      if (!expect('['))
        return false;
      skip();
      if (at < json.size() && json[at] == ']') {
        ++at;
      } else {
        for (;;) {
          skip();
          ExternalArgument value;
          if (at < json.size() && json[at] == '"') {
            value.kind = ExternalArgument::kString;
            if (!ReadJsonString(json, at, value.text))
              return false;
          } else if (json.compare(at, 4, "true") == 0 || json.compare(at, 5, "false") == 0) {
            value.kind = ExternalArgument::kBool;
            value.flag = json[at] == 't';
            at += value.flag ? 4 : 5;
          } else if (json.compare(at, 4, "null") == 0) {
            at += 4;
          } else {
            const char *begin = json.c_str() + at;
            char *end = nullptr;
            value.kind = ExternalArgument::kNumber;
            value.number = std::strtod(begin, &end);
            if (end == begin)
              return false;
            at += static_cast<size_t>(end - begin);
          }
          call.args.push_back(std::move(value));
          if (expect(','))
            continue;
          if (expect(']'))
            break;
          return false;
        }
      }
    } else {
      return false;
    }
    if (expect(','))
      continue;
    return expect('}') && !call.name.empty();
  }
}

} // namespace

// --- Image files

bool CAurHTML::GetImageMimeType(const aur::tstring &path, aur::tstring &mime)
{
  aur::tstring extension = aur::CPath(path).GetExtension();
  const size_t first = extension.find_first_not_of(L'.');
  extension = first == aur::tstring::npos ? aur::tstring() : extension.substr(first);
  while (!extension.empty() && extension.back() == L'.')
    extension.pop_back();
  if (!aur::CPath(path).Exists())
    return false;
  mime = L"image/";
  if (extension == L"png" || extension == L"gif" || extension == L"jpeg")
    mime += extension;
  else if (extension == L"jpg")
    mime += L"jpeg";
  else
    return false;
  return GetFileSize(path) <= kLargestImage;
}

uint64_t CAurHTML::GetFileSize(const aur::tstring &path)
{
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::path(aur::WideToUtf8String(path)), error);
  // A file that cannot be found counts as larger than any image taken.
  return error ? UINT64_MAX : static_cast<uint64_t>(size);
}

bool CAurHTML::AppendImageTag(const std::vector<uint8_t> &bytes, const aur::tstring &mime, aur::tstring &html)
{
  aur::cstring encoded;
  if (!aur::Base64Encode(bytes, encoded, false))
    return false;
  html += L"<img src=\"data:";
  html += mime;
  html += L";base64,";
  html += aur::tstring(encoded.begin(), encoded.end());
  html += L"\"></img>";
  return true;
}

bool CAurHTML::MakeImageTag(const aur::tstring &path, aur::tstring &html)
{
  aur::tstring mime;
  if (!GetImageMimeType(path, mime))
    return false;
  std::vector<uint8_t> bytes;
  // An empty file reads as nothing, which is still an image of no bytes.
  if (!aur::ReadFileBytes(bytes, path, kLargestImage + 1, FILE_SHARE_READ | FILE_SHARE_WRITE) &&
      GetFileSize(path) != 0)
    return false;
  return AppendImageTag(bytes, mime, html);
}

void CAurHTML::InsertImageFile(const aur::tstring &path)
{
  aur::tstring html;
  if (MakeImageTag(path, html))
    PasteHtml(html, false);
}

void CAurHTML::PasteHtml(const aur::tstring &html, bool clearSelection)
{
  if (!m_designMode || !m_view)
    return;
  const std::string text = aur::WideToUtf8String(html);
  // insertHTML replaces the selection or inserts at the caret, as one step of the undo list.
  m_view->RunScript(std::string("(function(){") + (clearSelection ? "document.execCommand('delete');" : "") +
                    "document.execCommand('insertHTML',false," + aur::html::JsStringLiteral(text) +
                    ");return true;})()");
}

// --- File drops

HRESULT CAurHTML::DragEnter(const std::vector<aur::tstring> &files, DWORD keys, POINT point, DWORD *effect)
{
  if (m_designMode && !files.empty()) {
    if (effect)
      *effect = kDropEffectCopy;
    return S_OK;
  }
  return m_dropTarget ? m_dropTarget->DragEnter(files, keys, point, effect) : S_OK;
}

HRESULT CAurHTML::DragOver(DWORD keys, POINT point, DWORD *effect)
{
  return m_dropTarget ? m_dropTarget->DragOver(keys, point, effect) : S_OK;
}

HRESULT CAurHTML::DragLeave()
{
  return m_dropTarget ? m_dropTarget->DragLeave() : S_OK;
}

HRESULT CAurHTML::Drop(const std::vector<aur::tstring> &files, DWORD keys, POINT point, DWORD *effect)
{
  if (m_designMode && !files.empty()) {
    for (const aur::tstring &file : files) {
      aur::CPath path(file);
      if (!::PathIsRelativeW(path.c_str()))
        path.Canonicalize();
      InsertImageFile(path.GetText());
    }
    return S_OK;
  }
  return m_dropTarget ? m_dropTarget->Drop(files, keys, point, effect) : S_OK;
}

bool CAurHTML::GetDroppedFiles(IDataObject *data, std::vector<aur::tstring> &files)
{
  files.clear();
  IEnumFORMATETC *formats = nullptr;
  if (!data || data->EnumFormatEtc(DATADIR_GET, &formats) != S_OK || !formats)
    return false;
  FORMATETC format{};
  while (formats->Next(1, &format, nullptr) == S_OK) {
    if (format.cfFormat != CF_HDROP)
      continue;
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK)
      continue;
    auto drop = static_cast<HDROP>(medium.hGlobal);
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
      std::wstring name(length + 1, L'\0');
      ::DragQueryFileW(drop, i, name.data(), length + 1);
      name.resize(wcsnlen(name.c_str(), length));
      aur::CPath path(name);
      if (!::PathIsRelativeW(path.c_str()))
        path.Canonicalize();
      files.push_back(path.GetText());
    }
    ::ReleaseStgMedium(&medium);
  }
  formats->Release();
  return !files.empty();
}

// The control's drop target: files are read from the drag only in design mode, then the drag
// goes the way of the control's file drags.
class CAurHTML::CDropFace final : public aur::com::CUnknownImpl<CAurHTML::CDropFace, IDropTarget>
{
public:
  explicit CDropFace(CAurHTML *owner) : m_owner(owner) {}
  void Orphan() { m_owner = nullptr; }

  STDMETHODIMP DragEnter(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override
  {
    return m_owner ? m_owner->DragEnter(FilesOf(data), keys, POINT{pt.x, pt.y}, effect) : S_OK;
  }
  STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD *effect) override
  {
    return m_owner ? m_owner->DragOver(keys, POINT{pt.x, pt.y}, effect) : S_OK;
  }
  STDMETHODIMP DragLeave() override { return m_owner ? m_owner->DragLeave() : S_OK; }
  STDMETHODIMP Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override
  {
    return m_owner ? m_owner->Drop(FilesOf(data), keys, POINT{pt.x, pt.y}, effect) : S_OK;
  }

private:
  // The drag's files, read only in design mode: elsewhere the data are not looked at.
  std::vector<aur::tstring> FilesOf(IDataObject *data) const
  {
    std::vector<aur::tstring> files;
    if (m_owner->IsDesignMode())
      GetDroppedFiles(data, files);
    return files;
  }

  CAurHTML *m_owner;
};

CAurHTML::CDropFace *CAurHTML::CreateDropFace()
{
  return new CDropFace(this);
}

void CAurHTML::ReleaseDropFace(CDropFace *face)
{
  if (!face)
    return;
  face->Orphan();
  face->Release();
}

void CAurHTML::RegisterDropFace(HWND window)
{
  if (m_dropFace)
    ::RegisterDragDrop(window, m_dropFace);
}

LRESULT CAurHTML::OnFileDragMessage(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  auto *drag = reinterpret_cast<CFileDrag *>(lParam);
  if (!drag)
    return 0;
  switch (drag->stage) {
  case CFileDrag::kEnter:
    drag->result = DragEnter(drag->files, drag->keys, drag->point, &drag->effect);
    break;
  case CFileDrag::kOver:
    drag->result = DragOver(drag->keys, drag->point, &drag->effect);
    break;
  case CFileDrag::kLeave:
    drag->result = DragLeave();
    break;
  case CFileDrag::kDrop:
    drag->result = Drop(drag->files, drag->keys, drag->point, &drag->effect);
    break;
  }
  return 1;
}

// --- The external object

namespace {

VARIANT ArgumentVariant(const ExternalArgument &argument)
{
  VARIANT v;
  ::VariantInit(&v);
  switch (argument.kind) {
  case ExternalArgument::kString:
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocString(aur::Utf8ToWide(argument.text).c_str());
    break;
  case ExternalArgument::kNumber:
    // Whole numbers in range go as 32-bit integers, as script engines pass them.
    if (argument.number == static_cast<double>(static_cast<int32_t>(argument.number))) {
      v.vt = VT_I4;
      v.lVal = static_cast<int32_t>(argument.number);
    } else {
      v.vt = VT_R8;
      v.dblVal = argument.number;
    }
    break;
  case ExternalArgument::kBool:
    v.vt = VT_BOOL;
    v.boolVal = argument.flag ? VARIANT_TRUE : VARIANT_FALSE;
    break;
  case ExternalArgument::kNull:
    break;
  }
  return v;
}

// The result for the page as JSON: strings, numbers and booleans as they are, no value as
// undefined (not JSON, taken as such by the engine), null as null, any other type as its text.
std::string ResultJson(VARIANT &result)
{
  switch (result.vt) {
  case VT_EMPTY:
    return "undefined";
  case VT_NULL:
    return "null";
  case VT_BOOL:
    return result.boolVal ? "true" : "false";
  case VT_I1:
  case VT_I2:
  case VT_I4:
  case VT_INT:
  case VT_UI1:
  case VT_UI2:
  case VT_UI4:
  case VT_UINT:
  case VT_R4:
  case VT_R8: {
    VARIANT number;
    ::VariantInit(&number);
    if (FAILED(::VariantChangeType(&number, &result, 0, VT_R8)))
      return "null";
    if (!std::isfinite(number.dblVal))
      return "null";
    return fmt::format("{}", number.dblVal);
  }
  default: {
    VARIANT text;
    ::VariantInit(&text);
    if (result.vt != VT_BSTR && FAILED(::VariantChangeType(&text, &result, 0, VT_BSTR)))
      return "null";
    const BSTR value = result.vt == VT_BSTR ? result.bstrVal : text.bstrVal;
    const std::string json = aur::html::JsStringLiteral(value ? aur::WideToUtf8String(value) : std::string());
    ::VariantClear(&text);
    return json;
  }
  }
}

} // namespace

void CAurHTML::DispatchExternal(uint64_t call, const std::string &json)
{
  auto reply = [&](bool succeeded, const std::string &answer) {
    if (m_view)
      m_view->ReplyExternal(call, succeeded, answer);
  };
  if (!m_external) {
    reply(false, "window.external is not available");
    return;
  }
  ExternalCall parsed;
  if (!ParseExternalCall(json, parsed)) {
    reply(false, "window.external was called with arguments it cannot take");
    return;
  }
  const aur::tstring wideName = aur::Utf8ToWide(parsed.name);
  LPOLESTR names[] = {const_cast<LPOLESTR>(wideName.c_str())};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(m_external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
    reply(false, "window.external has no member \"" + parsed.name + "\"");
    return;
  }
  // Arguments go in reverse order, as dispatch calls take them.
  std::vector<VARIANT> args(parsed.args.size());
  for (size_t i = 0; i < parsed.args.size(); ++i)
    args[parsed.args.size() - 1 - i] = ArgumentVariant(parsed.args[i]);
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  ::VariantInit(&result);
  EXCEPINFO exception{};
  UINT badArgument = 0;
  // The object may be released by what it runs: it is held for the call.
  IDispatch *external = m_external;
  external->AddRef();
  const HRESULT hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                      &exception, &badArgument);
  external->Release();
  for (VARIANT &v : args)
    ::VariantClear(&v);
  if (SUCCEEDED(hr)) {
    reply(true, ResultJson(result));
  } else {
    std::string message =
        fmt::format("window.external.{} failed (0x{:08X})", parsed.name, static_cast<uint32_t>(hr));
    if (hr == DISP_E_EXCEPTION && exception.bstrDescription)
      message += ": " + aur::WideToUtf8String(exception.bstrDescription);
    reply(false, message);
  }
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  ::VariantClear(&result);
}

// --- The clipboard
//
// The engine's own copy and paste would make its toolkit a second owner of the desktop's
// clipboard beside the window system's, the two taking the selection from each other. So the
// selection is read and written by script and only the window system's clipboard is used.

namespace {

// The selected text, from a text field when one has the focus; first a '1' when the
// selection may be deleted (a cut), else a '0'.
constexpr const char *kSelectedText =
    "(function(){var a=document.activeElement;"
    "if(a&&(a.tagName=='TEXTAREA'||a.tagName=='INPUT')&&typeof a.selectionStart=='number'){"
    "return (a.readOnly||a.disabled?'0':'1')+a.value.substring(a.selectionStart,a.selectionEnd);}"
    "var s=getSelection();if(!s.rangeCount||s.isCollapsed)return '0';"
    "var n=s.anchorNode;if(n&&n.nodeType!=1)n=n.parentElement;"
    "return (document.designMode=='on'||(n&&n.isContentEditable)?'1':'0')+s.toString();})()";

// The selection's markup outside text fields; empty when there is none.
constexpr const char *kSelectedHtml =
    "(function(){var a=document.activeElement;"
    "if(a&&(a.tagName=='TEXTAREA'||a.tagName=='INPUT'))return '';"
    "var s=getSelection();if(!s.rangeCount||s.isCollapsed)return '';var d=document.createElement('div');"
    "for(var i=0;i<s.rangeCount;i++)d.appendChild(s.getRangeAt(i).cloneContents());return d.innerHTML;})()";

HGLOBAL BlockOf(const void *bytes, size_t size)
{
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block)
    return nullptr;
  if (void *to = ::GlobalLock(block)) {
    std::memcpy(to, bytes, size);
    ::GlobalUnlock(block);
    return block;
  }
  ::GlobalFree(block);
  return nullptr;
}

// Puts the block on the open clipboard, which then owns it.
void Offer(UINT format, HGLOBAL block)
{
  if (block && !::SetClipboardData(format, block))
    ::GlobalFree(block);
}

} // namespace

void CAurHTML::CopySelection(bool cut)
{
  if (!m_view)
    return;
  const std::optional<std::string> answer = Script(kSelectedText);
  if (!answer || answer->size() < 2)
    return;
  const bool deletable = (*answer)[0] == '1';
  if (cut && !deletable)
    return;
  const std::optional<std::string> html = Script(kSelectedHtml);
  const aur::tstring text = aur::Utf8ToWide(answer->substr(1));
  if (!::OpenClipboard(m_hWnd))
    return;
  ::EmptyClipboard();
  Offer(CF_UNICODETEXT, BlockOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
  if (html && !html->empty()) {
    const std::string block = aur::platform::display::HtmlToHtmlFormat(*html);
    Offer(::RegisterClipboardFormatW(L"HTML Format"), BlockOf(block.c_str(), block.size() + 1));
  }
  ::CloseClipboard();
  if (cut)
    m_view->RunScript("document.execCommand('delete')");
}

void CAurHTML::PasteClipboard()
{
  if (!m_view || !::OpenClipboard(m_hWnd))
    return;
  std::string text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *chars = static_cast<const wchar_t *>(::GlobalLock(data))) {
      text = aur::WideToUtf8String(std::wstring(chars, wcsnlen(chars, ::GlobalSize(data) / sizeof(wchar_t))));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  // insertText replaces the selection as one step of the undo list, and only where editing is
  // allowed.
  if (!text.empty())
    m_view->RunScript("document.execCommand('insertText',false," + aur::html::JsStringLiteral(text) + ")");
}
