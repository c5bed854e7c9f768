// The receive path: converter, translation, decoder, detectors, and the
// batches handed to the sink.
#include "terminal/receive_path.h"

#include <algorithm>
#include <cstring>

namespace {

// The path feeding its decoder on this thread: the decoder window's
// procedure finds it here without a lookup of the window's data per
// command.
thread_local ReceivePath* feeding = nullptr;

// Entries 0xFD, 0xFE and 0xFF drop their bytes.
constexpr int kFirstDropped = 0xFD;

// Whether any of the bytes is one that plain translation drops (a loop
// without an early exit, which the compiler does a vector at a time).
bool anyDropped(const BYTE* bytes, int count) {
  // The largest byte, sixteen at a time (a loop the compiler makes one
  // vector instruction of).
  BYTE largest = 0;
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    for (int j = 0; j < 16; ++j) largest = std::max(largest, bytes[k + j]);
  }
  for (; k < count; ++k) largest = std::max(largest, bytes[k]);
  return largest >= kFirstDropped;
}

// The one id of the decoder's range that no sequence sends.
constexpr UINT kUnusedEscapeId = 0x061B;
constexpr BYTE kEnq = 0x05;
constexpr BYTE kLf = 0x0A;

struct Feeding {
  ReceivePath* outer;
  explicit Feeding(ReceivePath* path) : outer(feeding) { feeding = path; }
  ~Feeding() { feeding = outer; }
};

}  // namespace

const BYTE receiveWatchNone[256] = {};
const BYTE receiveWatchEvery[256] = {
#define QOR_ONES16 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
    QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16,
    QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16, QOR_ONES16,
#undef QOR_ONES16
};

ReceivePath::ReceivePath(ReceiveSink& sink) : sink_(sink) {
  for (int n = 0; n < 256; ++n) translation_[n] = n >= kFirstDropped ? 0 : static_cast<BYTE>(n);
}

ReceivePath::~ReceivePath() {
  if (converter_ != nullptr) {
    HGLOBAL block = GlobalHandle(converter_);
    GlobalUnlock(block);
    GlobalFree(block);
  }
}

bool ReceivePath::allocConverter() {
  if (converter_ == nullptr) converter_ = AllocEncodeStruc();
  return converter_ != nullptr;
}

void ReceivePath::setCode(DWORD code, DWORD siso, DWORD rxCr, DWORD rxLf, DWORD txCr, DWORD txLf) {
  if (converter_ != nullptr) SetDBCSCode(converter_, code, siso, rxCr, rxLf, txCr, txLf);
}

void ReceivePath::setTerminalType(int terminalType) { InitESC(&escape_, terminalType); }

void ReceivePath::setTranslation(const BYTE table[256]) {
  std::memcpy(translation_, table, sizeof translation_);
  plainTranslation_ = true;
  for (int n = 0; n < 256; ++n) {
    if (table[n] != (n >= kFirstDropped ? 0 : n)) plainTranslation_ = false;
  }
}

ReceivePath* ReceivePath::feedingWindow(HWND window) {
  return feeding != nullptr && feeding->decoderWindow_ == window ? feeding : nullptr;
}

// One converted byte the long way: translation, decoder, detectors and
// the macro interpreter's copy.  True when a transfer that started still
// owns the port.
inline __attribute__((always_inline)) bool ReceivePath::decodeOne(BYTE c) {
  const BYTE macro = plainTranslation_ ? (c < kFirstDropped ? c : 0) : translation_[c];
  if (!plainTranslation_ && !escapeCut && macro != 0) c = macro;
  if (logTap && !escapeCut && macro != 0) tapLog(macro);
  bool dropping = false;
  if (CheckESC(&escape_, c, decoderWindow_) != 0) {
    for (int k = escape_.count; k > 0; --k) {
      BYTE d;
      if (GetStringESC(&escape_, &d) == 0) break;
      const BYTE entry = plainTranslation_ ? (d < kFirstDropped ? d : 0) : translation_[d];
      if (entry == 0) continue;
      if (entry > 0x18 && zmodemState == 0) {
        bplusAfterLf = 0;
      } else if (detect(entry)) {
        dropDecoded(k - 1);
        dropping = dropRest_;
        break;
      }
      queueShown(entry);
    }
  }
  if (macroTaking_ && macro != 0) tapMacro(macro);
  return dropping;
}

// The converter's output for one received byte: the translation, the
// decoder, the bytes it releases on their way to the screen, then the
// macro interpreter's copy.  A transfer that a detector started has ended
// when the sink returns; should it still own the port, the rest of the
// output is dropped.
inline __attribute__((always_inline)) void ReceivePath::decodeConverted() {
  dropRest_ = false;
  bool dropping = false;  // dropRest_ as set by a start in this output
  for (DWORD n = converter_->decCount; n != 0; --n) {
    BYTE c;
    if (DecodeCharBack(&c, converter_) == 0) break;
    if (!dropping) dropping = decodeOne(c);
  }
}

void ReceivePath::feed(const BYTE* bytes, size_t count) {
  receive(bytes, count);
  flush();
}

void ReceivePath::receive(const BYTE* bytes, size_t count) {
  Feeding scope(this);
  // The consumers may have changed between reads.
  rewatch();
  const BYTE* const end = bytes + count;
  while (bytes != end) {
    if (runsAllowed()) {
      const BYTE* const next = receiveRun(bytes, end);
      if (next != bytes) {
        bytes = next;
        continue;
      }
    }
    if (DecodeChar(*bytes++, converter_) != 0) decodeConverted();
  }
}

// Whole runs go through the converter and the decoder while nothing has to
// look at each byte between them: no macro interpreter that cannot tell
// where it acts, no detector that
// may start a transfer, and a translation that the decoder does not see.
bool ReceivePath::runsAllowed() const {
  return converter_ != nullptr && !(macroTaking_ && macroByteWise_) && !bplusAuto && !zmodemAuto &&
         shownWatch_ != receiveWatchEvery && (plainTranslation_ || escapeCut);
}

const BYTE* ReceivePath::receiveRun(const BYTE* bytes, const BYTE* end) {
  BYTE converted[kRunBytes];
  DWORD written = 0;
  const DWORD taken =
      DecodeString(bytes, static_cast<DWORD>(std::min<size_t>(end - bytes, kRunBytes)), converted,
                   kRunBytes, &written, converter_);
  decodeRun(converted, static_cast<int>(written));
  return bytes + taken;
}

// The decoder's runs of converted bytes: the shown bytes are stored in the
// batch and translated there, the commands handled as they come.
void ReceivePath::decodeRun(const BYTE* converted, int count) {
  // Where the run ends: after the first byte a consumer watches or the
  // macro interpreter acts on, or at the end.  Bytes nobody watches change
  // no table, so the place holds until a hand-out or another table.  The
  // interpreter takes the bytes before that place at once, when it can.
  const BYTE* const end = converted + count;
  const BYTE* stop = nullptr;
  const BYTE* shownStop = nullptr;
  const BYTE* macroStop = nullptr;
  const BYTE* macroTaken = nullptr;  // bytes before it are the interpreter's
  const BYTE* stopTable = nullptr;
  unsigned stopHandOuts = 0;
  bool stopTaking = false;
  while (count > 0) {
    if (!runsAllowed()) {
      // A command changed the settings: the rest byte by byte.
      for (; count > 0; --count) {
        dropRest_ = false;
        decodeOne(*converted++);
      }
      return;
    }
    if (RECEIVE_BATCH_BYTES - showCount_ < ESCAPE_BUFFER_SIZE) flushShown();
    // A run ends at a byte a consumer watches: it acts before the next.
    if (stop == nullptr || stop <= converted || stopTable != shownWatch_ ||
        stopHandOuts != handOuts_ || stopTaking != macroTaking_) {
      if (macroTaking_ && macroCount_ > 0) {
        // The interpreter has the bytes before these first.
        flushMacro();
        stop = nullptr;
        continue;
      }
      shownStop = converted + unwatchedRun(converted, count);
      stop = shownStop;
      macroStop = nullptr;
      macroTaken = converted;
      stopTable = shownWatch_;
      stopHandOuts = handOuts_;
      stopTaking = macroTaking_;
      if (macroTaking_) {
        // A watched last byte reaches the interpreter after its display.
        const bool watchedLast = shownStop < end || watchedEntry(shownStop[-1]);
        const int before = static_cast<int>(shownStop - converted) - (watchedLast ? 1 : 0);
        const int taken = macroTake(converted, before);
        if (taken < 0) {
          macroByteWise_ = true;
          stop = nullptr;
          continue;
        }
        macroTaken = converted + taken;
        if (taken < before) stop = macroStop = macroTaken + 1;
      }
    }
    const int length = static_cast<int>(stop - converted);
    const bool watched = stop == shownStop && (stop < end || watchedEntry(stop[-1]));
    EscapeRun run;
    DecodeStringESC(&escape_, converted, length, show_ + showCount_,
                    RECEIVE_BATCH_BYTES - showCount_, &run);
    if (run.taken <= 0) {
      // Not expected: the byte goes the long way.
      dropRest_ = false;
      if (converted < macroTaken) {
        // The interpreter has it.
        const bool tapped = macroTaking_;
        macroTaking_ = false;
        decodeOne(*converted++);
        macroTaking_ = tapped;
      } else {
        decodeOne(*converted++);
      }
      --count;
      stop = nullptr;
      continue;
    }
    if (logTap && !escapeCut) tapLogRun(converted, run.taken);
    keepShown(run.shown);
    // The watched byte was the run's last: it has reached the batch, or
    // the decoder holds it (and its release is watched byte by byte).  The
    // interpreter gets its copy of that byte after the act, as on the long
    // way; the byte it acts on goes last.
    const BYTE* const runEnd = converted + run.taken;
    const bool shownActs = watched && run.taken == length;
    const bool macroActs = stop == macroStop && run.taken == length;
    const BYTE* const untaken = std::max(macroTaken, converted);
    if (macroTaking_ && runEnd > untaken && !shownActs) {
      tapMacroRun(untaken, static_cast<int>(runEnd - untaken));
    }
    converted = runEnd;
    count -= run.taken;
    if (shownActs) {
      handOut(false);
      const BYTE last = runEnd[-1];
      const BYTE macro = plainTranslation_ ? (last < kFirstDropped ? last : 0) : translation_[last];
      if (macroTaking_ && runEnd > untaken && macro != 0) tapMacro(macro);
    } else if (macroActs) {
      handOut(true);
    }
    for (int i = 0; i < run.commandCount; ++i) {
      escapeCommand(run.commands[i].id, static_cast<LPARAM>(run.commands[i].param));
    }
    if (run.commandCount > 0) {
      for (int k = escape_.count; k > 0; --k) {
        BYTE d;
        if (GetStringESC(&escape_, &d) == 0) break;
        showDecoded(d);
      }
    }
  }
}

// The count bytes the decoder stored at the end of the batch, translated
// in place; the byte after LF is followed as each shown byte would be.
void ReceivePath::keepShown(int count) {
  BYTE* const first = show_ + showCount_;
  int kept = 0;
  if (plainTranslation_) {
    for (int k = 0; k < count; ++k) {
      const BYTE d = first[k];
      first[kept] = d;
      kept += d < kFirstDropped ? 1 : 0;
    }
  } else {
    for (int k = 0; k < count; ++k) {
      const BYTE entry = translation_[first[k]];
      first[kept] = entry;
      kept += entry != 0 ? 1 : 0;
    }
  }
  if (logTap && escapeCut) tapLogShown(first, kept);
  // ENQ leaves the flag; LF sets it, any other byte clears it.
  for (int k = kept - 1; k >= 0; --k) {
    if (first[k] == kEnq) continue;
    bplusAfterLf = first[k] == kLf ? 1 : 0;
    break;
  }
  showCount_ += kept;
  if (showCount_ == RECEIVE_BATCH_BYTES) flushShown();
}

bool ReceivePath::watchedEntry(BYTE b) const {
  const BYTE entry = plainTranslation_ ? (b < kFirstDropped ? b : 0) : translation_[b];
  return entry != 0 && shownWatch_[entry] != 0;
}

int ReceivePath::unwatchedRun(const BYTE* converted, int count) const {
  const BYTE* const watch = shownWatch_;
  if (watch == receiveWatchNone) return count;
  if (plainTranslation_) {
    // A dropped byte is shown to nobody.
    for (int k = 0; k < count; ++k) {
      const BYTE b = converted[k];
      if ((watch[b] != 0) & (b < kFirstDropped)) return k + 1;
    }
    return count;
  }
  for (int k = 0; k < count; ++k) {
    const BYTE entry = translation_[converted[k]];
    if ((watch[entry] != 0) & (entry != 0)) return k + 1;
  }
  return count;
}

// One byte of the decoder's output on its way to the screen.
void ReceivePath::showDecoded(BYTE d) {
  const BYTE entry = plainTranslation_ ? (d < kFirstDropped ? d : 0) : translation_[d];
  if (entry == 0) return;
  if (entry > 0x18 && zmodemState == 0) {
    bplusAfterLf = 0;
  } else if (detect(entry)) {
    return;
  }
  queueShown(entry);
}

void ReceivePath::dropDecoded(int count) {
  for (; count > 0; --count) {
    BYTE d;
    if (GetStringESC(&escape_, &d) == 0) break;
  }
}

__attribute__((noinline)) bool ReceivePath::detect(BYTE d) {
  return bplusAutoStart(d) != 0 || zmodemAutoStart(d) != 0;
}

void ReceivePath::start(ReceiveTransfer transfer) {
  flush();
  sink_.startTransfer(transfer);
  dropRest_ = sink_.transferRunning();
  rewatch();
}

void ReceivePath::show(const BYTE* text) {
  Feeding scope(this);
  // Received bytes held for the screen go as received; the shown text
  // (and the decoder's commands among it) only to the screen.
  flushShown();
  const bool outer = showing_;
  showing_ = true;
  rewatch();
  for (; *text != 0; ++text) {
    if (CheckESC(&escape_, *text, decoderWindow_) == 0) continue;
    for (int k = escape_.count; k > 0; --k) {
      BYTE d;
      if (GetStringESC(&escape_, &d) == 0) break;
      queueUnlogged(d);
    }
  }
  flushShown();
  showing_ = outer;
  rewatch();
  flush();
}

__attribute__((noinline)) void ReceivePath::flushShown() {
  if (showCount_ == 0) return;
  const int count = showCount_;
  showCount_ = 0;
  if (showing_) {
    sink_.screenBytes(show_, count);
  } else {
    sink_.showBytes(show_, count);
  }
  rewatch();
}

void ReceivePath::handOut(bool macroLast) {
  ++handOuts_;
  flushLog();
  if (macroLast) {
    flushShown();
    flushMacro();
  } else {
    flushMacro();
    flushShown();
  }
}

void ReceivePath::rewatch() {
  // Shown text reaches no consumer: nobody watches it.
  shownWatch_ = showing_ ? receiveWatchNone : sink_.shownWatch();
  macroTaking_ = macroTap != 0 && sink_.macroTakesBytes();
  macroByteWise_ = false;
  macroWatch_ = macroTaking_ ? sink_.macroWatch() : receiveWatchNone;
}

void ReceivePath::tapLogRun(const BYTE* bytes, int count) {
  while (count > 0) {
    if (logCount_ == kLogBatchBytes) flushLog();
    const int n = std::min(count, kLogBatchBytes - logCount_);
    BYTE* const out = log_ + logCount_;
    int kept = 0;
    if (plainTranslation_ && !anyDropped(bytes, n)) {
      // Text without the dropped bytes goes as it is.
      std::memcpy(out, bytes, static_cast<size_t>(n));
      kept = n;
    } else if (plainTranslation_) {
      for (int k = 0; k < n; ++k) {
        const BYTE b = bytes[k];
        out[kept] = b;
        kept += b < kFirstDropped ? 1 : 0;
      }
    } else {
      for (int k = 0; k < n; ++k) {
        const BYTE entry = translation_[bytes[k]];
        out[kept] = entry;
        kept += entry != 0 ? 1 : 0;
      }
    }
    logCount_ += kept;
    bytes += n;
    count -= n;
  }
}

void ReceivePath::tapMacroRun(const BYTE* bytes, int count) {
  for (int k = 0; k < count; ++k) {
    if (macroCount_ == RECEIVE_BATCH_BYTES) flushMacro();
    const BYTE b = bytes[k];
    const BYTE entry = plainTranslation_ ? (b < kFirstDropped ? b : 0) : translation_[b];
    macro_[macroCount_] = entry;
    macroCount_ += entry != 0 ? 1 : 0;
  }
}

int ReceivePath::macroTake(const BYTE* converted, int count) {
  if (count == 0) return 0;
  if (plainTranslation_ && !anyDropped(converted, count)) {
    return sink_.macroTakeQuiet(converted, count);
  }
  // The bytes the interpreter would get, and where each came from.
  BYTE copy[kRunBytes];
  int from[kRunBytes];
  int copied = 0;
  for (int k = 0; k < count && copied < kRunBytes; ++k) {
    const BYTE b = converted[k];
    const BYTE entry = plainTranslation_ ? (b < kFirstDropped ? b : 0) : translation_[b];
    if (entry == 0) continue;
    copy[copied] = entry;
    from[copied++] = k;
  }
  if (copied == 0) return count;
  const int taken = sink_.macroTakeQuiet(copy, copied);
  if (taken < 0) return -1;
  return taken >= copied ? count : from[taken];
}

void ReceivePath::tapLogShown(const BYTE* bytes, int count) {
  while (count > 0) {
    if (logCount_ == kLogBatchBytes) flushLog();
    const int n = std::min(count, kLogBatchBytes - logCount_);
    std::memcpy(log_ + logCount_, bytes, static_cast<size_t>(n));
    logCount_ += n;
    bytes += n;
    count -= n;
  }
}

void ReceivePath::flushLog() {
  if (logCount_ == 0) return;
  const int count = logCount_;
  logCount_ = 0;
  sink_.logBytes(log_, count);
}

void ReceivePath::flushMacro() {
  // The log has what came before: a macro may restart it.
  flushLog();
  if (macroCount_ == 0) return;
  const int count = macroCount_;
  macroCount_ = 0;
  sink_.macroBytes(macro_, count);
  rewatch();
}

void ReceivePath::flush() {
  flushShown();
  flushMacro();
  flushLog();
}

LRESULT ReceivePath::escapeCommand(UINT id, LPARAM lParam) {
  // The text released before the sequence comes first.
  flushShown();
  switch (id) {
    case ESC_SET_ATTRIBUTES:
      sink_.setAttributes(escape_.background, escape_.foreground);
      break;
    case ESC_REVERSE_VIDEO:
      sink_.swapAttributes();
      break;
    case ESC_SET_MODE:
    case ESC_RESET_MODE:
      // A VT100 host switches the cursor keys with ESC [ ? 1 h / l only; its
      // other modes (the hidden cursor, the alternate screen) leave them.
      if (escape_.terminalType != ESCAPE_TYPE_VT100 ||
          static_cast<DWORD>(lParam) == ESCAPE_MODE_CURSOR_KEYS) {
        sink_.setCursorKeys(id == ESC_SET_MODE);
      }
      break;
    case ESC_DEVICE_STATUS:
      if (LOWORD(lParam) == RECEIVE_STATUS_SCREEN_SIZE) sink_.answerScreenSize();
      break;
    case ESC_CLEAR_SCREEN:
      sink_.screenCommand(id, 0);
      break;
    case kUnusedEscapeId:
      break;
    default:
      sink_.screenCommand(id, lParam);
      break;
  }
  return 0;
}
