// What ThreadSanitizer is not to report in the test programs: races inside
// prebuilt Debian libraries it cannot see into, whose own lock-free
// synchronisation looks like races to it. Our code that calls them is
// still checked.
//   cpp-httplib: the tests' stand-in servers.
//   OpenAL: its mixer thread reads the buffers the game hands it.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:libopenal.so\n";
}
#endif
