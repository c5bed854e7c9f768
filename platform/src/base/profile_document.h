// Internal: a private-profile (INI) file held as its lines, so that a
// rewrite keeps every line it does not change (comments, order, unknown
// keys, blank lines, line ends).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qor::platform {

class ProfileDocument {
 public:
  struct Range {
    size_t header;  // the "[name]" line
    size_t end;     // one past the section's last line
  };

  void parse(const std::string& contents);
  std::string serialize() const;

  std::optional<Range> findSection(const std::string& name) const;
  std::vector<std::string> sectionNames() const;
  // Key lines of a section in order: their names, and their whole lines.
  std::vector<std::string> keyNames(const Range& range) const;
  std::vector<std::string> keyLines(const Range& range) const;
  std::optional<size_t> findKey(const Range& range, const std::string& key) const;
  std::string valueAt(size_t line) const;

  // Sets a key (in place when present; after the section's last non-blank
  // line when not; in a new section at the end when the section is new).
  void setValue(const std::string& section, const std::string& key, const std::string& value);
  void deleteKey(const std::string& section, const std::string& key);
  void deleteSection(const std::string& section);
  // Replaces a section's lines (the section is added when missing).
  void replaceSection(const std::string& section, const std::vector<std::string>& lines);

 private:
  void insertLines(size_t at, const std::vector<std::string>& lines);
  void eraseLines(size_t first, size_t last);

  std::vector<std::string> lines_;
  // Each line's own end as read ("\r\n" or "\n"); empty for a line added
  // since, or the last line without one: those end with lineEnd_.
  std::vector<std::string> ends_;
  std::string lineEnd_ = "\r\n";  // the first line's
  bool finalLineEnd_ = true;
};

// Case-insensitive name comparison of CP932 text (ASCII letters fold,
// double-byte characters compare exactly).
bool sameName(const std::string& a, const std::string& b);

}  // namespace qor::platform
