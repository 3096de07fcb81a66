/*
 * Resolves the Simple MAPI functions once, when the single instance is made, and sends messages
 * through them. Each Call wrapper answers MAPI_E_NOT_SUPPORTED when its function was not found, so
 * its callers handle one kind of result. SendMail describes the message in structures on its own
 * stack, lets the client show its compose window, and passes a failure to ReportError, which
 * writes it to the application's log.
 */
#include "framework/mapi_mail.h"

#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/msg_box.h"
#include "framework/text.h"

#include <fmt/format.h>
#include <memory>

namespace {

std::unique_ptr<CMapiMail> g_instance;

constexpr UINT kComposeFailedText = 84;
constexpr UINT kComposeFailedCaption = 85;

template <class Function> Function Entry(HMODULE library, const char *name)
{
  // A name the library does not export gives a null pointer, which the Call wrappers test for. The
  // step through void (*)() avoids the compiler's warning about casting between unrelated function
  // types.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Null for a code not listed here; ReportError then logs the number alone.
const char *TextOf(ULONG code)
{
  switch (code) {
  case MAPI_USER_ABORT:
    return "User Abort";
  case MAPI_E_FAILURE:
    return "General Failure";
  case MAPI_E_LOGIN_FAILURE:
    return "Login Failure";
  case MAPI_E_ACCESS_DENIED:
    return "Access Denied";
  case MAPI_E_NOT_SUPPORTED:
    return "Not Supported";
  default:
    return nullptr;
  }
}

} // namespace

CMapiMail *CMapiMail::Instance()
{
  if (!g_instance)
    g_instance.reset(new CMapiMail());
  return g_instance.get();
}

CMapiMail::CMapiMail()
{
  m_library = LoadLibraryW(L"MAPI32.dll");
  // Every function pointer stays null, so SendMail returns false and the wrappers report "not
  // supported".
  if (!m_library)
    return;
  m_logon = Entry<LPMAPILOGON>(m_library, "MAPILogon");
  m_logoff = Entry<LPMAPILOGOFF>(m_library, "MAPILogoff");
  m_sendMail = Entry<LPMAPISENDMAIL>(m_library, "MAPISendMail");
  m_resolveName = Entry<LPMAPIRESOLVENAME>(m_library, "MAPIResolveName");
  m_freeBuffer = Entry<LPMAPIFREEBUFFER>(m_library, "MAPIFreeBuffer");
}

CMapiMail::~CMapiMail()
{
  if (m_library)
    FreeLibrary(m_library);
}

bool CMapiMail::SendMail(HWND owner, const char *recipient, const char *subject, const char *body,
                         const char *attachment)
{
  // Returns before anything is logged or shown; the caller learns of it only from the result.
  if (!m_sendMail)
    return false;
  MapiMessage message{};
  message.lpszSubject = const_cast<LPSTR>(subject);
  message.lpszNoteText = const_cast<LPSTR>(body);
  // The recipient and file descriptors are declared outside their if blocks because message points
  // to them until the send call returns. Left out, they keep a count of 0 and a null pointer.
  MapiRecipDesc to{};
  if (recipient) {
    to.ulRecipClass = MAPI_TO;
    to.lpszName = const_cast<LPSTR>(recipient);
    message.nRecipCount = 1;
    message.lpRecips = &to;
  }
  MapiFileDesc file{};
  if (attachment) {
    // All ones means that the attachment has no set position in the body text; 0 would name its
    // first character.
    file.nPosition = 0xFFFFFFFF;
    file.lpszPathName = const_cast<LPSTR>(attachment);
    message.nFileCount = 1;
    message.lpFiles = &file;
  }
  // Session 0 means no earlier logon: MAPI may ask for one itself, and the user can edit the
  // message before sending it.
  const ULONG result =
      CallSendMail(0, reinterpret_cast<ULONG_PTR>(owner), &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  if (result == SUCCESS_SUCCESS)
    return true;
  // A cancelled message is logged too, as "MAPISendMail 0x00000001 - User Abort", but shows no
  // box.
  ReportError("MAPISendMail", result);
  if (result != MAPI_USER_ABORT)
    aur::MsgBoxIds(owner, kComposeFailedText, kComposeFailedCaption, MB_ICONERROR);
  return false;
}

ULONG CMapiMail::CallLogon(ULONG_PTR uiParam, LPSTR profile, LPSTR password, FLAGS flags, ULONG reserved,
                           LPLHANDLE session)
{
  return m_logon ? m_logon(uiParam, profile, password, flags, reserved, session) : MAPI_E_NOT_SUPPORTED;
}

ULONG CMapiMail::CallLogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved)
{
  return m_logoff ? m_logoff(session, uiParam, flags, reserved) : MAPI_E_NOT_SUPPORTED;
}

ULONG CMapiMail::CallSendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags,
                              ULONG reserved)
{
  return m_sendMail ? m_sendMail(session, uiParam, message, flags, reserved) : MAPI_E_NOT_SUPPORTED;
}

ULONG CMapiMail::CallResolveName(LHANDLE session, ULONG_PTR uiParam, LPSTR name, FLAGS flags, ULONG reserved,
                                 lpMapiRecipDesc *recipient)
{
  return m_resolveName ? m_resolveName(session, uiParam, name, flags, reserved, recipient)
                       : MAPI_E_NOT_SUPPORTED;
}

ULONG CMapiMail::CallFreeBuffer(LPVOID buffer)
{
  return m_freeBuffer ? m_freeBuffer(buffer) : MAPI_E_NOT_SUPPORTED;
}

void CMapiMail::ReportError(const char *function, ULONG code)
{
  if (code == SUCCESS_SUCCESS)
    return;
  ILogMgr *log = GetAppContext()->GetLogMgr();
  if (!log)
    return;
  const char *text = TextOf(code);
  const std::string line = text ? fmt::format("{} 0x{:08X} - {}", function, code, text)
                                : fmt::format("{} 0x{:08X}", function, code);
  log->Log(0, aur::Utf8ToWideString(line.c_str()));
}
