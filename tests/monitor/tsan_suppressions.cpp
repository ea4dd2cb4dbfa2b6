// ThreadSanitizer reads these in the ThreadSanitizer build. GDAL, which OpenCV's image codecs
// load, takes two of its own mutexes in both orders while the program exits; that is outside
// our code and single-threaded there.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __tsan_default_suppressions();
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name ThreadSanitizer looks up.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgdal.so\n";
}
