// The backlog loader thread.
#include "terminal/backlog_loader.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <chrono>

#include "terminal/backlog_file.h"
#include "terminal/backlog_ring.h"

namespace {

// The batch class, never the idle class: a thread of the idle class may
// get no CPU for seconds while busy threads fill them, and the window that
// hurries the load waits for it; it may hold a lock the window needs (the
// allocator's, the thread library's) all that time, and it could not leave
// that class before it ran again.  Any thread leaves the batch class.
//
// Best effort: the scheduler may refuse (then the thread keeps its class).
void setIdle(bool idle) {
  sched_param parameters{};
  parameters.sched_priority = 0;
  pthread_setschedparam(pthread_self(), idle ? SCHED_BATCH : SCHED_OTHER, &parameters);
}

}  // namespace

BacklogLoader::BacklogLoader(BacklogRing& ring) : ring_(ring) {}

BacklogLoader::~BacklogLoader() { finish(); }

void BacklogLoader::start(const std::string& path, std::function<void(int error)> failed) {
  finish();
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this, path, failed = std::move(failed)] { run(path, failed); });
}

void BacklogLoader::hurry() {
  {
    std::lock_guard<std::mutex> hold(hurryLock_);
    hurried_.store(true, std::memory_order_release);
  }
  hurryWake_.notify_all();
}

void BacklogLoader::finish() {
  if (!thread_.joinable()) return;
  hurry();
  thread_.join();
}

void BacklogLoader::pause() {
  if (sleep_) {
    sleep_(kPauseMs);
    return;
  }
  std::unique_lock<std::mutex> hold(hurryLock_);
  hurryWake_.wait_for(hold, std::chrono::milliseconds(kPauseMs), [this] { return hurried(); });
}

void BacklogLoader::run(std::string path, const std::function<void(int)>& failed) {
  bool idle = !hurried();
  if (idle) setIdle(true);
  int counter = 0;
  const bool read = readBacklogFile(path, ring_.lineWidth(), [&](std::string_view piece) {
    ring_.put(piece);
    ring_.putChar('\r');
    ring_.putChar('\n');
    if (hurried()) {
      if (idle) {
        idle = false;
        setIdle(false);
      }
      return;
    }
    if (++counter >= kBatchLines) {
      counter = 0;
      if (progress_) progress_();
      pause();
    }
  });
  if (!read && failed) failed(errno);
  if (progress_) progress_();
  if (idle) setIdle(false);
  if (finished_) finished_();
  running_.store(false, std::memory_order_release);
}
