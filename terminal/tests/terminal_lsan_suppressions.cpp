// Leak reports of the font library the display draws with (its caches live
// for the process) are not the terminal's; nor are those of the message-bus
// library the toolkit's X platform connects with.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
