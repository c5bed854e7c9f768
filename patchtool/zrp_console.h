// Where the tool's texts go: the banner, progress, names, errors and usage
// to the error stream, the listing to the output stream.  Texts are CP932;
// the standard console converts them to UTF-8.
#pragma once

#include <string>
#include <string_view>

class ZrpConsole {
 public:
  virtual ~ZrpConsole() = default;
  virtual void err(std::string_view text) = 0;
  virtual void out(std::string_view text) = 0;
};

class ZrpStdConsole : public ZrpConsole {
 public:
  void err(std::string_view text) override;
  void out(std::string_view text) override;
};

// printf-style formatting into a string.
std::string ZrpFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name read from a difference file as shown on the console: control
// bytes become '?', so a stored name cannot drive the terminal.
std::string ZrpShownName(std::string_view name);
