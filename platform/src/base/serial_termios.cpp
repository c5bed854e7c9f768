// Device control block to termios, modem lines and error counters.
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "serial_port.h"

namespace qor::platform {
namespace {

// Translates a device control block into termios flags and back, and wraps the modem-line and
// error-counter ioctls. Applying a block sets format and flow control first and hands the rate to
// setLineSpeed last; reading goes the other way and gets the rate from readLineSpeed. Nothing is
// stored here, so the tty itself holds the state. A byte size other than 5, 6 or 7 is treated as
// 8.
tcflag_t sizeFlag(BYTE byteSize) {
  switch (byteSize) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

bool makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With VMIN 1 and VTIME 0 a blocking read returns as soon as one byte is there, without a timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool applyLineSettings(int fd, const DCB& dcb) {
  termios old{};
  if (tcgetattr(fd, &old) != 0) return false;
  termios t = old;
  // Bits the block decides are cleared first, so that an earlier mark parity, for example, does
  // not survive a change to 7 bits, even parity (CS7 with PARENB).
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= sizeFlag(dcb.ByteSize) | CLOCAL | CREAD;
  switch (dcb.Parity) {
    case ODDPARITY:
      t.c_cflag |= PARENB | PARODD;
      break;
    case EVENPARITY:
      t.c_cflag |= PARENB;
      break;
    case MARKPARITY:
      // CMSPAR makes the parity bit constant: 1 with PARODD, 0 without it.
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case SPACEPARITY:
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // 1.5 stop bits: the UART sends 1.5 for 5-bit characters with CSTOPB.
  if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  // The kernel's hardware flow control covers both directions at once.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;

  // With IGNPAR and PARMRK off, a byte that fails the INPCK check is delivered as a NUL. ISTRIP
  // off keeps the eighth data bit.
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  if (dcb.fParity) t.c_iflag |= INPCK;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // The rate must come after tcsetattr, because t still carries the old rate and would put it
  // back. setLineSpeed rereads the tty, so the format just written is kept.
  if (!setLineSpeed(fd, dcb.BaudRate)) {
    tcsetattr(fd, TCSANOW, &old);
    return false;
  }
  return true;
}

// When the tty cannot be read, the block stays as the caller passed it.
void readLineSettings(int fd, DCB* dcb) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  dcb->BaudRate = readLineSpeed(fd);
  switch (t.c_cflag & CSIZE) {
    case CS5:
      dcb->ByteSize = 5;
      break;
    case CS6:
      dcb->ByteSize = 6;
      break;
    case CS7:
      dcb->ByteSize = 7;
      break;
    default:
      dcb->ByteSize = 8;
      break;
  }
  if (!(t.c_cflag & PARENB)) {
    dcb->Parity = NOPARITY;
  } else if (t.c_cflag & CMSPAR) {
    dcb->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    dcb->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  // CSTOPB stands for both longer settings, so 1.5 stop bits read back as two.
  dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  const bool hardware = (t.c_cflag & CRTSCTS) != 0;
  // One kernel flag fills both fields: a block applied with only fOutxCtsFlow reads back with RTS
  // handshake as well.
  dcb->fOutxCtsFlow = hardware;
  dcb->fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fOutX = (t.c_iflag & IXON) != 0;
  dcb->fInX = (t.c_iflag & IXOFF) != 0;
  dcb->fParity = (t.c_iflag & INPCK) != 0;
  dcb->XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb->XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

bool readModemStatus(int fd, DWORD* msBits) {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return false;
  DWORD bits = 0;
  if (lines & TIOCM_CTS) bits |= MS_CTS_ON;
  if (lines & TIOCM_DSR) bits |= MS_DSR_ON;
  if (lines & TIOCM_RNG) bits |= MS_RING_ON;
  if (lines & TIOCM_CAR) bits |= MS_RLSD_ON;
  *msBits = bits;
  return true;
}

bool setModemLines(int fd, int tiocmBits, bool on) {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return true;  // no modem control: nothing to set
  // TIOCMBIS and TIOCMBIC touch only the bits given, so the other lines keep their level without a
  // read and write back.
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &tiocmBits) == 0;
}

bool readErrorCounts(int fd, LineErrorCounts* counts) {
  serial_icounter_struct icount{};
  if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
  counts->frame = icount.frame;
  counts->overrun = icount.overrun;
  counts->parity = icount.parity;
  counts->brk = icount.brk;
  counts->bufferOverrun = icount.buf_overrun;
  return true;
}

}  // namespace qor::platform
