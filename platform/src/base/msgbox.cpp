// Message boxes and beeps.  A box goes to the presenter a caller
// installed; without one the display may show it on the screen (its
// messageBox hook), and otherwise it is recorded and answered with its
// default button (or with an answer a test queued).  Beeps go to their
// presenter or are recorded.
#include <deque>
#include <mutex>
#include <vector>

#include "win.h"
#include "win/testing.h"
#include "window_hooks.h"

namespace qor::platform {
namespace {

struct Recorder {
  std::mutex mutex;
  MessageBoxPresenter presenter = nullptr;
  MessageBeepPresenter beepPresenter = nullptr;
  std::vector<MessageBoxRecord> boxes;
  std::deque<int> answers;
  std::vector<UINT> beeps;
};

Recorder& recorder() {
  static Recorder* instance = new Recorder;
  return *instance;
}

// The buttons of each MB_ type, left to right.
std::vector<int> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int defaultButton(UINT type) {
  std::vector<int> buttons = buttonsOf(type);
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

// A queued answer counts when the box has that button; otherwise the box
// takes its default and the answer is used up all the same.
int headlessAnswer(Recorder& r, UINT type) {
  int answer = defaultButton(type);
  if (!r.answers.empty()) {
    int queued = r.answers.front();
    r.answers.pop_front();
    for (int button : buttonsOf(type)) {
      if (button == queued) answer = queued;
    }
  }
  return answer;
}

}  // namespace
}  // namespace qor::platform

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  auto& r = qor::platform::recorder();
  MessageBoxPresenter presenter;
  {
    std::lock_guard lock(r.mutex);
    presenter = r.presenter;
  }
  if (presenter) return presenter(owner, text, caption, type);
  int answer = 0;
  auto onScreen = qor::platform::windowHooks().messageBox;
  if (onScreen && onScreen(owner, text, caption, type, &answer)) return answer;
  return RecordMessageBox(owner, text, caption, type);
}

int RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  auto& r = qor::platform::recorder();
  std::lock_guard lock(r.mutex);
  int answer = qor::platform::headlessAnswer(r, type);
  r.boxes.push_back({owner, text ? text : "", caption ? caption : "", type, answer});
  return answer;
}

BOOL MessageBeep(UINT type) {
  auto& r = qor::platform::recorder();
  MessageBeepPresenter presenter;
  {
    std::lock_guard lock(r.mutex);
    presenter = r.beepPresenter;
    if (!presenter) r.beeps.push_back(type);
  }
  if (presenter) presenter(type);
  return TRUE;
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  auto& r = qor::platform::recorder();
  std::lock_guard lock(r.mutex);
  MessageBoxPresenter previous = r.presenter;
  r.presenter = presenter;
  return previous;
}

MessageBeepPresenter SetMessageBeepPresenter(MessageBeepPresenter presenter) {
  auto& r = qor::platform::recorder();
  std::lock_guard lock(r.mutex);
  MessageBeepPresenter previous = r.beepPresenter;
  r.beepPresenter = presenter;
  return previous;
}

std::vector<MessageBoxRecord> TakeMessageBoxRecords() {
  auto& r = qor::platform::recorder();
  std::lock_guard lock(r.mutex);
  std::vector<MessageBoxRecord> taken;
  taken.swap(r.boxes);
  return taken;
}

void QueueMessageBoxAnswers(const std::vector<int>& answers) {
  auto& r = qor::platform::recorder();
  std::lock_guard lock(r.mutex);
  r.answers.insert(r.answers.end(), answers.begin(), answers.end());
}

std::vector<UINT> TakeBeepRecords() {
  auto& r = qor::platform::recorder();
  std::lock_guard lock(r.mutex);
  std::vector<UINT> taken;
  taken.swap(r.beeps);
  return taken;
}
