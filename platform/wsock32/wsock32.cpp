// The module "WSOCK32.DLL": exports the Windows Sockets calls of the platform
// layer under their plain names, so that a library binds them with
// LoadLibrary and GetProcAddress.  The symbol names (connect, send, select...)
// are those of the system's C library, so each export is a differently
// named function given the plain name as its symbol; the module is loaded
// privately (LoadLibrary), so it never stands in for the C library's calls.
#include "win.h"
#include "win/winsock.h"

namespace ws = qor::winsock;

// clang-format off
extern "C" {
// Forwards each exported call to its namesake in qor::winsock without changing arguments or
// results. Every function is declared here with an assembler label that sets its exported symbol,
// and the definitions further down inherit that label, so the declaration has to come first.
// GetProcAddress must be given the label's exact spelling, not the C++ name. A new export needs
// both parts: a labelled declaration here and a forwarder below.
__attribute__((visibility("default"))) int qorWSAStartup(WORD v, LPWSADATA d) __asm__("WSAStartup");
__attribute__((visibility("default"))) int qorWSACleanup() __asm__("WSACleanup");
__attribute__((visibility("default"))) int qorWSAGetLastError() __asm__("WSAGetLastError");
__attribute__((visibility("default"))) void qorWSASetLastError(int e) __asm__("WSASetLastError");
__attribute__((visibility("default"))) BOOL qorWSAIsBlocking() __asm__("WSAIsBlocking");
__attribute__((visibility("default"))) int qorWSACancelBlockingCall() __asm__("WSACancelBlockingCall");
__attribute__((visibility("default"))) int qorWSAAsyncSelect(SOCKET s, HWND w, UINT m, long e) __asm__("WSAAsyncSelect");
// Under the name socket this function could clash with the C library's own declaration; the label
// gives the plain name to the symbol only. Default visibility keeps it exported even if the build
// hides symbols by default.
__attribute__((visibility("default"))) SOCKET qorSocket(int af, int type, int protocol) __asm__("socket");
__attribute__((visibility("default"))) int qorClosesocket(SOCKET s) __asm__("closesocket");
__attribute__((visibility("default"))) int qorBind(SOCKET s, const struct sockaddr* n, int l) __asm__("bind");
__attribute__((visibility("default"))) int qorListen(SOCKET s, int b) __asm__("listen");
// The length is an int pointer, as in Windows Sockets, where the system's own accept takes a
// socklen_t pointer.
__attribute__((visibility("default"))) SOCKET qorAccept(SOCKET s, struct sockaddr* a, int* l) __asm__("accept");
__attribute__((visibility("default"))) int qorConnect(SOCKET s, const struct sockaddr* n, int l) __asm__("connect");
__attribute__((visibility("default"))) int qorGetsockname(SOCKET s, struct sockaddr* n, int* l) __asm__("getsockname");
__attribute__((visibility("default"))) int qorGetpeername(SOCKET s, struct sockaddr* n, int* l) __asm__("getpeername");
__attribute__((visibility("default"))) int qorSend(SOCKET s, const char* b, int l, int f) __asm__("send");
__attribute__((visibility("default"))) int qorRecv(SOCKET s, char* b, int l, int f) __asm__("recv");
__attribute__((visibility("default"))) int qorShutdown(SOCKET s, int h) __asm__("shutdown");
__attribute__((visibility("default"))) int qorIoctlsocket(SOCKET s, long c, ULONG* a) __asm__("ioctlsocket");
__attribute__((visibility("default"))) int qorSetsockopt(SOCKET s, int lv, int n, const char* v, int l) __asm__("setsockopt");
__attribute__((visibility("default"))) int qorGetsockopt(SOCKET s, int lv, int n, char* v, int* l) __asm__("getsockopt");
__attribute__((visibility("default"))) int qorSelect(int n, fd_set* r, fd_set* w, fd_set* e, const struct timeval* t) __asm__("select");
__attribute__((visibility("default"))) struct hostent* qorGethostbyname(const char* n) __asm__("gethostbyname");
__attribute__((visibility("default"))) struct servent* qorGetservbyname(const char* n, const char* p) __asm__("getservbyname");
__attribute__((visibility("default"))) struct protoent* qorGetprotobyname(const char* n) __asm__("getprotobyname");
__attribute__((visibility("default"))) ULONG qorInetAddr(const char* t) __asm__("inet_addr");
__attribute__((visibility("default"))) char* qorInetNtoa(struct in_addr a) __asm__("inet_ntoa");
__attribute__((visibility("default"))) USHORT qorHtons(USHORT v) __asm__("htons");
__attribute__((visibility("default"))) USHORT qorNtohs(USHORT v) __asm__("ntohs");
__attribute__((visibility("default"))) ULONG qorHtonl(ULONG v) __asm__("htonl");
__attribute__((visibility("default"))) ULONG qorNtohl(ULONG v) __asm__("ntohl");
// Unlike the other exports this is no Windows Sockets call but the platform layer's own addition,
// so a library has to ask for it by this name.
__attribute__((visibility("default"))) SOCKET qorAsyncConnectByName(HWND w, UINT m, const char* h, USHORT p) __asm__("QorAsyncConnectByName");
}
// clang-format on

int qorWSAStartup(WORD v, LPWSADATA d) { return ws::WSAStartup(v, d); }
int qorWSACleanup() { return ws::WSACleanup(); }
// The forwarders do nothing after their ws:: call returns, so the error code it left is still the
// one read here.
int qorWSAGetLastError() { return ws::WSAGetLastError(); }
void qorWSASetLastError(int e) { ws::WSASetLastError(e); }
BOOL qorWSAIsBlocking() { return ws::WSAIsBlocking(); }
int qorWSACancelBlockingCall() { return ws::WSACancelBlockingCall(); }
// The argument order follows Windows Sockets: socket, window, message, then the event mask.
int qorWSAAsyncSelect(SOCKET s, HWND w, UINT m, long e) { return ws::WSAAsyncSelect(s, w, m, e); }
SOCKET qorSocket(int af, int type, int protocol) { return ws::socket(af, type, protocol); }
// Sockets are closed through this call and not through the C library's close, so that the platform
// layer takes part in it.
int qorClosesocket(SOCKET s) { return ws::closesocket(s); }
int qorBind(SOCKET s, const struct sockaddr* n, int l) { return ws::bind(s, n, l); }
int qorListen(SOCKET s, int b) { return ws::listen(s, b); }
SOCKET qorAccept(SOCKET s, struct sockaddr* a, int* l) { return ws::accept(s, a, l); }
int qorConnect(SOCKET s, const struct sockaddr* n, int l) { return ws::connect(s, n, l); }
int qorGetsockname(SOCKET s, struct sockaddr* n, int* l) { return ws::getsockname(s, n, l); }
int qorGetpeername(SOCKET s, struct sockaddr* n, int* l) { return ws::getpeername(s, n, l); }
// The ws:: prefix is essential. A plain send would refer to the symbol send, which in this module
// is this very function, so the call could end up back here.
int qorSend(SOCKET s, const char* b, int l, int f) { return ws::send(s, b, l, f); }
int qorRecv(SOCKET s, char* b, int l, int f) { return ws::recv(s, b, l, f); }
int qorShutdown(SOCKET s, int h) { return ws::shutdown(s, h); }
// The argument is passed as a pointer because it works both ways: FIONBIO reads the value,
// FIONREAD writes one.
int qorIoctlsocket(SOCKET s, long c, ULONG* a) { return ws::ioctlsocket(s, c, a); }
int qorSetsockopt(SOCKET s, int lv, int n, const char* v, int l) {
  return ws::setsockopt(s, lv, n, v, l);
}
// Here the length is a pointer, unlike in setsockopt: it brings in the buffer's size and takes
// back the size of the value.
int qorGetsockopt(SOCKET s, int lv, int n, char* v, int* l) {
  return ws::getsockopt(s, lv, n, v, l);
}
// The sets are input and output at once, so the caller's own pointers are passed on and the caller
// must refill the sets before the next call.
int qorSelect(int n, fd_set* r, fd_set* w, fd_set* e, const struct timeval* t) {
  return ws::select(n, r, w, e, t);
}
// The record is handed on as received and no copy is made, so the caller must not free it. The
// same goes for the service and protocol lookups below.
struct hostent* qorGethostbyname(const char* n) {
  return ws::gethostbyname(n);
}
struct servent* qorGetservbyname(const char* n, const char* p) {
  return ws::getservbyname(n, p);
}
struct protoent* qorGetprotobyname(const char* n) {
  return ws::getprotobyname(n);
}
ULONG qorInetAddr(const char* t) { return ws::inet_addr(t); }
// The address is passed by value, while the text returned is not copied here; a caller that needs
// it for longer should copy it.
char* qorInetNtoa(struct in_addr a) { return ws::inet_ntoa(a); }
// On a little-endian machine the two bytes swap, so 0x1234 becomes 0x3412; the opposite conversion
// is the same swap.
USHORT qorHtons(USHORT v) { return ws::htons(v); }
USHORT qorNtohs(USHORT v) { return ws::ntohs(v); }
// The 32-bit form reverses four bytes: 0x12345678 becomes 0x78563412 on a little-endian machine.
ULONG qorHtonl(ULONG v) { return ws::htonl(v); }
ULONG qorNtohl(ULONG v) { return ws::ntohl(v); }
SOCKET qorAsyncConnectByName(HWND w, UINT m, const char* h, USHORT p) {
  return ws::QorAsyncConnectByName(w, m, h, p);
}
