// Test helpers: a copy of a core library loaded from its own folder (with
// an optional INI file beside it), pty hosts, a recording window and
// bounded message pumps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "testsupport/message_pump.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"

namespace qor::coretest {

// One loaded copy of QORCORE32 or QORCORE95.
class CoreLibrary {
 public:
  // deliverable: "QORCORE32" or "QORCORE95"; fileName: the copy's name
  // (default deliverable + ".so"); ini: the INI text written beside it;
  // from: the folder the library is copied from (default the build's).
  CoreLibrary(const std::string& deliverable, const std::string& ini = "",
              const std::string& fileName = "", const std::string& from = QOR_BIN_DIR);
  ~CoreLibrary();
  bool loaded() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }
  bool ntBuild() const { return nt_; }

  // Every export of core.h, the program's and the system's.
#define QOR_CORE_POINTER(result, name, parameters) decltype(&::name) name = nullptr;
  QOR_CORE_EXPORTS(QOR_CORE_POINTER)
  QOR_CORE_SYSTEM_EXPORTS(QOR_CORE_POINTER)
#undef QOR_CORE_POINTER

 private:
  std::unique_ptr<qor::testing::TempFolder> folder_;
  HMODULE module_ = nullptr;
  bool nt_ = false;
};

// A pseudo-terminal pair: the slave stands for COMn (QOR_COMn), the test
// plays the host on the master.
class PtyHost {
 public:
  explicit PtyHost(int comNumber);
  ~PtyHost();
  bool ok() const { return pty_.ok(); }
  int master() const { return pty_.master(); }
  const std::string& name() const { return pty_.name(); }
  void send(const std::string& bytes);
  // Reads what the port sent until `count` bytes came (bounded wait).
  std::string receive(size_t count);
  void hangUp();
  // The slave's termios as the master sees them.
  unsigned inputFlags() const;
  unsigned controlFlags() const;
  unsigned speed() const;

 private:
  qor::testing::PtyPair pty_;
};

// A hidden window that records the messages it gets.
struct Received {
  UINT message;
  WPARAM wParam;
};
class RecordingWindow {
 public:
  RecordingWindow();
  ~RecordingWindow();
  HWND hwnd() const { return hwnd_; }
  std::vector<Received>& log();
  size_t count(UINT message, WPARAM wParam) const;

 private:
  HWND hwnd_ = nullptr;
};

// Handles messages for this long.
void pumpFor(DWORD milliseconds);
// Handles messages until done() holds or the limit passes; false on the limit.
inline bool pumpUntil(const std::function<bool()>& done, DWORD limitMs = 30000) {
  return qor::testing::pumpUntil(done, static_cast<int>(limitMs));
}

}  // namespace qor::coretest
