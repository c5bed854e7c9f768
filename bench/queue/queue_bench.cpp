// Speed of the platform layer's message paths: posting and reading on one
// thread, posting from another thread, SendMessage across threads (a round
// trip through the other thread's queue), and creating and destroying a
// window.  Prints operations per second for each.
//
//   queue_bench [count]      (default 200000)
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "win.h"

namespace {

// Wall-clock seconds (<chrono> does not build with the program's code page).
double now() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kStop = WM_USER + 2;

// A ping returns wParam + 1, so a sent ping with wParam 0 yields 1, which crossThreadSend adds up
// as proof that this procedure answered. For posted pings the result goes nowhere.
LRESULT CALLBACK benchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kPing) return static_cast<LRESULT>(wParam) + 1;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND makeWindow() {
  return CreateWindowEx(0, "QueueBenchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                        nullptr);
}

void report(const char* what, long count, double seconds) {
  std::printf("%-34s %10.0f per second  (%ld in %.3f s)\n", what,
              static_cast<double>(count) / seconds, count, seconds);
}

void sameThreadPostAndGet(long count) {
  HWND w = makeWindow();
  MSG msg;
  double start = now();
  long done = 0;
  while (done < count) {
    // Batches stay below the queue's limit on posted messages.
    long batch = count - done < 5000 ? count - done : 5000;
    for (long i = 0; i < batch; ++i) PostMessage(w, kPing, 0, 0);
    // GetMessage blocks on an empty queue, so this loop takes as many messages as the batch posted
    // instead of looking for an end.
    for (long i = 0; i < batch; ++i) {
      GetMessage(&msg, nullptr, 0, 0);
      DispatchMessage(&msg);
    }
    done += batch;
  }
  report("post + get + dispatch, one thread", count, now() - start);
  DestroyWindow(w);
}

struct PosterArgs {
  HWND target;
  long count;
};

DWORD CALLBACK poster(LPVOID parameter) {
  auto* args = static_cast<PosterArgs*>(parameter);
  // The index moves on only after a successful post, so a full queue delays a ping but does not
  // drop it from the count.
  for (long i = 0; i < args->count;) {
    if (PostMessage(args->target, kPing, 0, 0)) {
      ++i;
    } else {
      Sleep(0);  // queue full: let the reader catch up
    }
  }
  PostMessage(args->target, kStop, 0, 0);
  return 0;
}

// The calling thread owns the window, so the pings land in its queue. They are counted without
// being dispatched, which leaves the window procedure out of this figure; kStop ends the loop and
// is not counted.
void crossThreadPost(long count) {
  HWND w = makeWindow();
  PosterArgs args{w, count};
  double start = now();
  // The clock is already running, so the time includes starting the thread.
  HANDLE thread = CreateThread(nullptr, 0, poster, &args, 0, nullptr);
  MSG msg;
  long received = 0;
  while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kStop) ++received;
  report("post from another thread + get", received, now() - start);
  // The poster holds a pointer to args on this stack frame, so the frame must outlive the thread.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  DestroyWindow(w);
}

struct ServerArgs {
  HANDLE ready;
  HWND window;
};

// The window is made here because its messages go to the thread that creates it, and only that
// thread may destroy it. Sent pings are handled inside GetMessage, which does not return them; the
// loop ends when WM_QUIT makes it return 0.
DWORD CALLBACK server(LPVOID parameter) {
  auto* args = static_cast<ServerArgs*>(parameter);
  args->window = makeWindow();
  // Signalled only after the handle is stored, so crossThreadSend reads args.window once it has
  // been filled in.
  SetEvent(args->ready);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  DestroyWindow(args->window);
  return 0;
}

void crossThreadSend(long count) {
  ServerArgs args{CreateEvent(nullptr, TRUE, FALSE, nullptr), nullptr};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, server, &args, 0, &id);
  WaitForSingleObject(args.ready, INFINITE);
  double start = now();
  long sum = 0;
  // Each send waits for the other thread's answer of 1, so the sum must equal count.
  for (long i = 0; i < count; ++i) sum += SendMessage(args.window, kPing, 0, 0);
  report("SendMessage to another thread", count, now() - start);
  if (sum != count) std::printf("  wrong results: %ld of %ld\n", sum, count);
  // WM_QUIT goes to the thread, not to a window. The server has a message queue by now, since it
  // has created a window.
  PostThreadMessage(id, WM_QUIT, 0, 0);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(args.ready);
}

void createAndDestroy(long count) {
  double start = now();
  for (long i = 0; i < count; ++i) DestroyWindow(makeWindow());
  report("create + destroy a window", count, now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc > 1 ? std::atol(argv[1]) : 200000;
  // atol gives 0 for text that is no number, so such an argument falls back to the default too.
  if (count <= 0) count = 200000;
  WNDCLASS wc{};
  wc.lpfnWndProc = benchProc;
  wc.lpszClassName = "QueueBenchClass";
  RegisterClass(&wc);
  sameThreadPostAndGet(count);
  crossThreadPost(count);
  crossThreadSend(count / 4);
  createAndDestroy(count / 4);
  return 0;
}
