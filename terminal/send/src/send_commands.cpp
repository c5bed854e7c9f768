// The send commands of the terminal window: strings, lines, characters, the
// CR delay, text files, the clipboard and the received file names.
#include <cstring>

#include "send_ids.h"
#include "terminal/send_path.h"
#include "win/clipboard.h"

using namespace send_ids;

namespace {

constexpr BYTE kCr = 0x0D;
constexpr BYTE kNoCharacter = 0xFF;

// A copy of a clipboard block in moveable memory of the same size; null
// when there is no block or no memory.
HGLOBAL copyOfBlock(HANDLE data) {
  const SIZE_T size = data != nullptr ? GlobalSize(data) : 0;
  if (size == 0) return nullptr;
  const void* text = GlobalLock(data);
  if (text == nullptr) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* to = copy != nullptr ? GlobalLock(copy) : nullptr;
  if (to != nullptr) {
    std::memcpy(to, text, size);
    GlobalUnlock(copy);
  } else if (copy != nullptr) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(data);
  return copy;
}

}  // namespace

SendClipboard platformClipboard() {
  return SendClipboard{OpenClipboard, GetClipboardData, CloseClipboard};
}

void SendPath::paste(LPARAM lParam) {
  bool pasted = false;
  if (clipboard.open != nullptr && clipboard.open(host_.sendWindow())) {
    HGLOBAL copy = copyOfBlock(clipboard.getData != nullptr ? clipboard.getData(CF_TEXT) : nullptr);
    if (const char* text = copy != nullptr ? static_cast<const char*>(GlobalLock(copy)) : nullptr) {
      // Line ends go as they are; the text ends at its terminator or at the
      // end of the block.
      const SIZE_T size = GlobalSize(copy);
      for (SIZE_T i = 0; i < size && text[i] != '\0'; ++i) sendChar(static_cast<BYTE>(text[i]));
      GlobalUnlock(copy);
      pasted = true;
    }
    if (copy != nullptr) GlobalFree(copy);
    if (clipboard.close != nullptr) clipboard.close();
  }
  if (pasted) return;
  // No text: the key's own character, if it has one.  A command without a
  // key (menu, command icon) brings lParam 0 and types nothing.
  const BYTE first = static_cast<BYTE>(lParam & 0xFF);
  if (lParam != 0 && first != kNoCharacter) typeChar(first);
}

void SendPath::sendRecentName(int n) {
  const int count = host_.recentNameCount();
  if (count <= 0) return;
  if (n < 0) n = count - 1;
  if (n >= count) return;
  char name[SEND_PATH_BYTES] = {};
  host_.recentName(n, name);
  name[SEND_PATH_BYTES - 1] = '\0';
  sendString(name);
}

bool SendPath::onCommand(UINT id, LPARAM lParam, LRESULT* result) {
  LPCSTR text = reinterpret_cast<LPCSTR>(lParam);
  switch (id) {
    case CMD_SEND_STRING:
      sendString(text);
      break;
    case CMD_SEND_LINE:
      sendString(text);
      sendChar(kCr);
      break;
    case CMD_SEND_CR:
      sendChar(kCr);
      break;
    case CMD_SEND_CHAR:
      sendChar(static_cast<BYTE>(lParam & 0xFF));
      break;
    case CMD_SEND_STRING_NO_DELAY:
      sendStringNoDelay(text);
      break;
    case CMD_SET_CR_DELAY:
      crDelay = static_cast<int32_t>(lParam);
      break;
    case CMD_SEND_TEXT_FILE:
      if (text != nullptr) sendTextFile(text);
      break;
    case CMD_SEND_TEXT_FILE_DIALOG:
      sendTextFileDialog();
      break;
    case CMD_CANCEL_TEXT_SEND:
      textSending = 0;
      break;
    case CMD_PASTE:
      paste(lParam);
      break;
    case CMD_SEND_RECENT_FILE_NAME:
      sendRecentName(-1);
      break;
    default:
      if (id >= kRecentNameFirst && id < kRecentNameFirst + kRecentNameCount) {
        sendRecentName(static_cast<int>(id - kRecentNameFirst));
        break;
      }
      return false;
  }
  if (result != nullptr) *result = 0;
  return true;
}
