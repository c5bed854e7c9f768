// Leak reports of the font library the display draws with (its caches live
// for the process) are not the terminal's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
