// DOS wildcard matching over CP932 characters.
#include "find_match.h"

#include <string>
#include <vector>

namespace qor::platform {
namespace {

// One character: a byte, or a double-byte pair as (lead << 8 | trail);
// ASCII letters folded to upper case.
std::vector<unsigned> characters(LPCSTR text) {
  std::vector<unsigned> out;
  for (LPCSTR p = text; *p != '\0';) {
    // CharNext sets the character's width, so a trail byte with the value of a small letter stays
    // inside its pair and is not folded.
    LPCSTR next = CharNext(p);
    auto first = static_cast<unsigned char>(p[0]);
    if (next - p == 2) {
      out.push_back((first << 8) | static_cast<unsigned char>(p[1]));
    } else {
      out.push_back(first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first);
    }
    p = next;
  }
  return out;
}

// Only the latest star is remembered. On a mismatch it takes one more character and matching
// resumes just behind it. With mask A*C and name ABCC the star first takes B, then BC once a C is
// left over.
bool glob(const std::vector<unsigned>& mask, const std::vector<unsigned>& name) {
  size_t m = 0, n = 0;
  size_t starMask = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up here, so a '?' still left in the mask fails the match.
  return m == mask.size();
}

bool hasDot(const std::vector<unsigned>& text) {
  for (unsigned c : text) {
    if (c == '.') return true;
  }
  return false;
}

}  // namespace

bool matchDosWildcard(LPCSTR maskText, LPCSTR nameText) {
  if (maskText == nullptr || nameText == nullptr) return false;
  std::vector<unsigned> mask = characters(maskText);
  std::vector<unsigned> name = characters(nameText);
  size_t count = mask.size();
  // Masks made only of dots, such as "." and "..", are compared literally instead of losing their
  // last dot below.
  bool allDots = true;
  for (unsigned c : mask) allDots = allDots && c == '.';
  if (count >= 2 && mask[count - 2] == '.' && mask[count - 1] == '*') {
    if (glob(mask, name)) return true;
    // README.* fails against README as written, so the stem README is tried, but only on names
    // without a dot.
    std::vector<unsigned> stem(mask.begin(), mask.end() - 2);
    return !hasDot(name) && glob(stem, name);
  }
  if (count >= 1 && mask[count - 1] == '.' && !allDots) {
    std::vector<unsigned> stem(mask.begin(), mask.end() - 1);
    return !hasDot(name) && glob(stem, name);
  }
  return glob(mask, name);
}

}  // namespace qor::platform
