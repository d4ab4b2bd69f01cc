// One line on stderr, once per call, for each stand-in that cannot do what the console does.
#pragma once

namespace plat {

// Prints "platform: <call>: <what>" the first time a given call name is passed; later calls with
// the same name print nothing. Safe from any thread.
void NoteOnce(const char* call, const char* what);

// Number of distinct calls that have printed a note (tests).
int NoteCount();

// True when a note was printed for that call name (tests).
bool NoteWasPrinted(const char* call);

}  // namespace plat
