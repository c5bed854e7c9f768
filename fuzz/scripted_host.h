// The host side of a transfer plug-in in the fuzz targets: everything the
// other side sends waits in `incoming` from the start, a receive finds
// nothing more once it is used up (a time-out at once), sends and waits
// succeed at once, and a received file is made under one fixed name in the
// run's folder.  A target answers its own requests first and hands the rest
// to answerCommon.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "hostlink.h"

namespace qor::fuzz {

struct ScriptedHost {
  std::deque<BYTE> incoming;
  TransferStatus* status = nullptr;
  std::string folder;
  bool canMoveAside = false;

  LRESULT answerCommon(UINT id, LPARAM lParam) {
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) return 1;
    switch (id) {
      case XFER_SEND_128:
      case XFER_SEND_1024:
      case XFER_SEND_CHAR:
      case XFER_WAIT:
        return 1;
      case XFER_MAKE_PATH:
        lstrcpyn(status->localPath, (folder + "/received").c_str(), sizeof status->localPath);
        return 0;
      case XFER_BACKUP_FILE:
        if (!canMoveAside) return 0;
        std::rename(reinterpret_cast<const char*>(lParam), (folder + "/aside").c_str());
        return 1;
      case XFER_RECV_COUNT:
        return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
      case XFER_RECV_CHAR: {
        if (incoming.empty()) return 0;  // a time-out at once
        const BYTE byte = incoming.front();
        incoming.pop_front();
        return 0x10000 | byte;
      }
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        if (incoming.size() < n) return 0;
        for (size_t i = 0; i < n; ++i) {
          reinterpret_cast<BYTE*>(lParam)[i] = incoming.front();
          incoming.pop_front();
        }
        return 1;
      }
      default:
        return 0;
    }
  }
};

}  // namespace qor::fuzz
