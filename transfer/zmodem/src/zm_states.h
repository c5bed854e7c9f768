// The states of the Zmodem sender and receiver, and who may watch them
// change.
#pragma once

#include <cstdint>

namespace zmodem {

// Sending (Upload).  The last four end the run.
enum class SendState : uint8_t {
  Opening,       // ZRQINIT goes out until the receiver answers with ZRINIT
  Begin,         // the window switches to sending; the named file is opened
  Offer,         // the ZFILE header and its block go out
  Offered,       // ZFILE is out; waiting for the receiver's answer
  OfferedAhead,  // as Offered, with a header read ahead waiting to be handled
  SendData,      // the file streams out from the position asked for
  Streaming,     // data has gone out; waiting for the receiver's next header
  EofSent,       // ZEOF is out; waiting for ZRINIT
  Skipped,       // the receiver refused the file
  FileDone,      // the file is closed; the host may hand out another
  Finish,        // ZFIN goes out
  AwaitFin,      // waiting for the receiver's ZFIN
  Complete,      // over and done: result 1
  Aborted,       // the abort run: result 0
  RemoteCancel,  // the other side cancelled: result 0
  GaveUp,        // no ZFIN came back: result 0 without the abort run
};

// Receiving (Download).  The last three end the run.
enum class RecvState : uint8_t {
  Invite,        // the status is reset and ZRINIT goes out
  AwaitFile,     // waiting for ZFILE or ZFIN
  Nak,           // a failed pass is answered with ZNAK
  OpenFile,      // the local path is made from the ZFILE block
  CheckFile,     // an existing file is checked for resuming
  MoveAside,     // an existing file that is not resumed is backed up
  Create,        // the file is created
  Skip,          // the file is refused with ZSKIP
  AskPosition,   // ZRPOS goes out, then a header is awaited
  AwaitData,     // waiting for ZDATA or ZEOF
  Data,          // the subpackets of one ZDATA frame
  FileDone,      // the file is complete and closed
  EndSession,    // ZFIN is answered and the sender's "OO" read
  Complete,      // result 1
  Aborted,       // the abort run: result 0
  RemoteCancel,  // the other side cancelled: result 0
};

const char* stateName(SendState state);
const char* stateName(RecvState state);

#ifndef NDEBUG
// Debug builds trace state changes to standard error while the environment
// variable QOR_ZMODEM_TRACE is set.
void traceChange(const char* machine, const char* from, const char* to);
#endif

inline bool isFinal(SendState state) { return state >= SendState::Complete; }
inline bool isFinal(RecvState state) { return state >= RecvState::Complete; }

// Told of every state change of a session, the same state included (one
// pass more in it).  The first change of a run starts from the run's first
// state.
class StateWatcher {
 public:
  virtual ~StateWatcher() = default;
  virtual void changed(SendState from, SendState to) = 0;
  virtual void changed(RecvState from, RecvState to) = 0;
};

}  // namespace zmodem
