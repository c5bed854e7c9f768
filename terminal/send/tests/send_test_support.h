// A recording SendHost for the send-path tests: a fake port whose SendChr
// and SendBlock take what the test allows, the real converter, and a
// transcript of everything else the path asks of its window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "codeconv.h"
#include "core.h"
#include "terminal/send_path.h"

namespace send_test {

class FakeSendHost : public SendHost {
 public:
  FakeSendHost();
  ~FakeSendHost() override;

  // Converter code and the sending CR/LF modes (kept by default).
  void setCode(DWORD code, DWORD txCr = kNewlineKeep, DWORD txLf = kNewlineKeep);

  PortRecord* sendPort() override { return hasPort ? &record_ : nullptr; }
  bool sendPortOpen() override { return portOpen; }
  BOOL sendChr(PortRecord* port, BYTE byte) override;
  int sendBlock(PortRecord* port, const BYTE* bytes, int length) override;
  CodeConvState* sendConverter() override { return state_; }
  bool transferRunning() override { return transfer; }
  void echoByte(BYTE byte) override { echo += static_cast<char>(byte); }
  void holdMacro(bool hold) override;
  void crDelayWait(DWORD milliseconds) override;
  void pumpMessage() override;
  void commandIconNotice(UINT notice, UINT command) override;
  bool lineEditorOpen() override { return editorOpen; }
  void lineEditorPutChar(BYTE c) override { editor += static_cast<char>(c); }
  void showErrorWithText(UINT id, LPCSTR text) override;
  int chooseOpenFile(LPCSTR initialDir, LPCSTR title, LPSTR path) override;
  int recentNameCount() override { return static_cast<int>(recentNames.size()); }
  void recentName(int n, LPSTR buffer) override;
  HWND sendWindow() override { return nullptr; }

  // What the path did to the port and the window.
  std::string line;                 // bytes the port took, in order
  std::string echo;                 // bytes shown by local echo
  std::string editor;               // characters given to the line editor
  std::vector<std::string> events;  // one line per host call other than the above
  int sendChrCalls = 0;
  int sendBlockCalls = 0;

  // How the port and the window behave.
  bool hasPort = true;
  bool portOpen = true;
  bool transfer = false;
  bool editorOpen = false;
  bool chrAccepts = true;        // SendChr takes the byte
  int blockLimit = -1;           // bytes one SendBlock takes at most (-1: all)
  std::function<void()> onPump;  // runs inside pumpMessage
  std::function<void()> onWait;  // runs inside the CR-delay wait
  std::vector<std::string> recentNames;
  int chooserAnswer = 0;
  std::string chooserPath;  // the path a chooser answering 1 gives

  // Core functions to use instead of the fake port (the real-core test).
  std::function<BOOL(BYTE)> realSendChr;
  std::function<int(const BYTE*, int)> realSendBlock;

 private:
  PortRecord record_{};
  CodeConvState* state_ = nullptr;
};

// Hex of the bytes, "1b 24 42".
std::string hex(const std::string& bytes);
// Runs a command line of the system's shell with `input` on its standard
// input; its standard output, or "<failed>" when it did not exit with 0.
std::string runFilter(const std::string& commandLine, const std::string& input);

}  // namespace send_test
