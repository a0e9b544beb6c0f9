// Under ThreadSanitizer only. The HTTP library is the distribution's
// prebuilt one, without the sanitizer's instrumentation, so the sanitizer
// sees none of its own loads and stores, only the ones it makes through
// intercepted calls such as memcpy and memcmp. That half view shows races
// that are not there: the library builds a static table of request methods
// on the first request it parses, and a second worker that finds it already
// built checks its guard inline, where the sanitizer cannot see the
// acquire, then reads the table with memcmp. The report then ends the server
// (halt_on_error) and every later request is refused. Ignoring the accesses
// of calls made from that library makes the view of it consistent; its
// locking is still seen, and so is every access of the server's own code.
#if defined(__SANITIZE_THREAD__)
#define QUILLMAR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLMAR_THREAD_SANITIZER 1
#endif
#endif

#if defined(QUILLMAR_THREAD_SANITIZER)

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

#endif
