#include "core_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace qor::coretest {
namespace {

constexpr DWORD kSettleMs = 2000;
constexpr char kWindowClass[] = "CoreTestRecorder";

std::map<HWND, std::vector<Received>>& logs() {
  static std::map<HWND, std::vector<Received>> all;
  return all;
}

LRESULT recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER || message == WM_COMMAND || message >= 0x8000) {
    logs()[hwnd].push_back(Received{message, wParam});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

CoreLibrary::CoreLibrary(const std::string& deliverable, const std::string& ini, const std::string& fileName) {
  nt_ = deliverable == "QORCORE32";
  char pattern[] = "/tmp/qorcore-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  const std::string name = fileName.empty() ? deliverable + ".so" : fileName;
  std::filesystem::copy_file(std::string(QOR_BIN_DIR) + "/" + deliverable + ".so", folder_ + "/" + name);
  if (!ini.empty()) {
    std::string iniName = deliverable + ".INI";
    std::ofstream(folder_ + "/" + iniName) << "[Option]\n" << ini;
  }
  module_ = LoadLibrary((folder_ + "/" + name).c_str());
  if (!module_) return;
#define QOR_CORE_BIND(name) name = reinterpret_cast<decltype(name)>(GetProcAddress(module_, #name));
  QOR_CORE_EXPORTS(QOR_CORE_BIND)
#undef QOR_CORE_BIND
}

CoreLibrary::~CoreLibrary() {
  if (module_) FreeLibrary(module_);
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

PtyHost::PtyHost(int comNumber) {
  char name[128] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  name_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  setenv(("QOR_COM" + std::to_string(comNumber)).c_str(), name, 1);
}

PtyHost::~PtyHost() {
  hangUp();
  if (slave_ >= 0) close(slave_);
}

void PtyHost::send(const std::string& bytes) {
  size_t put = 0;
  const DWORD start = GetTickCount();
  while (put < bytes.size() && GetTickCount() - start < kSettleMs) {
    ssize_t n = write(master_, bytes.data() + put, bytes.size() - put);
    if (n > 0) put += static_cast<size_t>(n);
    else Sleep(1);
  }
}

std::string PtyHost::receive(size_t count) {
  std::string got;
  const DWORD start = GetTickCount();
  while (got.size() < count && GetTickCount() - start < kSettleMs) {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 20);
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void PtyHost::hangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

unsigned PtyHost::inputFlags() const {
  termios t{};
  tcgetattr(master_, &t);
  return t.c_iflag;
}

unsigned PtyHost::controlFlags() const {
  termios t{};
  tcgetattr(master_, &t);
  return t.c_cflag;
}

unsigned PtyHost::speed() const {
  termios t{};
  tcgetattr(master_, &t);
  return cfgetospeed(&t);
}

RecordingWindow::RecordingWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = kWindowClass;
    registered = RegisterClass(&wc) != 0;
  }
  hwnd_ = CreateWindowEx(0, kWindowClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

RecordingWindow::~RecordingWindow() {
  logs().erase(hwnd_);
  if (hwnd_) DestroyWindow(hwnd_);
}

std::vector<Received>& RecordingWindow::log() { return logs()[hwnd_]; }

size_t RecordingWindow::count(UINT message, WPARAM wParam) const {
  size_t n = 0;
  for (const Received& r : logs()[hwnd_]) {
    if (r.message == message && r.wParam == wParam) ++n;
  }
  return n;
}

void pumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG msg;
  for (;;) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

}  // namespace qor::coretest
