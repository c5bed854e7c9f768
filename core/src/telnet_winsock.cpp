// Windows Sockets for the network slots: found and bound when the library
// loads, started when the first slot opens, cleaned up when the timer ends.
#include <cstring>

#include "network.h"
#include "telnet.h"

namespace qor::core::telnet {

namespace {

// A null module here means networking is unavailable; the function pointers may be called only
// while it is set.
Winsock gWinsock;
SlotExtra gExtra[kMaxPorts];

// T is deduced from the slot, so the address is cast to exactly the pointer type declared in
// Winsock.
template <class T>
bool bind(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return *slot != nullptr;
}

bool bindAll(HMODULE module, Winsock* w) {
  bool ok = true;
  // The &= does not short-circuit: each name is looked up, and one missing leaves ok false.
  ok &= bind(module, "WSAStartup", &w->WSAStartup);
  ok &= bind(module, "WSACleanup", &w->WSACleanup);
  ok &= bind(module, "WSAGetLastError", &w->WSAGetLastError);
  ok &= bind(module, "WSAIsBlocking", &w->WSAIsBlocking);
  ok &= bind(module, "WSACancelBlockingCall", &w->WSACancelBlockingCall);
  ok &= bind(module, "WSAAsyncSelect", &w->WSAAsyncSelect);
  ok &= bind(module, "socket", &w->socket);
  ok &= bind(module, "ioctlsocket", &w->ioctlsocket);
  ok &= bind(module, "connect", &w->connect);
  ok &= bind(module, "select", &w->select);
  ok &= bind(module, "recv", &w->recv);
  ok &= bind(module, "send", &w->send);
  ok &= bind(module, "shutdown", &w->shutdown);
  ok &= bind(module, "closesocket", &w->closesocket);
  ok &= bind(module, "setsockopt", &w->setsockopt);
  ok &= bind(module, "gethostbyname", &w->gethostbyname);
  ok &= bind(module, "inet_addr", &w->inet_addr);
  ok &= bind(module, "getservbyname", &w->getservbyname);
  ok &= bind(module, "getprotobyname", &w->getprotobyname);
  ok &= bind(module, "htons", &w->htons);
  // Optional, so its result is not counted; CallHost tests the pointer for null before using it.
  bind(module, "QorAsyncConnectByName", &w->QorAsyncConnectByName);
  return ok;
}

}  // namespace

Winsock& winsock() { return gWinsock; }
bool available() { return gWinsock.module != nullptr; }

SlotExtra& extra(const PortRecord* port) {
  int index = portIndex(port);
  // A negative index falls back to entry 0, keeping the access inside the array but sharing that
  // slot's state.
  return gExtra[index < 0 ? 0 : index];
}

void resetExtra(const PortRecord* port) {
  SlotExtra& e = extra(port);
  e.owed.clear();
  e.pendingWarning.clear();
  // Forgetting the shown warnings lets the same text appear again on the next connection.
  e.shownWarnings.clear();
  // boxShowing stays: a box may still be on screen while the slot is reset.
}

void keepError(PortRecord* port) {
  // Call this straight after the failing call, since another socket call can replace the error.
  port->lastError = static_cast<DWORD>(gWinsock.WSAGetLastError());
}

}  // namespace qor::core::telnet

namespace qor::core {

using namespace telnet;

void networkLoad() {
  OFSTRUCT found{};
  // OF_EXIST only tests for the file, and fills szPathName with the full path that is loaded
  // below.
  if (OpenFile("WSOCK32.DLL", &found, OF_EXIST) == HFILE_ERROR) return;
  HMODULE module = LoadLibrary(found.szPathName);
  if (module == nullptr) return;
  // Binding goes into a local copy, so a failed load leaves gWinsock untouched and available()
  // false.
  Winsock bound;
  if (!bindAll(module, &bound)) {
    FreeLibrary(module);
    return;
  }
  bound.module = module;
  gWinsock = bound;
}

void networkUnload() {
  if (gWinsock.module == nullptr) return;
  // Cleanup must come before FreeLibrary, because the function lives in that module.
  if (gWinsock.started) gWinsock.WSACleanup();
  FreeLibrary(gWinsock.module);
  gWinsock = Winsock{};
}

void networkEnd() {
  if (gWinsock.module == nullptr || !gWinsock.started) return;
  gWinsock.WSACleanup();
  // The module stays loaded and bound, so startWinsock can start it again at the next networkOpen.
  gWinsock.started = false;
}

}  // namespace qor::core
