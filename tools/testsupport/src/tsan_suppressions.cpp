// ThreadSanitizer's suppressions for thread tests that draw on the display:
// the toolkit fills large images on its own pool of threads, and it is
// not built for ThreadSanitizer, so what its threads share is not seen
// and shows as races inside it.  Our threads never run its code.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n";
}
