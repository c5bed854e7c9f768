// The protocol sides qorhostemu plays.  Each takes the arguments after the
// protocol's name and returns the exit status: 0 when every file went
// through, 1 when the transfer failed, 2 on bad usage.
#pragma once

namespace qorhostemu {

int runBplus(int argc, char** argv);
int runQuickVan(int argc, char** argv);
int runTransIt(int argc, char** argv);
int runMLink(int argc, char** argv);

}  // namespace qorhostemu
