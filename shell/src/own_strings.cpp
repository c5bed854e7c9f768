// The program's own string table: the boolean words, the English error
// texts and the version strings.  The resource library has the same ids and
// takes precedence once it is bound.
#include <cstring>

#include "shell/resource.h"

namespace {

const StringResource kOwnStrings[] = {
    {IDS_TRUE, "True"},
    {IDS_FALSE, "False"},
    {IDS_YES, "Yes"},
    {IDS_NO, "No"},
    {IDS_FAILURE_SET_UP_SERIAL, "Failure set up serial"},
    {IDS_FAILURE_SET_UP_BAUDRATE, "Failure set up baudrate"},
    {IDS_FAILURE_DOWNLOAD, "Failure download"},
    {IDS_FAILURE_UPLOAD, "Failure upload"},
    {IDS_CANNOT_OPEN_FILE, "Can not open file"},
    {IDS_CANNOT_CREATE_FILE, "Can not create file"},
    {IDS_CANNOT_WRITE_FILE, "Can not write file"},
    {IDS_CANNOT_READ_FILE, "Can not read file"},
    {IDS_FAILURE_READ_DLL, "Failure read DLL"},
    {IDS_NOT_MATCH_MACRO_ID, "Not match macro ID"},
    {IDS_STACK_OVERFLOW, "stack over flow"},
    {IDS_NOT_ENOUGH_MEMORY, "Not enough memory"},
    {IDS_FAILURE_INIT_SERIAL_PORT, "Failure initialize serial port"},
    {IDS_BAD_BAUDRATE, "Appoint be correct baudrate"},
    {IDS_BUFFER_TOO_LARGE, "Buffer size must be under 32768"},
    {IDS_FAILURE_INIT_TIMER, "Failure initalize timer"},
    {IDS_FAILURE_DELETE_TIMER, "Failure delete timer"},
    {IDS_MACRO_PASSWORD_DENIED, "Illegal get password from macro"},
    {IDS_FAILURE_SEND_MAIL, "Failure send mail"},
    {IDS_SELECT_ITEM_FIRST, "Click want be correct item"},
    {IDS_CANNOT_MAKE_FOLDER, "Can not make folder"},
    {IDS_RUNNING_ON_OTHER_DISPLAY,
     "QORWin32 is already running on another display: its window can not be shown on this "
     "display."},
    {IDS_VERSION_TEXT, "β-G8"},
    {IDS_VERSION_NUMBER, "1.32"},
};

}  // namespace

QOR_MODULE_STRINGS(kOwnStrings)

int loadOwnText(UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  LoadString(ownInstance(), id, buffer, size);
  if (buffer[0] == '\0') {
    // The table may be registered under another module handle than the
    // one asked (a program that set programInstance to something else).
    LoadString(QorThisModule(), id, buffer, size);
  }
  buffer[size - 1] = '\0';
  return static_cast<int>(std::strlen(buffer));
}
