// ThreadSanitizer reads these when the test runs in the ThreadSanitizer build. Both concern
// libraries built without it, whose own synchronisation it cannot see:
// - GDAL, which OpenCV's image codecs load, takes two of its mutexes in both orders at exit;
// - TBB, OpenCV's thread pool for colour conversion, hands work between its own threads.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgdal.so\n"
           "race:libtbb.so\n";
}
