// One section of an INI file taken whole through the
// private-profile section functions: one read of the file for all its
// keys, one rewrite for all changed keys.  Lines keep their order; a key
// set anew is added after the last one.
#pragma once

#include <string>
#include <vector>

#include "shell/port_settings.h"
#include "win.h"

class IniSection : public IniSectionValues {
 public:
  // Reads the section's key lines (none when the file or section is
  // missing).
  void load(LPCSTR path, LPCSTR section);

  LPCSTR find(LPCSTR key) const override;
  void set(LPCSTR key, LPCSTR value) override;

  // The key's text copied into size bytes (cut at a whole character), or
  // the default.
  void text(LPCSTR key, LPCSTR defaultText, LPSTR output, int size) const;
  // Signed decimal after optional minus signs (iniReadInt's rule), or the
  // default when the key is absent or holds no digit.
  int number(LPCSTR key, int defaultValue) const;

  // The lines are written as the section of this name from now on.
  void rename(LPCSTR section) { section_ = section; }

  // Writes the lines back as the whole section (added at the end of the
  // file when new).  TRUE when the file took them.
  BOOL save() const;

 private:
  struct Line {
    std::string text;   // as in the file, trimmed
    std::string key;    // empty for a line without "="
    std::string value;  // as the private-profile reader gives it
  };
  static Line parse(std::string text);

  std::string path_;
  std::string section_;
  std::vector<Line> lines_;
};

// The names of the file's sections in file order.
std::vector<std::string> iniSectionNames(LPCSTR path);
