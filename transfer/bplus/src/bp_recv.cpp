// Receiving the file the host sends, with the resume of a file already
// here.
#include <cstdio>
#include <ctime>

#include "bp_context.h"

namespace bplus {
namespace {

uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

// An old file is moved aside, never overwritten: when it cannot be, the
// file is not received.
bool Session::openAfresh() {
  if (hostlink::fileExists(c_.status.localPath) &&
      !hostlink::requestBackup(window_, c_.status.localPath)) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    fail(kFailFile);
    return false;
  }
  c_.status.fileHandle = hostlink::openForCreate(c_.status.localPath);
  if (c_.status.fileHandle == 0) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    fail(kFailFile);
    return false;
  }
  return true;
}

// Reads the whole local file for its length and CRC, then sends both in an 'r' packet for the host
// to compare. The handle is left at the end of the file, where the bytes of a resumed transfer are
// to go. Each failure has already gone through fail() when this returns false.
bool Session::resumeCheck() {
  c_.status.bytesDone = 0;
  uint32_t noted = now();
  uint16_t crc = 0xFFFF;
  for (;;) {
    const int got =
        hostlink::readFileBytes(c_.status.fileHandle, c_.sendData, static_cast<UINT>(c_.blockSize));
    if (got < 0) {
      hostlink::setStatus(window_, &c_.status, XST_READ_ERROR);
      fail(kFailFile);
      return false;
    }
    if (got == 0) break;
    crc = crc16(c_.sendData, static_cast<size_t>(got), crc);
    c_.status.bytesDone += static_cast<uint32_t>(got);
    hostlink::requestIdle(window_);
    hostlink::setStatus(window_, &c_.status, XST_CHECKING);
    // A long file would leave the line silent, so DLE ';' goes out whenever more than 4 whole
    // seconds have passed: noted at 100, it is sent at the first block read at 105 or later.
    if (now() - noted > 4) {
      if (!sendTwo(DLE, ';')) {
        fail(kFailCancelled);
        return false;
      }
      noted = now();
    }
  }
  char request[40];
  // A file of 1024 bytes with CRC 4660 gives "1024 4660 ", ten characters with the closing blank.
  const int length =
      std::snprintf(request, sizeof request, "%ld %u ", static_cast<long>(c_.status.bytesDone),
                    static_cast<unsigned>(crc));
  buildPacket('r', reinterpret_cast<const uint8_t*>(request), static_cast<size_t>(length));
  if (!sendPacket()) {
    fail(kFailCancelled);
    return false;
  }
  if (!waitAcknowledgement(kFailCancelled)) return false;
  hostlink::setStatus(window_, &c_.status, XST_WAITING);
  // The host may need long to check its own copy. Waiting here for the first byte keeps that time
  // from being counted as failed reads in receiveFile; a cancel also ends the wait.
  while (hostlink::bufRecvCount(window_, &c_.recv) == 0) {
    if (cancelled()) {
      fail(kFailCancelled);
      return false;
    }
  }
  return true;
}

// Size from the third data byte on in decimal, one separator, blanks, then
// the time in octal digits.
void Session::readInfo() {
  // With fewer than two data bytes this points at the zero that readPacket puts after the data, so
  // size and time both become 0. That zero also stops the loops below. After the first two bytes,
  // "1024 17" gives size 1024 and time 15, since 17 is octal.
  const uint8_t* p = c_.receivedData + (c_.receivedLength >= 2 ? 2 : c_.receivedLength);
  uint32_t size = 0;
  while (isDigit(*p)) size = size * 10 + static_cast<uint32_t>(*p++ - '0');
  if (*p != 0) ++p;
  while (*p == ' ') ++p;
  uint32_t time = 0;
  while (isDigit(*p)) time = time * 8 + static_cast<uint32_t>(*p++ - '0');
  c_.status.fileSize = size;
  c_.status.fileTime = static_cast<int32_t>(time);
}

int32_t Session::receiveFile() {
  resuming_ = false;
  if (hostlink::fileExists(c_.status.localPath)) {
    // The resume compares CRCs, so it is tried only when CRC-16 was agreed as well.
    if (c_.resumeAllowed && c_.useCrc) {
      c_.status.fileHandle = hostlink::openForReadWrite(c_.status.localPath);
      if (c_.status.fileHandle == 0) {
        hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
        return fail(kFailFile);
      }
      resuming_ = true;
      if (!resumeCheck()) {
        closeFile();
        return 0;
      }
    } else if (!openAfresh()) {
      return 0;
    }
  } else if (!openAfresh()) {
    return 0;
  }
  // On a resume the 'r' packet was already the answer to the transfer packet, and building it
  // moved c_.sequence on, so an acknowledgement here would carry our own packet's number.
  if (!resuming_ && !acknowledge()) return fail(kFailCancelled);
  noteStart();

  int failures = 0;
  for (;;) {
    if (!readPacket()) {
      if (cancelled() || !hostlink::sendChar(window_, NAK)) return fail(kFailCancelled);
      ++failures;
      if (failures >= kMaxRetries) {
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        return fail(kFailRetries);
      }
      hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + failures - 1);
      continue;
    }
    // The limit of ten is for failures in a row; one good packet starts the count again.
    failures = 0;
    if (cancelled()) return fail(kFailCancelled);
    bool complete = false;
    const UINT length = static_cast<UINT>(c_.receivedLength);
    switch (c_.receivedType) {
      case 'N':
        if (length > 0) {
          if (hostlink::writeFileBytes(c_.status.fileHandle, c_.receivedData, length) != 0) {
            hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
            return fail(kFailFile);
          }
          hostlink::requestDataNotify(window_, &c_.notice, c_.receivedLength, c_.receivedData);
          c_.status.bytesDone += length;
        }
        break;
      case 'I':
        readInfo();
        break;
      case 'f':
        // The host turned the resume down, so the file is received from the start. The old file is
        // closed before openAfresh has it moved aside, and clearing resuming_ makes a second 'f'
        // fail as unexpected.
        closeFile();
        if (!resuming_) return fail(kFailUnexpected);
        resuming_ = false;
        if (!openAfresh()) return 0;
        noteStart();
        c_.status.bytesDone = 0;
        break;
      case 'C':
        complete = true;
        break;
      case 'F':
        closeFile();
        // The host has already given up, so its packet is acknowledged and no failure packet is
        // sent back.
        acknowledge();
        hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
        return 0;
      default:
        return fail(kFailUnexpected);
    }
    // Sent only after the data has been written, so the host does not move on past bytes that
    // failed to reach the file.
    if (!acknowledge()) return fail(kFailCancelled);
    hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
    if (complete) {
      // Comes before closeFile, which zeroes the handle in the status passed here.
      hostlink::requestSetFileTime(window_, &c_.status);
      closeFile();
      hostlink::requestFileDone(window_, &c_.status);
      return 1;
    }
  }
}

}  // namespace bplus
