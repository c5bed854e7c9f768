// Fuzz target of the macro engine: the input is a .mbc file followed by
// received bytes (split at the last "\xff\xfe" pair, none: all file).  The
// file is loaded and run under a recording owner window; the bytes are fed
// one by one with a tick after every eighth; a limited number of messages
// is handled.  The engine of this build steps over the instructions that
// touch files, programs, folders or the keyboard, so random images cannot
// reach the machine around them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include "macro/engine.h"
#include "shell/framework.h"
#include "win.h"
#include "win/testing.h"

namespace {

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

struct Setup {
  HWND owner = nullptr;
  MacroEngineWindow* engine = nullptr;
  std::string path;
  Setup() {
    SetMessageBoxPresenter(RecordMessageBox);
    registerDefaultClass();
    WNDCLASS wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = "QorMacroFuzzOwner";
    RegisterClass(&wc);
    owner = CreateWindow("QorMacroFuzzOwner", "owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                         nullptr, nullptr, nullptr);
    engine = MacroEngineWindow::createEngine(owner, 1);
    char name[] = "/tmp/qormacro-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.engine == nullptr || setup.path.empty()) return 0;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t cut = all.rfind("\xff\xfe");
  std::string_view file = cut == std::string_view::npos ? all : all.substr(0, cut);
  std::string_view bytes = cut == std::string_view::npos ? "" : all.substr(cut + 2);
  if (FILE* out = std::fopen(setup.path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }
  setup.engine->load(setup.path.c_str(), nullptr);
  for (std::size_t i = 0; i < bytes.size() && setup.engine->isRunning(); ++i) {
    setup.engine->onReceivedChar(uint8_t(bytes[i]));
    if ((i & 7) == 7) SendMessage(setup.engine->window(), WM_TIMER, 0, 0);
  }
  MSG message{};
  for (int i = 0; i < 16 && PeekMessage(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    DispatchMessage(&message);
  }
  setup.engine->stop();
  TakeMessageBoxRecords();
  return 0;
}
