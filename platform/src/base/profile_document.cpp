// Parsing and editing of private-profile files.
#include "profile_document.h"

#include "win.h"

namespace qor::platform {
namespace {

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  // Text of blanks alone has no first character, and substr from npos would throw.
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The name of a section line "[name]", or nothing.
std::optional<std::string> sectionOf(const std::string& line) {
  std::string text = trim(line);
  if (text.size() < 2 || text[0] != '[') return std::nullopt;
  // The name ends at the first bracket and the rest of the line is ignored: "[a] x" is section
  // "a", and "[]" is a section with an empty name.
  size_t close = text.find(']');
  if (close == std::string::npos) return std::nullopt;
  return trim(text.substr(1, close - 1));
}

// The key of a "key=value" line (comments and other lines: nothing).
std::optional<std::string> keyOf(const std::string& line) {
  std::string text = trim(line);
  if (text.empty() || text[0] == ';' || text[0] == '[') return std::nullopt;
  size_t equals = text.find('=');
  // A line without "=" has no key, while "=x" has an empty one, which is not the same as nothing.
  if (equals == std::string::npos) return std::nullopt;
  return trim(text.substr(0, equals));
}

}  // namespace

bool sameName(const std::string& a, const std::string& b) {
  // lstrcmpi stops at a NUL byte, so the sizes must agree too.
  return a.size() == b.size() && lstrcmpi(a.c_str(), b.c_str()) == 0;
}

// Splits at "\n" and remembers how each line ended. "a\r\nb" gives the lines "a" and "b", the ends
// "\r\n" and empty, and finalLineEnd_ false. All fields are reset first, so empty contents give an
// empty document with "\r\n" ends.
void ProfileDocument::parse(const std::string& contents) {
  lines_.clear();
  ends_.clear();
  lineEnd_ = "\r\n";
  finalLineEnd_ = true;
  bool sawLineEnd = false;
  size_t start = 0;
  while (start < contents.size()) {
    size_t newline = contents.find('\n', start);
    if (newline == std::string::npos) {
      lines_.push_back(contents.substr(start));
      ends_.emplace_back();
      finalLineEnd_ = false;
      break;
    }
    size_t end = newline;
    // An empty line has no byte of its own before the newline; without the first test the index
    // would fall outside the line.
    bool crlf = end > start && contents[end - 1] == '\r';
    if (crlf) --end;
    if (!sawLineEnd) {
      lineEnd_ = crlf ? "\r\n" : "\n";
      sawLineEnd = true;
    }
    lines_.push_back(contents.substr(start, end - start));
    ends_.push_back(crlf ? "\r\n" : "\n");
    start = newline + 1;
  }
}

std::string ProfileDocument::serialize() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    // Adding "c" to "a\r\nb" gives "a\r\nb\r\nc": "b" had no end and borrows lineEnd_, and the new
    // last line stays without one, as the file was.
    if (i + 1 < lines_.size() || finalLineEnd_) out += ends_[i].empty() ? lineEnd_ : ends_[i];
  }
  return out;
}

// lines_ and ends_ are indexed together, so each insertion or removal must change both by the same
// amount.
void ProfileDocument::insertLines(size_t at, const std::vector<std::string>& lines) {
  lines_.insert(lines_.begin() + static_cast<long>(at), lines.begin(), lines.end());
  ends_.insert(ends_.begin() + static_cast<long>(at), lines.size(), std::string());
}

// Removes the lines from first up to, but not including, last.
void ProfileDocument::eraseLines(size_t first, size_t last) {
  lines_.erase(lines_.begin() + static_cast<long>(first), lines_.begin() + static_cast<long>(last));
  ends_.erase(ends_.begin() + static_cast<long>(first), ends_.begin() + static_cast<long>(last));
}

// Returns the first section of that name; it runs to the next section line or the end of the file.
// A later section with the same name is not seen by reads or by setValue.
std::optional<ProfileDocument::Range> ProfileDocument::findSection(const std::string& name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto section = sectionOf(lines_[i]);
    if (!section || !sameName(*section, name)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !sectionOf(lines_[end])) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::vector<std::string> ProfileDocument::sectionNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    if (auto section = sectionOf(line)) names.push_back(*section);
  }
  return names;
}

std::vector<std::string> ProfileDocument::keyNames(const Range& range) const {
  std::vector<std::string> names;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    if (auto key = keyOf(lines_[i])) names.push_back(*key);
  }
  return names;
}

// Wider than keyNames: a line without "=" is listed too; only blank lines and comments are left
// out.
std::vector<std::string> ProfileDocument::keyLines(const Range& range) const {
  std::vector<std::string> out;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::string text = trim(lines_[i]);
    if (!text.empty() && text[0] != ';') out.push_back(text);
  }
  return out;
}

std::optional<size_t> ProfileDocument::findKey(const Range& range, const std::string& key) const {
  for (size_t i = range.header + 1; i < range.end; ++i) {
    auto name = keyOf(lines_[i]);
    if (name && sameName(*name, key)) return i;
  }
  return std::nullopt;
}

// Expects a line found by findKey, which is sure to hold "=". The first one splits, so "k=a=b" has
// the value "a=b".
std::string ProfileDocument::valueAt(size_t line) const {
  const std::string& text = lines_[line];
  std::string value = trim(text.substr(text.find('=') + 1));
  // A value in matching quotes is given without them.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    // Only the outer pair goes, and blanks inside it stay. A single quote character alone is too
    // short to be a pair and is kept.
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

void ProfileDocument::setValue(const std::string& section, const std::string& key,
                               const std::string& value) {
  std::string line = key + "=" + value;
  auto range = findSection(section);
  if (!range) {
    insertLines(lines_.size(), {"[" + section + "]", line});
    return;
  }
  if (auto at = findKey(*range, key)) {
    std::string& old = lines_[*at];
    size_t equals = old.find('=');
    // All text before "=" is kept, blanks included: setting "key" to 2 on "Key = 1" gives "Key
    // =2".
    lines_[*at] = old.substr(0, equals) + "=" + value;  // the key keeps its spelling
    return;
  }
  // With "[a]", "x=1", a blank line and "[b]", the end is 3 and steps back to 2, so the new key
  // follows "x=1" and the blank line still parts the sections.
  size_t insertAt = range->end;
  while (insertAt > range->header + 1 && trim(lines_[insertAt - 1]).empty()) --insertAt;
  insertLines(insertAt, {line});
}

void ProfileDocument::deleteKey(const std::string& section, const std::string& key) {
  auto range = findSection(section);
  if (!range) return;
  if (auto at = findKey(*range, key)) eraseLines(*at, *at + 1);
}

void ProfileDocument::deleteSection(const std::string& section) {
  // Every section of that name goes, comments included. Erasing shifts the lines, so each pass
  // searches afresh, and it ends because each pass removes at least a header.
  while (auto range = findSection(section)) {
    eraseLines(range->header, range->end);
  }
}

void ProfileDocument::replaceSection(const std::string& section,
                                     const std::vector<std::string>& lines) {
  auto range = findSection(section);
  if (!range) {
    insertLines(lines_.size(), {"[" + section + "]"});
    insertLines(lines_.size(), lines);
    return;
  }
  // Blank lines after the last key stay between the sections.
  size_t keep = range->end;
  while (keep > range->header + 1 && trim(lines_[keep - 1]).empty()) --keep;
  // Comments within the section are erased with its keys; the header line stays as it was spelled.
  eraseLines(range->header + 1, keep);
  insertLines(range->header + 1, lines);
}

}  // namespace qor::platform
