// wsprintf: the classic formatter.  Conversions %d %i %u %x %X %c %s %%,
// flags '-', '0' and '#', a width, a precision and the size prefixes 'l'
// and 'h'.  Output stops at 1023 bytes plus the terminator.
#include <cstring>
#include <string>

#include "win.h"

namespace {

// Expands a format string and its arguments into the caller's buffer. wvsprintf walks the format,
// fills a fresh Spec for a conversion and passes the converted value on; wsprintf just wraps it
// with a va_list. emitNumber turns integers into digits and a prefix, while emitField decides the
// order of padding, prefix, zeros and body. Output sits under all of them and drops bytes past the
// cap, so the others need no length checks.
constexpr size_t kWsprintfCap = 1024;  // bytes including the terminator

struct Spec {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  char size = 0;  // 'l', 'h' or 0
};

// No buffer size is passed in, so the caller must provide room for whatever the format yields, up
// to kWsprintfCap bytes. length_ counts stored bytes, so a cut result reports its cut length.
class Output {
 public:
  explicit Output(LPSTR buffer) : buffer_(buffer) {}
  void put(char c) {
    // The last byte accepted lands at index 1022; length_ then stays at 1023, the slot finish
    // needs for the terminator.
    if (length_ + 1 < kWsprintfCap) buffer_[length_++] = c;
  }
  void put(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) put(text[i]);
  }
  void pad(size_t count, char c) {
    for (size_t i = 0; i < count; ++i) put(c);
  }
  int finish() {
    buffer_[length_] = '\0';
    return static_cast<int>(length_);
  }

 private:
  LPSTR buffer_;
  size_t length_ = 0;
};

// Saturating decimal parse: a width past the cap is the cap.
size_t parseNumber(const char*& p) {
  size_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<size_t>(*p - '0');
    // Clamping inside the loop keeps value * 10 from overflowing on long digit runs: "5000" goes
    // 5, 50, 500, 1024.
    if (value > kWsprintfCap) value = kWsprintfCap;
    ++p;
  }
  return value;
}

// With "%8.5d" and -42 the prefix is "-", the body "42" and precisionZeros 3, so total is 6,
// padding is 2 and the field reads "  -00042".
void emitField(Output& out, const Spec& spec, const char* prefix, const char* body,
               size_t bodyLength, bool numeric) {
  size_t prefixLength = std::strlen(prefix);
  size_t digits = bodyLength;
  size_t precisionZeros = 0;
  if (numeric && spec.hasPrecision && spec.precision > digits)
    precisionZeros = spec.precision - digits;
  size_t total = prefixLength + precisionZeros + bodyLength;
  size_t padding = spec.width > total ? spec.width - total : 0;
  bool zeroPad = spec.zero && !spec.left;
  if (!spec.left && !zeroPad) out.pad(padding, ' ');
  out.put(prefix, prefixLength);
  // The sign or 0x goes out before these zeros, so "%05d" of -42 gives "-0042".
  if (zeroPad) out.pad(padding, '0');
  out.pad(precisionZeros, '0');
  out.put(body, bodyLength);
  if (spec.left) out.pad(padding, ' ');
}

void emitNumber(Output& out, const Spec& spec, unsigned long long magnitude, bool negative,
                unsigned base, bool upper) {
  char digits[32];
  size_t n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The loop below yields no digit for zero, so one is added here unless an explicit precision of
  // 0 asks for an empty body.
  if (magnitude == 0 && !(spec.hasPrecision && spec.precision == 0)) digits[n++] = '0';
  while (magnitude != 0) {
    digits[n++] = set[magnitude % base];
    magnitude /= base;
  }
  char body[32];
  // The digits were produced lowest first.
  for (size_t i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
  const char* prefix = "";
  if (negative) {
    prefix = "-";
  } else if (spec.alternate && base == 16 && n > 0) {
    prefix = upper ? "0X" : "0x";
  }
  emitField(out, spec, prefix, body, n, true);
}

}  // namespace

int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  if (buffer == nullptr) return 0;
  Output out(buffer);
  if (format == nullptr) return out.finish();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    const char* start = p++;
    Spec spec;
    // Flags may come in any order and repeat. A leading '0' is taken here, so it never becomes
    // part of the width.
    for (;; ++p) {
      if (*p == '-') {
        spec.left = true;
      } else if (*p == '0') {
        spec.zero = true;
      } else if (*p == '#') {
        spec.alternate = true;
      } else {
        break;
      }
    }
    spec.width = parseNumber(p);
    if (*p == '.') {
      ++p;
      spec.hasPrecision = true;
      spec.precision = parseNumber(p);
    }
    if (*p == 'l' || *p == 'h') spec.size = *p++;
    switch (*p) {
      case 'd':
      case 'i': {
        long long value;
        if (spec.size == 'l') {
          value = va_arg(args, long);
        } else {
          // A short arrives promoted to int, so 'h' reads an int and narrows it: 65535 under "%hd"
          // becomes -1.
          value = va_arg(args, int);
          if (spec.size == 'h') value = static_cast<short>(value);
        }
        // Negating as unsigned also works for the most negative value, whose positive counterpart
        // does not fit the signed type.
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        emitNumber(out, spec, magnitude, value < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long value;
        if (spec.size == 'l') {
          value = va_arg(args, unsigned long);
        } else {
          value = va_arg(args, unsigned int);
          if (spec.size == 'h') value = static_cast<unsigned short>(value);
        }
        emitNumber(out, spec, value, false, *p == 'u' ? 10 : 16, *p == 'X');
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        emitField(out, spec, "", &c, 1, false);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        // With a precision, no byte past it is read, so the text may lack a terminator there.
        size_t length = spec.hasPrecision ? strnlen(text, spec.precision) : std::strlen(text);
        emitField(out, spec, "", text, length, false);
        break;
      }
      case '%':
        out.put('%');
        break;
      case '\0':
        // A lone '%' at the end: shown as it stands.
        out.put(start, static_cast<size_t>(p - start));
        // p stands on the terminator; stepping back lets the loop's ++p land on it again and end
        // the loop.
        --p;
        break;
      default:
        // Unknown conversion: the character itself, no argument taken.
        out.put(*p);
        break;
    }
  }
  return out.finish();
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int length = wvsprintf(buffer, format, args);
  va_end(args);
  return length;
}
