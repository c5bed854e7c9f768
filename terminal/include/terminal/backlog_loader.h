// The backlog loader: a file read into a ring on a thread of its own, at
// idle priority, pausing after every 201 lines until it is hurried.  One
// load runs at a time: a new one hurries the running one and waits for it.
// Once hurried, a loader stays hurried (later loads run without pauses, at
// normal priority).  The loader is the ring's only writer while it runs:
// another writer (received bytes) first asks running() and, when it is,
// calls finish().  The ring outlives the loader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class BacklogRing;

class BacklogLoader {
 public:
  static constexpr int kBatchLines = 201;
  static constexpr int kPauseMs = 1000;

  explicit BacklogLoader(BacklogRing& ring);
  ~BacklogLoader();  // hurries and waits
  BacklogLoader(const BacklogLoader&) = delete;
  BacklogLoader& operator=(const BacklogLoader&) = delete;

  // The pause between batches, on the loader thread; by default a wait
  // that a hurry ends at once.  Set before start.
  void setSleep(std::function<void(int ms)> sleep) { sleep_ = std::move(sleep); }
  // After each batch and at the end of a load, on the loader thread.
  void setProgress(std::function<void()> progress) { progress_ = std::move(progress); }
  // When a load has ended, on the loader thread, after its last line.
  void setFinished(std::function<void()> finished) { finished_ = std::move(finished); }

  // Starts loading path (a missing or unreadable file loads nothing).
  // Paused unless hurried.  A file that cannot be opened or read is
  // handed to failed with its errno, on the loader thread, before the
  // load ends.
  void start(const std::string& path, std::function<void(int error)> failed = nullptr);
  // The rest without pauses, now and for every later load.
  void hurry();
  bool hurried() const { return hurried_.load(std::memory_order_acquire); }
  // Whether a load runs; cheap, for every received byte.
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Hurries a running load and waits for its end.
  void finish();

 private:
  void run(std::string path, const std::function<void(int)>& failed);
  void pause();

  BacklogRing& ring_;
  std::function<void(int)> sleep_;
  std::function<void()> progress_;
  std::function<void()> finished_;
  std::thread thread_;
  std::atomic<bool> hurried_ = false;
  std::atomic<bool> running_ = false;
  std::mutex hurryLock_;
  std::condition_variable hurryWake_;
};
