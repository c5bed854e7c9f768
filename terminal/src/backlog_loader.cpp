// The backlog loader thread.
#include "terminal/backlog_loader.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "terminal/backlog_file.h"
#include "terminal/backlog_ring.h"

namespace {

// The idle class only where the thread may leave it again (a hurried load
// runs at normal priority, or a busy machine would starve it while the
// window waits): that takes the right to set nice 0, which RLIMIT_NICE or
// the superuser gives; otherwise the batch class, which any thread leaves.
bool mayLeaveIdle() {
  rlimit limit{};
  return ::geteuid() == 0 || (::getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 20);
}

// Best effort: the scheduler may refuse (then the thread keeps its class).
void setIdle(pthread_t thread, bool idle) {
  sched_param parameters{};
  parameters.sched_priority = 0;
  const int lowered = mayLeaveIdle() ? SCHED_IDLE : SCHED_BATCH;
  pthread_setschedparam(thread, idle ? lowered : SCHED_OTHER, &parameters);
}

}  // namespace

BacklogLoader::BacklogLoader(BacklogRing& ring) : ring_(ring) {}

BacklogLoader::~BacklogLoader() { finish(); }

void BacklogLoader::start(const std::string& path, std::function<void(int error)> failed) {
  finish();
  running_.store(true, std::memory_order_release);
  // The loader is lowered here, before it runs (it waits for the lock):
  // a thread that lowered itself could be kept off the CPUs before it
  // went on, holding whatever it held.
  std::lock_guard<std::mutex> hold(hurryLock_);
  thread_ = std::thread([this, path, failed = std::move(failed)] { run(path, failed); });
  if (!hurried()) {
    setIdle(thread_.native_handle(), true);
    loaderLowered_ = true;
  }
}

void BacklogLoader::hurry() {
  {
    std::lock_guard<std::mutex> hold(hurryLock_);
    hurried_.store(true, std::memory_order_release);
    // The hurrying thread lifts the loader out of the lowered class: on
    // busy CPUs the loader itself might not run for seconds to do so,
    // while the window waits for it.
    if (loaderLowered_) setIdle(thread_.native_handle(), false);
    loaderLowered_ = false;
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
  { std::lock_guard<std::mutex> started(hurryLock_); }  // start() has lowered it
  int counter = 0;
  const bool read = readBacklogFile(path, ring_.lineWidth(), [&](std::string_view piece) {
    ring_.put(piece);
    ring_.putChar('\r');
    ring_.putChar('\n');
    if (hurried()) return;
    if (++counter >= kBatchLines) {
      counter = 0;
      if (progress_) progress_();
      pause();
    }
  });
  if (!read && failed) failed(errno);
  if (progress_) progress_();
  bool lowered = false;
  {
    std::lock_guard<std::mutex> hold(hurryLock_);
    lowered = loaderLowered_;
    loaderLowered_ = false;
  }
  if (lowered) setIdle(pthread_self(), false);
  if (finished_) finished_();
  running_.store(false, std::memory_order_release);
}
