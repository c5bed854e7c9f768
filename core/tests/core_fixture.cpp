/*
 * Loads a private copy of a core library and gives a test the two ends it works against: a pty
 * that plays a COM port and a window that keeps the messages it gets. A PtyHost puts the pty's
 * name in QOR_COMn, so it is built before the core opens port n. Posted messages reach the
 * windows' shared log when the thread handles its queue, so a test pumps, with pumpFor or
 * pumpUntil, before it counts them.
 */
#include "core_fixture.h"

#include <stdlib.h>
#include <termios.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace qor::coretest {
namespace {

constexpr int kSettleMs = 30000;  // bound for a pty to pass bytes along
constexpr char kWindowClass[] = "CoreTestRecorder";

std::map<HWND, std::vector<Received>>& logs() {
  static std::map<HWND, std::vector<Received>> all;
  return all;
}

// Messages from 0x8000 (WM_APP) up are logged along with timers and commands. The rest must reach
// DefWindowProc: a window that answers 0 to WM_NCCREATE is not created.
LRESULT recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER || message == WM_COMMAND || message >= 0x8000) {
    logs()[hwnd].push_back(Received{message, wParam});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

CoreLibrary::CoreLibrary(const std::string& deliverable, const std::string& ini,
                         const std::string& fileName, const std::string& from) {
  nt_ = deliverable == "QORCORE32";
  folder_ = std::make_unique<qor::testing::TempFolder>("qorcore");
  if (!folder_->ok()) return;
  const std::string name = fileName.empty() ? deliverable + ".so" : fileName;
  std::filesystem::copy_file(from + "/" + deliverable + ".so", *folder_ / name);
  // The INI is named after the deliverable even when the copy has another name, and callers pass
  // just the lines that go below [Option].
  if (!ini.empty()) {
    std::string iniName = deliverable + ".INI";
    std::ofstream(*folder_ / iniName) << "[Option]\n" << ini;
  }
  module_ = LoadLibrary((*folder_ / name).c_str());
  if (!module_) return;
#define QOR_CORE_BIND(result, name, parameters) \
  name = reinterpret_cast<decltype(name)>(GetProcAddress(module_, #name));
  QOR_CORE_EXPORTS(QOR_CORE_BIND)
  QOR_CORE_SYSTEM_EXPORTS(QOR_CORE_BIND)
#undef QOR_CORE_BIND
}

CoreLibrary::~CoreLibrary() {
  // The library goes before its folder.
  if (module_) FreeLibrary(module_);
}

PtyHost::PtyHost(int comNumber) {
  if (!pty_.ok()) return;
  setenv(("QOR_COM" + std::to_string(comNumber)).c_str(), pty_.name().c_str(), 1);
}

PtyHost::~PtyHost() = default;

void PtyHost::send(const std::string& bytes) { pty_.send(bytes, kSettleMs); }

std::string PtyHost::receive(size_t count) { return pty_.receive(count, kSettleMs); }

void PtyHost::hangUp() { pty_.closeMaster(); }

unsigned PtyHost::inputFlags() const { return pty_.settings().c_iflag; }

unsigned PtyHost::controlFlags() const { return pty_.settings().c_cflag; }

unsigned PtyHost::speed() const {
  // The result is a termios code such as B9600, to be compared with those constants.
  const termios t = pty_.settings();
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
  hwnd_ = CreateWindowEx(0, kWindowClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr);
}

RecordingWindow::~RecordingWindow() {
  // Handles can be reused, so the log goes with its window and a later one starts empty.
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
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

}  // namespace qor::coretest
