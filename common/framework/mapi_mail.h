// Hands a prepared e-mail to the user's mail client through Simple MAPI ("MAPI32.dll", loaded
// at run time: a computer without a mail client simply has none). One per process, used on
// the UI thread.
#pragma once

#include <mapi.h>
#include <windows.h>

class CMapiMail
{
public:
  static CMapiMail *Instance();
  ~CMapiMail();
  CMapiMail(const CMapiMail &) = delete;
  CMapiMail &operator=(const CMapiMail &) = delete;

  bool IsAvailable() const { return m_library != nullptr; }
  // Recipient and attachment may be null. True when the client took the message; a failure
  // is logged and, unless the user cancelled, reported in a box over owner.
  bool SendMail(HWND owner, const char *recipient, const char *subject, const char *body,
                const char *attachment);

  ULONG CallLogon(ULONG_PTR uiParam, LPSTR profile, LPSTR password, FLAGS flags, ULONG reserved,
                  LPLHANDLE session);
  ULONG CallLogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);
  ULONG CallSendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags, ULONG reserved);
  ULONG CallResolveName(LHANDLE session, ULONG_PTR uiParam, LPSTR name, FLAGS flags, ULONG reserved,
                        lpMapiRecipDesc *recipient);
  ULONG CallFreeBuffer(LPVOID buffer);
  // Logs "<function> 0x<code> - <text>" (or without the text) at level 0.
  void ReportError(const char *function, ULONG code);

private:
  CMapiMail();

  HMODULE m_library{nullptr};
  LPMAPILOGON m_logon{nullptr};
  LPMAPILOGOFF m_logoff{nullptr};
  LPMAPISENDMAIL m_sendMail{nullptr};
  LPMAPIRESOLVENAME m_resolveName{nullptr};
  LPMAPIFREEBUFFER m_freeBuffer{nullptr};
};
