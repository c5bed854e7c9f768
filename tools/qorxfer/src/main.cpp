// qorxfer: runs a transfer plug-in against a peer on standard input and
// output (or another descriptor) with the test host.
//
//   qorxfer [-i INDEX] [-f FD] [-n NAME] PROTOCOL send FILE...
//   qorxfer [-i INDEX] [-f FD] [-n NAME] PROTOCOL receive FOLDER
//
// PROTOCOL is a plug-in name (zmodem, xymodem, bplus, quickvan, transit,
// mlink), a word for one X/Ymodem type (xmodem, xmodem-crc, xmodem-1k,
// ymodem, ymodem-batch, ymodem-g, ymodem-g-batch) or a path to a plug-in.
// -n NAME is the file in FOLDER given to a plug-in that asks where to save.  One line per file goes
// to standard error; the exit status is 0 only when every file went through.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "win.h"

namespace {

struct Plugin {
  const char* name;
  const char* library;
  int index;  // protocol index of a plain transfer
};

const Plugin kPlugins[] = {
    {"zmodem", "QORZ32", 5},
    {"xymodem", "QORXY32", 0},
    {"bplus", "QORBPL32", 6},
    {"quickvan", "QORQV32", 7},
    {"transit", "QORTRSIT32", 8},
    {"mlink", "QORMLK32", 9},
    // The X/Ymodem types by name.
    {"xmodem", "QORXY32", 0},
    {"xmodem-crc", "QORXY32", 11},
    {"xmodem-1k", "QORXY32", 10},
    {"ymodem", "QORXY32", 1},
    {"ymodem-batch", "QORXY32", 3},
    {"ymodem-g", "QORXY32", 2},
    {"ymodem-g-batch", "QORXY32", 4},
};

volatile int interruptRequests = 0;

BOOL onConsoleControl(DWORD) {
  interruptRequests = interruptRequests + 1;
  return TRUE;
}

const char kClassName[] = "QorXferHost";

// The host behind the one host window (null before and after the run): a
// request reaches it without a look-up of the window's data.
qorxfer::TransferHost* activeHost = nullptr;

LRESULT hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  qorxfer::TransferHost* host = activeHost;
  if (host && message == WM_COMMAND) return host->serve(LOWORD(wParam), lParam);
  if (host && message == WM_CLOSE) {
    host->cancel();
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void pumpOne() {
  MSG message;
  if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: qorxfer [-i INDEX] [-f FD] [-n NAME] PROTOCOL send FILE...\n"
               "       qorxfer [-i INDEX] [-f FD] [-n NAME] PROTOCOL receive FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int index = -1;
  int descriptor = -1;
  const char* saveName = nullptr;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (std::strcmp(argv[arg], "-i") == 0) {
      index = std::atoi(argv[arg + 1]);
    } else if (std::strcmp(argv[arg], "-f") == 0) {
      descriptor = std::atoi(argv[arg + 1]);
    } else if (std::strcmp(argv[arg], "-n") == 0) {
      saveName = argv[arg + 1];
    } else {
      return usage();
    }
  }
  if (argc - arg < 3) return usage();
  const std::string protocol = argv[arg];
  const std::string direction = argv[arg + 1];
  const bool receiving = direction == "receive";
  if (!receiving && direction != "send") return usage();
  std::vector<std::string> operands(argv + arg + 2, argv + argc);
  if (receiving && operands.size() != 1) return usage();

  std::string library = protocol;
  for (const Plugin& plugin : kPlugins) {
    if (lstrcmpi(protocol.c_str(), plugin.name) == 0) {
      library = plugin.library;
      if (index < 0) index = plugin.index;
    }
  }
  if (index < 0) index = 5;
  // A plug-in named by a path is loaded from there.
  if (library.find('/') != std::string::npos || library.find('\\') != std::string::npos) {
    char full[MAX_PATH];
    if (GetFullPathName(library.c_str(), sizeof full, full, nullptr) != 0) library = full;
  }

  HMODULE module = LoadLibrary(library.c_str());
  if (!module) {
    std::fprintf(stderr, "qorxfer: cannot load the plug-in %s\n", library.c_str());
    return 2;
  }
  auto initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
  auto download = reinterpret_cast<XferRunProc>(GetProcAddress(module, "Download"));
  auto upload = reinterpret_cast<XferRunProc>(GetProcAddress(module, "Upload"));
  auto cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
  auto getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
  if (!initialize || !download || !upload || !cancel || !getInfoAddr) {
    std::fprintf(stderr, "qorxfer: %s is not a transfer plug-in\n", library.c_str());
    FreeLibrary(module);
    return 2;
  }

  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = hostWindowProc;
  windowClass.lpszClassName = kClassName;
  RegisterClass(&windowClass);
  HWND window = CreateWindowEx(0, kClassName, "qorxfer", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                               nullptr, nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "qorxfer: cannot create the host window\n");
    FreeLibrary(module);
    return 2;
  }

  qorxfer::Line line(descriptor >= 0 ? descriptor : 0, descriptor >= 0 ? descriptor : 1);
  qorxfer::TransferHost host(line, receiving);
  activeHost = &host;
  if (receiving) host.setFolders(operands[0], ".");
  if (saveName) host.setSaveName(saveName);
  if (!receiving) host.setFilesToSend(operands);
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
  host.setPump(pumpOne);
  host.setInterruptCount([] { return static_cast<int>(interruptRequests); });

  void* context =
      initialize(window, receiving ? 1 : 0, index, receiving ? nullptr : operands[0].c_str());
  int32_t result = 0;
  if (context) {
    host.setCancelHook([cancel, context] { cancel(context); });
    host.watchStatus(static_cast<const TransferStatus*>(getInfoAddr(context, 0)));
    result = receiving ? download(context, 0) : upload(context, 0);
    host.watchStatus(nullptr);
    host.setCancelHook(nullptr);
  } else {
    std::fprintf(stderr, "qorxfer: the plug-in did not start\n");
  }
  FreeLibrary(module);
  if (context) {
    GlobalUnlock(GlobalHandle(context));
    GlobalFree(GlobalHandle(context));
  }
  activeHost = nullptr;
  DestroyWindow(window);

  bool allOk = result == 1;
  const std::vector<qorxfer::FileReport> reports = host.finish();
  for (const qorxfer::FileReport& report : reports) {
    std::fprintf(stderr, "%s %s %s %lu bytes%s%s\n", report.ok ? "ok" : "FAILED",
                 receiving ? "received" : "sent", report.name.c_str(),
                 static_cast<unsigned long>(report.bytes), report.reason.empty() ? "" : ": ",
                 report.reason.c_str());
    allOk = allOk && report.ok;
  }
  if (reports.empty()) allOk = allOk && receiving;  // a receive may end with no file offered
  if (result != 1) std::fprintf(stderr, "qorxfer: the transfer did not complete\n");
  return allOk ? 0 : 1;
}
