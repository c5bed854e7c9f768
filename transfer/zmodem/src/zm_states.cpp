// State names, for the debug trace and for tests.
#include "zm_states.h"

#include <cstdio>
#include <cstdlib>

namespace zmodem {

// There is no default case, so a compiler that checks switches over enums can point out a new
// state without a name. The names are string literals and stay valid for the whole run.
const char* stateName(SendState state) {
  switch (state) {
    case SendState::Opening:
      return "opening";
    case SendState::Begin:
      return "begin";
    case SendState::Offer:
      return "offer";
    case SendState::Offered:
      return "offered";
    case SendState::OfferedAhead:
      return "offered-ahead";
    case SendState::SendData:
      return "send-data";
    case SendState::Streaming:
      return "streaming";
    case SendState::EofSent:
      return "eof-sent";
    case SendState::Skipped:
      return "skipped";
    case SendState::FileDone:
      return "file-done";
    case SendState::Finish:
      return "finish";
    case SendState::AwaitFin:
      return "await-fin";
    case SendState::Complete:
      return "complete";
    case SendState::Aborted:
      return "aborted";
    case SendState::RemoteCancel:
      return "remote-cancel";
    case SendState::GaveUp:
      return "gave-up";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// Some names, such as "file-done" and "aborted", are shared with the sending states, so the name
// alone does not tell which machine it belongs to; the trace prints the machine in front.
const char* stateName(RecvState state) {
  switch (state) {
    case RecvState::Invite:
      return "invite";
    case RecvState::AwaitFile:
      return "await-file";
    case RecvState::Nak:
      return "nak";
    case RecvState::OpenFile:
      return "open-file";
    case RecvState::CheckFile:
      return "check-file";
    case RecvState::MoveAside:
      return "move-aside";
    case RecvState::Create:
      return "create";
    case RecvState::Skip:
      return "skip";
    case RecvState::AskPosition:
      return "ask-position";
    case RecvState::AwaitData:
      return "await-data";
    case RecvState::Data:
      return "data";
    case RecvState::FileDone:
      return "file-done";
    case RecvState::EndSession:
      return "end-session";
    case RecvState::Complete:
      return "complete";
    case RecvState::Aborted:
      return "aborted";
    case RecvState::RemoteCancel:
      return "remote-cancel";
  }
  return "?";
}

#ifndef NDEBUG
// Exists only without NDEBUG, so callers need the same guard, as in Session::change. A sender's
// first step may print "zmodem send: opening -> begin".
void traceChange(const char* machine, const char* from, const char* to) {
  // Read once, at the first state change; setting the variable later has no effect. Only its
  // presence counts, so an empty value also turns the trace on.
  static const bool on = std::getenv("QOR_ZMODEM_TRACE") != nullptr;
  if (on) std::fprintf(stderr, "zmodem %s: %s -> %s\n", machine, from, to);
}
#endif

}  // namespace zmodem
