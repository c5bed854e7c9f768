// The backlog's search: a text (Shift-JIS) looked for in the ring's lines
// after or before a top line.  Every occurrence counts ("ab" in "aab"), a
// match starts only at a character of the line, and case is folded only
// one way: a single-byte lower-case letter of the text also finds its
// upper-case form, never the reverse; bytes of double-byte characters match
// only themselves.
#pragma once

#include <functional>
#include <string_view>

class BacklogRing;

// Whether line holds text under the rules above.
bool backlogLineMatches(std::string_view line, std::string_view text);

// The first line that holds text: forward the lines from top + 1 to the
// newest, backward from top - 1 down to 0; -1 when none does or text is
// empty.  keepGoing, when set, is asked now and then (every 256 lines
// without a match); false stops the search with -1.
int searchBacklogRing(const BacklogRing& ring, std::string_view text, int top, bool forward,
                      const std::function<bool()>& keepGoing = {});
