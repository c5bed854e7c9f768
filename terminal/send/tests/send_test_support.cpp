/*
 * Plays the window and port behind a send path under test. Bytes the port takes collect in line,
 * and the calls that report or wait add text entries to events, so a test can compare the whole
 * sequence exactly. Fields set beforehand decide how much is taken, and the pump and wait
 * callbacks run after their entry is recorded, so they can change the state in the middle of a
 * send. Two free helpers format bytes as hex and run a shell command over a temporary input file.
 */
#include "send_test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "testsupport/temp_folder.h"

namespace send_test {

FakeSendHost::FakeSendHost() {
  state_ = AllocEncodeStruc();
  setCode(kCodeShiftJis);
}

FakeSendHost::~FakeSendHost() {
  if (state_ != nullptr) {
    // Only the locked pointer is kept, so the handle that unlocking and freeing need is found
    // again from it.
    HGLOBAL handle = GlobalHandle(state_);
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
}

void FakeSendHost::setCode(DWORD code, DWORD txCr, DWORD txLf) {
  SetDBCSCode(state_, code, 0, kNewlineKeep, kNewlineKeep, txCr, txLf);
}

BOOL FakeSendHost::sendChr(PortRecord* port, BYTE byte) {
  ++sendChrCalls;
  // The call is counted even when refused. Another port, or a null one, gets FALSE and leaves line
  // as it was.
  if (port != &record_) return FALSE;
  if (realSendChr) {
    if (!realSendChr(byte)) return FALSE;
  } else if (!chrAccepts) {
    return FALSE;
  }
  line += static_cast<char>(byte);
  return TRUE;
}

int FakeSendHost::sendBlock(PortRecord* port, const BYTE* bytes, int length) {
  ++sendBlockCalls;
  if (port != &record_) return 0;
  int n = length;
  if (realSendBlock) {
    n = realSendBlock(bytes, length);
  } else if (blockLimit >= 0 && n > blockLimit) {
    // With a limit of 3, a block of 10 puts 3 bytes in line and returns 3. The limit plays no part
    // when realSendBlock is set.
    n = blockLimit;
  }
  if (n > 0) line.append(reinterpret_cast<const char*>(bytes), n);
  return n;
}

void FakeSendHost::holdMacro(bool hold) { events.push_back(hold ? "hold" : "release"); }

void FakeSendHost::crDelayWait(DWORD milliseconds) {
  events.push_back("wait " + std::to_string(milliseconds));
  if (onWait) onWait();
}

void FakeSendHost::pumpMessage() {
  events.push_back("pump");
  if (onPump) onPump();
}

void FakeSendHost::commandIconNotice(UINT notice, UINT command) {
  char text[40];
  std::snprintf(text, sizeof text, "icon %04x %04x", notice, command);
  events.push_back(text);
}

void FakeSendHost::showErrorWithText(UINT id, LPCSTR text) {
  events.push_back("error " + std::to_string(id) + " " + text);
}

int FakeSendHost::chooseOpenFile(LPCSTR initialDir, LPCSTR title, LPSTR path) {
  events.push_back(std::string("choose [") + initialDir + "] [" + title + "] [" + path + "]");
  if (chooserAnswer) {
    std::strncpy(path, chooserPath.c_str(), SEND_PATH_BYTES - 1);
    // strncpy writes no terminator when the source fills the space, so it is set by hand.
    path[SEND_PATH_BYTES - 1] = '\0';
  }
  return chooserAnswer;
}

void FakeSendHost::recentName(int n, LPSTR buffer) {
  std::strncpy(buffer, recentNames.at(n).c_str(), SEND_PATH_BYTES - 1);
  buffer[SEND_PATH_BYTES - 1] = '\0';
}

std::string hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char b : bytes) {
    // Four bytes hold a blank, two digits and the terminator. The unsigned loop variable keeps
    // 0x80 and above at two digits.
    std::snprintf(two, sizeof two, out.empty() ? "%02x" : " %02x", b);
    out += two;
  }
  return out;
}

std::string runFilter(const std::string& commandLine, const std::string& input) {
  qor::testing::TempFolder folder("qorsend");
  if (!folder.ok()) return "<failed>";
  const std::string inPath = folder / "in";
  // The unnamed stream closes at the end of this statement, so the shell finds the input complete.
  std::ofstream(inPath, std::ios::binary) << input;
  FILE* pipe = popen((commandLine + " < '" + inPath + "'").c_str(), "r");
  if (pipe == nullptr) return "<failed>";
  std::string out;
  char buffer[4096];
  // Reads to the end before pclose, or a command with much output could block on a full pipe.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<failed>";
  return out;
}

}  // namespace send_test
