// Where a local server's class is reached: a socket named after the CLSID in the user's
// private runtime folder.
#pragma once

#include <guiddef.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <winerror.h>

namespace aur::com {

// The user's runtime folder, opened, when it is the user's alone (mode 0700); else -1.
int OpenClassFolder();
std::string ClassSocketName(const CLSID &clsid);
bool ClassSocketAddress(int folder, const std::string &name, sockaddr_un &address, socklen_t &length);
// A connected socket to the class's server, or -1 when none listens.
int ConnectClassSocket(const CLSID &clsid);

// The server's listeners: started by registration (or CoResumeClassObjects), stopped by
// revocation or when the server process count reaches zero.
HRESULT StartClassListener(const CLSID &clsid);
void StopClassListener(const CLSID &clsid);
void StopAllClassListeners();
// True once the server process count has reached zero: the server is ending and makes
// nothing new, until CoResumeClassObjects.
bool IsServerSuspended();
void ResumeServer();

// An object of the class from its local server: connected, or the registered LocalServer32
// started and waited for.
HRESULT CreateFromLocalServer(const CLSID &clsid, const IID &iid, void **ppv);

} // namespace aur::com
