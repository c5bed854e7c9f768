// Line speed through termios2, so that rates without a B-code (14400,
// 28800, 56000, 128000, 256000 ...) work where the driver allows them.
// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "serial_port.h"

namespace qor::platform {
namespace {

// Converts between plain baud rates and the kernel's speed codes through termios2. Setting a rate
// looks for its B-code in the table and falls back to BOTHER, while reading turns a known code
// back into its rate and otherwise returns the numeric output speed. Both directions go straight
// to the tty by ioctl and keep nothing between calls.
struct SpeedCode {
  DWORD baud;
  unsigned code;
};

constexpr SpeedCode kSpeedCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

bool setLineSpeed(int fd, DWORD baud) {
  if (baud == 0) return false;
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  unsigned code = BOTHER;
  for (const SpeedCode& s : kSpeedCodes) {
    if (s.baud == baud) code = s.code;
  }
  // Zero input-rate bits make the input side follow the output side. For 14400, which the table
  // lacks, code stays BOTHER and the kernel takes the rate from c_ospeed.
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= code;
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &t) == 0;
}

DWORD readLineSpeed(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  const unsigned code = t.c_cflag & CBAUD;
  if (code != BOTHER) {
    for (const SpeedCode& s : kSpeedCodes) {
      if (s.code == code) return s.baud;
    }
  }
  return t.c_ospeed;
}

}  // namespace qor::platform
