// Sending a text file line by line, one queued message processed between
// lines so that commands, ticks and received data are served meanwhile.
#include "send_ids.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_file.h"
#include "terminal/send_path.h"

using namespace send_ids;

void SendPath::sendTextFile(LPCSTR path) {
  TextFile file;
  if (path == nullptr || !file.openRead(path)) {
    host_.showErrorWithText(IDS_CANNOT_OPEN_FILE, path != nullptr ? path : "");
    return;
  }
  textSending = 1;
  host_.commandIconNotice(CMD_ICON_DOWN, CMD_SEND_TEXT_FILE_DIALOG);
  char line[SEND_TEXT_LINE_BYTES];
  // CR is kept and LF dropped: a file with CR LF line ends sends CR, one
  // with LF alone sends no line ends.
  while (host_.sendPortOpen() && textSending) {
    if (file.readLine(line, sizeof line, 1) == 0) break;
    sendString(line);
    host_.pumpMessage();
  }
  textSending = 0;
  host_.commandIconNotice(CMD_ICON_UP, CMD_SEND_TEXT_FILE_DIALOG);
  file.close();
}

void SendPath::sendTextFileDialog() {
  char title[SEND_TEXT_FILE_TITLE_BYTES] = {};
  if (XLoadString != nullptr) XLoadString(SEND_TEXT_FILE_TITLE_ID, title, sizeof title);
  char path[SEND_PATH_BYTES] = {};
  if (!host_.chooseOpenFile(Settings.Directory.Send, title, path)) return;
  path[SEND_PATH_BYTES - 1] = '\0';
  sendTextFile(path);
}
