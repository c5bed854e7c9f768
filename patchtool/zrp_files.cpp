/*
 * Wraps the Win32 file calls the tool needs and takes path names apart. ZrpReadWhole loads a file
 * of less than 4 GiB into memory, while ZrpWriteAll and ZrpSeek work on a handle that stays with
 * the caller. The path functions step through names with CharNext, because the second byte of a
 * double-byte character can equal a backslash.
 */
#include "zrp_files.h"

#include <new>

namespace {

// Steps over one character, a double-byte pair counting as one.
const char* nextChar(const char* p) { return CharNext(p); }

// Offset of the first character of the last path component.
size_t lastComponent(const std::string& path) {
  // A path that ends in a separator gives its full length, so ZrpBaseName returns an empty string
  // for it.
  size_t start = 0;
  for (const char* p = path.c_str(); *p; p = nextChar(p)) {
    if (*p == '/' || *p == '\\') start = size_t(p - path.c_str()) + 1;
  }
  return start;
}

}  // namespace

int ZrpReadWhole(const std::string& name, ZrpImage& image, ZrpConsole& console) {
  ZrpHandle file(CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    console.err(ZrpFormat("[%s] not exist.\n", name.c_str()));
    return kZrpNotExist;
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(file.get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    console.err(ZrpFormat("[%s] not exist.\n", name.c_str()));
    return kZrpNotExist;
  }
  if (high != 0) {
    console.err(ZrpFormat("[%s] is too large (4 GiB or more).\n", name.c_str()));
    return kZrpNoMemory;
  }
  image.size = low;
  // An empty file still gets one byte, so a null pointer can only mean that the allocation failed.
  image.data.reset(new (std::nothrow) BYTE[image.size ? image.size : 1]);
  if (!image.data) {
    console.err(ZrpFormat("[%s] can not create mapping pointer.\n", name.c_str()));
    return kZrpNoMemory;
  }
  size_t done = 0;
  while (done < image.size) {
    DWORD got = 0;
    // A read may deliver less than asked for; got == 0 means the file ended early, and without
    // that test the loop would not finish.
    if (!ReadFile(file.get(), image.data.get() + done, DWORD(image.size - done), &got, nullptr) ||
        got == 0) {
      console.err(ZrpFormat("[%s] not exist.\n", name.c_str()));
      return kZrpNotExist;
    }
    done += got;
  }
  if (!GetFileTime(file.get(), nullptr, nullptr, &image.lastWrite)) image.lastWrite = {};
  if (!file.close()) {
    console.err(ZrpFormat("[%s] can not close.\n", name.c_str()));
    return kZrpCannotClose;
  }
  return kZrpOk;
}

bool ZrpHandle::close() {
  if (h_ == INVALID_HANDLE_VALUE) return true;
  const bool ok = CloseHandle(h_);
  // Cleared even when CloseHandle fails, so a second close() does nothing.
  h_ = INVALID_HANDLE_VALUE;
  return ok;
}

bool ZrpWriteAll(HANDLE file, const BYTE* data, size_t size) {
  while (size) {
    // WriteFile takes a DWORD count, so large buffers go out in pieces of at most 1 GiB.
    const DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool ZrpSeek(HANDLE file, uint64_t offset) {
  LONG high = LONG(offset >> 32);
  // 0xFFFFFFFF can also be a valid low half of the position, so a cleared last error is needed to
  // tell success from failure.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, LONG(DWORD(offset)), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

std::string ZrpBaseName(const std::string& path) { return path.substr(lastComponent(path)); }

std::string ZrpWithExtension(const std::string& path, const std::string& ext) {
  const size_t start = lastComponent(path);
  size_t dot = std::string::npos;
  for (const char* p = path.c_str() + start; *p; p = nextChar(p)) {
    // The last dot of the last component counts: a.b.c with .zrp gives a.b.zrp, and dir.x/a gives
    // dir.x/a.zrp.
    if (*p == '.') dot = size_t(p - path.c_str());
  }
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

bool ZrpIsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // lastComponent is 0 only when it meets no separator in the name.
  return lastComponent(name) == 0 && name.back() != '/' && name.back() != '\\';
}

bool ZrpFileExists(const std::string& name) {
  // Directories count as existing too.
  return GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void ZrpDelete(const std::string& name, ZrpConsole& console) {
  // A failure is only printed, as the hexadecimal error code; the caller gets no status.
  if (!DeleteFile(name.c_str())) console.out(ZrpFormat("ERROR = %x\n", unsigned(GetLastError())));
}
