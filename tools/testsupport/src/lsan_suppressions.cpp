// Leak reports of the libraries the display draws with (the toolkit's and
// the font library's caches live for the whole process) are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Gui.so\n"
         "leak:libQt6Core.so\n"
         "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libdbus-1.so\n";  // the X platform's session bus connection
}
