// The protocol sides qorhostemu plays.  Each takes the arguments after the
// protocol's name and returns the exit status: 0 when every file went
// through, 1 when the transfer failed, 2 on bad usage.
#pragma once

#include <string>
#include <vector>

namespace qorhostemu {

// The names the host gives the files it sends, in place of their own, in
// the order it sends them (`qorhostemu --as NAME... PROTOCOL send ...`);
// "\xHH" in a name is that byte, so any name a hostile host might give can
// be written.  nameOnLine takes the next given name, or the file's own
// when none is left.
void setNamesOnLine(std::vector<std::string> names);
std::string nameOnLine(const std::string& own);

int runBplus(int argc, char** argv);
int runQuickVan(int argc, char** argv);
int runTransIt(int argc, char** argv);
int runMLink(int argc, char** argv);

}  // namespace qorhostemu
