// The dialler's states: the table of its transitions and their names.
#include <cstdlib>
#include <cstdio>

#include "directory/dialer.h"

DialStateWatcher* dialStateWatcher = nullptr;

namespace {

struct Transition {
  DialState from, to;
};

// The changes a dial makes, in the order of an attempt.
constexpr Transition kTransitions[] = {
    // The attempt starts: the modem's initialisation, a dial at once (a
    // network host, TAPI, no initialisation), or an entry without a number
    // taken as connected.
    {DIAL_START, DIAL_INIT_SENT},
    {DIAL_START, DIAL_DIAL},
    {DIAL_START, DIAL_WAIT_RESULT},
    // The modem answered its initialisation: a pause of one notice.
    {DIAL_INIT_SENT, DIAL_PAUSE},
    {DIAL_PAUSE, DIAL_DIAL},
    // The dial: a network call, or the dial command (modem or TAPI).
    {DIAL_DIAL, DIAL_WAIT_HOST},
    {DIAL_DIAL, DIAL_WAIT_RESULT},
    // The modem's answer: busy or failed on the last entry, connected with
    // more to follow; TAPI refusing the dial command ends the dial.
    {DIAL_WAIT_RESULT, DIAL_REDIAL},
    {DIAL_WAIT_RESULT, DIAL_CONNECTED_MORE},
    {DIAL_WAIT_RESULT, DIAL_TAPI_REFUSED},
    // The redial time, counted down (none: the dial at once).
    {DIAL_REDIAL, DIAL_PAUSE},
    // The network host's answer.
    {DIAL_WAIT_HOST, DIAL_HOST_CONNECTED},
    {DIAL_WAIT_HOST, DIAL_HOST_FAILED},
    {DIAL_HOST_CONNECTED, DIAL_WAIT_RESULT},
    {DIAL_HOST_FAILED, DIAL_REDIAL},
    // TAPI's notices.
    {DIAL_TAPI_CONNECTED, DIAL_TAPI_DONE},
    {DIAL_TAPI_DONE, DIAL_TAPI_DONE_MORE},
    {DIAL_TAPI_BUSY, DIAL_REDIAL},
};

constexpr const char* kNames[kDialStateCount] = {
    "start",          "init-sent",      "pause",     "dial",           "wait-result",
    "redial",         "connected-more", "wait-host", "host-connected", "host-failed",
    "tapi-connected", "tapi-busy",      "tapi-done", "tapi-refused",   "tapi-done-more",
};

bool known(int32_t state) { return state >= 0 && state < kDialStateCount; }

}  // namespace

bool dialTransitionAllowed(int32_t from, int32_t to) {
  if (!known(from) || !known(to)) return false;
  if (from == to || to == DIAL_START || to == DIAL_TAPI_CONNECTED || to == DIAL_TAPI_BUSY) {
    return true;
  }
  for (const Transition& t : kTransitions) {
    if (t.from == from && t.to == to) return true;
  }
  return false;
}

const char* dialStateName(int32_t state) { return known(state) ? kNames[state] : "?"; }

void DialerWindow::setState(DialState next) {
  const int32_t from = state_;
#ifndef NDEBUG
  static const bool trace = std::getenv("QOR_DIAL_TRACE") != nullptr;
  if (trace) {
    std::fprintf(stderr, "dialler %d: %s -> %s%s\n", session_, dialStateName(from),
                 dialStateName(next), dialTransitionAllowed(from, next) ? "" : " (unexpected)");
  }
#endif
  if (dialStateWatcher != nullptr) dialStateWatcher->changed(*this, from, next);
  state_ = next;
}
