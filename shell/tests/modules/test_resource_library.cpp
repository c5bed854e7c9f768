// A resource library for the tests: XLoadString with a few texts of its
// own (QOR_SHELL_RES_OK), or a library without that export.
#include <cstring>

#include "win.h"

#ifdef QOR_SHELL_RES_OK
QOR_EXPORT int XLoadString(UINT id, LPSTR buffer, int size) {
  const char* text = "";
  switch (id) {
    case 17664:
      text = "TRUE";
      break;  // the four words, in other case
    case 17665:
      text = "FALSE";
      break;
    case 17666:
      text = "YES";
      break;
    case 17667:
      text = "NO";
      break;
    case 17924:
      text = "ファイルを開けません";
      break;
    case 17926:
      text = "書き込み失敗";
      break;
    case 17928:
      text = "DLL 読み込み失敗";
      break;
    case 0x4700:
      text = "日";
      break;
    case 0x4701:
      text = "月";
      break;
    case 0x4702:
      text = "火";
      break;
    case 0x4703:
      text = "水";
      break;
    case 0x4704:
      text = "木";
      break;
    case 0x4705:
      text = "金";
      break;
    case 0x4706:
      text = "土";
      break;
    case 0x6508:
      text = "前";
      break;
    case 0x6509:
      text = "次";
      break;
    case 0x7800:
      text = "left_on.bmp";
      break;
    case 0x7801:
      text = "left_off.bmp";
      break;
    case 0x7802:
      text = "right_on.bmp";
      break;
    case 0x7803:
      text = "right_off.bmp";
      break;
    case 99999:
      text = "a text much longer than any buffer a caller would give for it";
      break;
    default:
      break;
  }
  // Deliberately careless: fills the buffer without room for a terminator
  // when the text is long (a library must not be able to overrun us).
  size_t length = std::strlen(text);
  if (static_cast<int>(length) >= size) {
    std::memcpy(buffer, text, static_cast<size_t>(size));
    return size;
  }
  std::memcpy(buffer, text, length + 1);
  return static_cast<int>(length);
}
#else
QOR_EXPORT int SomethingElse() { return 0; }
#endif
