// ThreadSanitizer reads these in the ThreadSanitizer build. GDAL, which OpenCV's image codecs
// load, takes two of its own mutexes in both orders while the program exits; that is outside
// our code and single-threaded there.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgdal.so\n";
}
