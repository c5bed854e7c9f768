// The one way a name the other side gives becomes a local file: the hosts
// of the plug-ins (the transfer window, qorxfer) turn every protocol's
// received name into a path with it, for receives and for the files a host
// asks us to send.
#pragma once

#include <cstddef>
#include <string>

namespace hostlink {

// The longest file name kept, in bytes (a double-byte character is never
// cut in two), and the longest path: what TransferStatus.localPath holds.
constexpr size_t kReceivedNameMax = 256;
constexpr size_t kReceivedPathMax = 256;

// The file name a received name stands for: the part after its last
// separator, without control bytes, " * , < = > ? | and broken double-byte
// characters.  The name is Shift-JIS (CP932): a lead byte and the byte after
// it are one character whenever that byte can follow a lead byte, so a
// second byte 0x5C or 0x7C is part of its character; a '/' or '\\' of its own
// separates, also after a lead byte it cannot follow (that lead byte is
// dropped).  The result holds no separator, however the system reads it.
std::string receivedFileName(const char* remote);

// The path in folder that a received name may be read from or written to:
// folder, a separator when folder does not end with one, and
// receivedFileName(remote).  Empty (the name is refused) when the name is
// empty, "." or "..", when the path would be longer than kReceivedPathMax,
// or when it names a folder: a received name never names a folder or
// leaves the folder.
std::string receivedFilePath(const char* folder, const char* remote);

}  // namespace hostlink
