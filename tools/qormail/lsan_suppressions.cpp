// Leak reports of the libraries the display loads with the shell (the
// font library's caches live for the process) are not qormail's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Core.so\n";
}
