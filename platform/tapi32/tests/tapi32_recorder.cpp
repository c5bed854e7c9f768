// A TAPI32 for the tests of its callers (built into a tests folder, never
// the install folder): every line call becomes one line of a transcript,
// with the call parameters in full, and answers as the test set it up.
// Requests succeed with a positive id whose LINE_REPLY (result 0 unless
// set otherwise) is posted to the initialising thread, as TAPI32 does;
// the test posts the call's states itself.  Built a second time without
// lineGetCallStatus, as a TAPI32 that lacks one of the twelve.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "tapi.h"

namespace {

// Plays a telephone service for tests: a line function first writes its arguments to a transcript,
// then returns the result the test set under its name, or success. A request that is taken also
// queues a notice and posts a window message, and the window procedure hands that notice to the
// callback. This happens on the thread that initialised, and only while it dispatches messages, so
// a test initialises first and then pumps. The transcript, answers and notices are shared under
// one mutex.
constexpr char kNoticeClass[] = "QorTapiRecorderNotices";
// The three handles are fixed and differ, so a transcript shows when a line is passed where a call
// belongs.
constexpr HLINEAPP kApp = 1;
constexpr HLINE kLine = 2;
constexpr HCALL kCall = 3;

struct Notice {
  DWORD device;
  DWORD message;
  DWORD_PTR param1;
  DWORD_PTR param2;
};

// What a call answers: `result` for the next `times` calls (-1: all of
// them); a request's reply result.
struct Answer {
  LONG result = 0;
  // At 0 the result is ignored and the call succeeds; above 0 it counts down, and a negative value
  // never runs out.
  int times = 0;
  // Read apart from times: a request that is taken carries this in its LINE_REPLY even when the
  // count is 0.
  LONG reply = 0;
};

std::mutex gLock;
std::string gTranscript;
std::map<std::string, Answer> gAnswers;
// Filled at the back by post and emptied from the front by noticeProc, one for each window
// message, which keeps the order.
std::deque<Notice> gNotices;
LINECALLBACK gCallback = nullptr;
HWND gWindow = nullptr;
// RecorderReset leaves this running, so the ids of one test do not come up again in the next.
LONG gNextRequest = 0;
HANDLE gDevice = nullptr;
// By default the handle lies right behind the VARSTRING header, and the size covers the handle
// alone.
DWORD gDeviceOffset = sizeof(VARSTRING);
DWORD gDeviceSize = sizeof(HANDLE);
DWORD gCallState = LINECALLSTATE_CONNECTED;

void record(const std::string& line) {
  std::lock_guard<std::mutex> hold(gLock);
  gTranscript += line + "\n";
}

std::string hex(DWORD value) {
  // "0x", eight digits and the terminator take 11 bytes at most.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

std::string quoted(LPCSTR text) {
  // A null pointer prints without quotes, so it differs from an empty string and from the text
  // "(null)".
  return text == nullptr ? "(null)" : "\"" + std::string(text) + "\"";
}

// The result the test set for this call of `name`, else 0.
LONG answer(const char* name) {
  std::lock_guard<std::mutex> hold(gLock);
  auto it = gAnswers.find(name);
  if (it == gAnswers.end() || it->second.times == 0) return 0;
  // Set to 2, the result is given twice and the third call gets 0; -1 is not counted down and so
  // lasts.
  if (it->second.times > 0) --it->second.times;
  return it->second.result;
}

// Leaves the count alone, since answer has already used up one for the same request.
LONG replyResult(const char* name) {
  std::lock_guard<std::mutex> hold(gLock);
  auto it = gAnswers.find(name);
  return it == gAnswers.end() ? 0 : it->second.reply;
}

void post(const Notice& notice) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    gNotices.push_back(notice);
  }
  // The message carries no data and only wakes noticeProc. It follows the push, so the notice is
  // in the queue by the time the message is handled.
  PostMessage(gWindow, TAPI_NOTICE_MESSAGE, 0, 0);
}

// An asynchronous request: the set failure at once, else an id whose
// reply follows.
LONG request(const char* name) {
  // A set result other than 0 goes back as it is, and no LINE_REPLY follows it.
  if (const LONG refused = answer(name); refused != 0) return refused;
  const LONG id = ++gNextRequest;
  // The cast through DWORD stops a negative result from being sign-extended in a 64-bit parameter:
  // -1 travels as 0xffffffff, and a cast back to LONG gives -1 again.
  post(Notice{0, LINE_REPLY, static_cast<DWORD_PTR>(id),
              static_cast<DWORD_PTR>(static_cast<DWORD>(replyResult(name)))});
  return id;
}

LRESULT CALLBACK noticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != TAPI_NOTICE_MESSAGE) return DefWindowProc(hwnd, message, wParam, lParam);
  Notice notice{};
  LINECALLBACK callback = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (gNotices.empty()) return 0;
    notice = gNotices.front();
    gNotices.pop_front();
    // Copied here and called after the lock is released: the callback may call line functions,
    // which take gLock themselves, and one thread cannot lock a std::mutex twice.
    callback = gCallback;
  }
  if (callback) callback(notice.device, notice.message, 0, notice.param1, notice.param2, 0);
  return 0;
}

std::string callParams(const LINECALLPARAMS* p) {
  if (p == nullptr) return "params=(null)";
  char text[256];
  std::snprintf(text, sizeof text,
                "total=%u bearer=%u media=%s flags=%u addressMode=%u addressId=%u "
                "displayable=%u+%u",
                p->dwTotalSize, p->dwBearerMode, hex(p->dwMediaMode).c_str(), p->dwCallParamFlags,
                p->dwAddressMode, p->dwAddressID, p->dwDisplayableAddressOffset,
                p->dwDisplayableAddressSize);
  std::string out = text;
  const DWORD at = p->dwDisplayableAddressOffset;
  // The address is read only if it starts behind the fixed structure and inside the block, so an
  // offset of 0 adds nothing.
  if (at >= sizeof(LINECALLPARAMS) && at < p->dwTotalSize) {
    const char* address = reinterpret_cast<const char*>(p) + at;
    // strnlen keeps an address without a terminator inside the block: with a total of 1000 and an
    // offset of 990, at most 10 bytes are read.
    out += " " + quoted(std::string(address, strnlen(address, p->dwTotalSize - at)).c_str());
  }
  // The rest of the block stays zero.
  const BYTE* bytes = reinterpret_cast<const BYTE*>(p);
  // Runs from dwMinRate up to, but not including, dwMediaMode. Each non-zero byte adds the words
  // once more.
  for (size_t i = offsetof(LINECALLPARAMS, dwMinRate); i < offsetof(LINECALLPARAMS, dwMediaMode);
       ++i) {
    if (bytes[i] != 0) out += " rates-set";
  }
  return out;
}

}  // namespace

// The test's side.
// clang-format off
QOR_EXPORT const char* RecorderTakeTranscript();
QOR_EXPORT void RecorderReset();
QOR_EXPORT void RecorderAnswer(const char* name, LONG result, int times, LONG reply);
QOR_EXPORT void RecorderSetDevice(HANDLE device, DWORD offset, DWORD size);
QOR_EXPORT void RecorderSetCallState(DWORD state);
QOR_EXPORT void RecorderPostCallState(DWORD state, DWORD mode);
// clang-format on

const char* RecorderTakeTranscript() {
  // Static, so the returned pointer outlives the call; its text holds until the next take.
  static std::string taken;
  std::lock_guard<std::mutex> hold(gLock);
  taken.swap(gTranscript);
  // After the swap this holds the text of the previous take, which would otherwise come back in
  // front of new lines.
  gTranscript.clear();
  return taken.c_str();
}

// Also ends what an initialise left (its notices go unheard).
void RecorderReset() {
  // The window goes before its class, which cannot be unregistered while a window of it exists. A
  // window can be destroyed only by the thread that created it, so call this on the initialising
  // thread.
  if (gWindow) DestroyWindow(gWindow);
  gWindow = nullptr;
  UnregisterClass(kNoticeClass, nullptr);
  std::lock_guard<std::mutex> hold(gLock);
  gCallback = nullptr;
  gTranscript.clear();
  gAnswers.clear();
  gNotices.clear();
  gDevice = nullptr;
  gDeviceOffset = sizeof(VARSTRING);
  gDeviceSize = sizeof(HANDLE);
  gCallState = LINECALLSTATE_CONNECTED;
}

void RecorderAnswer(const char* name, LONG result, int times, LONG reply) {
  std::lock_guard<std::mutex> hold(gLock);
  // Replaces the whole entry: what was left of an earlier count and its reply are gone.
  gAnswers[name] = Answer{result, times, reply};
}

// Stored as given, so a test can report an offset beyond the caller's block or a size that does
// not fit a handle.
void RecorderSetDevice(HANDLE device, DWORD offset, DWORD size) {
  std::lock_guard<std::mutex> hold(gLock);
  gDevice = device;
  gDeviceOffset = offset;
  gDeviceSize = size;
}

void RecorderSetCallState(DWORD state) {
  std::lock_guard<std::mutex> hold(gLock);
  // Changes what lineGetCallStatus reports and sends no notice.
  gCallState = state;
}

void RecorderPostCallState(DWORD state, DWORD mode) {
  // Leaves gCallState as it is; a test that wants the status to agree sets it as well.
  post(Notice{kCall, LINE_CALLSTATE, state, mode});
}

LONG lineInitialize(LPHLINEAPP app, HINSTANCE instance, LINECALLBACK callback, LPCSTR appName,
                    LPDWORD deviceCount) {
  char module[32];
  std::snprintf(module, sizeof module, "%p", static_cast<void*>(instance));
  record("lineInitialize module=" + std::string(module) + " app=" + quoted(appName));
  // The call is already in the transcript, so refused calls show there too. A refusal creates no
  // window and leaves the out parameters untouched.
  if (const LONG refused = answer("lineInitialize"); refused != 0) return refused;
  WNDCLASS wc{};
  wc.lpfnWndProc = noticeProc;
  wc.lpszClassName = kNoticeClass;
  RegisterClass(&wc);
  // A message-only window belongs to the thread that creates it, which is what brings the callback
  // to the initialising thread.
  gWindow =
      CreateWindowEx(0, kNoticeClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  gCallback = callback;
  *app = kApp;
  *deviceCount = 9;
  return 0;
}

LONG lineShutdown(HLINEAPP app) {
  record("lineShutdown app=" + std::to_string(app));
  // A refused shutdown keeps the window, so notices go on arriving.
  if (const LONG refused = answer("lineShutdown"); refused != 0) return refused;
  if (gWindow) DestroyWindow(gWindow);
  gWindow = nullptr;
  UnregisterClass(kNoticeClass, nullptr);
  return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP, DWORD device, DWORD low, DWORD high, LPDWORD version,
                             LPLINEEXTENSIONID) {
  record("lineNegotiateAPIVersion device=" + std::to_string(device) + " versions=" + hex(low) +
         ".." + hex(high));
  // The range is recorded but not compared: a call that is not refused gets TAPI_VERSION_1_4.
  if (const LONG refused = answer("lineNegotiateAPIVersion"); refused != 0) return refused;
  *version = TAPI_VERSION_1_4;
  return 0;
}

LONG lineOpen(HLINEAPP, DWORD device, LPHLINE line, DWORD version, DWORD extVersion, DWORD_PTR,
              DWORD privileges, DWORD mediaModes, LPLINECALLPARAMS params) {
  record("lineOpen device=" + std::to_string(device) + " version=" + hex(version) +
         " ext=" + std::to_string(extVersion) + " privileges=" + std::to_string(privileges) +
         " media=" + hex(mediaModes) + (params ? " params" : ""));
  if (const LONG refused = answer("lineOpen"); refused != 0) return refused;
  *line = kLine;
  return 0;
}

LONG lineSetStatusMessages(HLINE line, DWORD lineStates, DWORD addressStates) {
  record("lineSetStatusMessages line=" + std::to_string(line) + " states=" + hex(lineStates) +
         " address=" + hex(addressStates));
  // Not a request: this result is the whole answer, with no reply to follow.
  return answer("lineSetStatusMessages");
}

LONG lineMakeCall(HLINE line, LPHCALL call, LPCSTR address, DWORD countryCode,
                  LPLINECALLPARAMS params) {
  record("lineMakeCall line=" + std::to_string(line) + " address=" + quoted(address) +
         " country=" + std::to_string(countryCode) + " " + callParams(params));
  const LONG id = request("lineMakeCall");
  // The handle is written only for a positive result; after a refusal the caller's variable keeps
  // its value.
  if (id > 0) *call = kCall;
  return id;
}

LONG lineDial(HCALL call, LPCSTR address, DWORD countryCode) {
  record("lineDial call=" + std::to_string(call) + " address=" + quoted(address) +
         " country=" + std::to_string(countryCode));
  return request("lineDial");
}

LONG lineDrop(HCALL call, LPCSTR userInfo, DWORD size) {
  record("lineDrop call=" + std::to_string(call) + (userInfo ? " info" : "") +
         " size=" + std::to_string(size));
  // Only the reply follows; an idle state has to come from RecorderPostCallState.
  return request("lineDrop");
}

LONG lineClose(HLINE line) {
  record("lineClose line=" + std::to_string(line));
  return answer("lineClose");
}

LONG lineDeallocateCall(HCALL call) {
  record("lineDeallocateCall call=" + std::to_string(call));
  return answer("lineDeallocateCall");
}

#ifndef QOR_RECORDER_WITHOUT_CALL_STATUS
LONG lineGetCallStatus(HCALL call, LPLINECALLSTATUS status) {
  record("lineGetCallStatus call=" + std::to_string(call) +
         " size=" + std::to_string(status->dwTotalSize));
  if (const LONG refused = answer("lineGetCallStatus"); refused != 0) return refused;
  std::lock_guard<std::mutex> hold(gLock);
  // The only field written; the others keep what the caller put there.
  status->dwCallState = gCallState;
  return 0;
}
#endif

LONG lineGetID(HLINE line, DWORD addressId, HCALL call, DWORD select, LPVARSTRING id,
               LPCSTR deviceClass) {
  record("lineGetID line=" + std::to_string(line) + " address=" + std::to_string(addressId) +
         " call=" + std::to_string(call) + " select=" + std::to_string(select) +
         " class=" + quoted(deviceClass) + " size=" + std::to_string(id->dwTotalSize));
  if (const LONG refused = answer("lineGetID"); refused != 0) return refused;
  std::lock_guard<std::mutex> hold(gLock);
  id->dwStringFormat = STRINGFORMAT_BINARY;
  id->dwStringOffset = gDeviceOffset;
  id->dwStringSize = gDeviceSize;
  id->dwNeededSize = gDeviceOffset + sizeof(HANDLE);
  // The handle is copied only if it fits. With an offset of 24, an 8-byte handle and a total of
  // 28, the needed size is 32: the caller gets that number, no handle, and still a result of 0.
  if (gDeviceOffset + sizeof(HANDLE) <= id->dwTotalSize) {
    std::memcpy(reinterpret_cast<BYTE*>(id) + gDeviceOffset, &gDevice, sizeof(HANDLE));
    id->dwUsedSize = id->dwNeededSize;
  }
  return 0;
}
