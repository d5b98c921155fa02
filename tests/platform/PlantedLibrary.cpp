// A stand-in archiver library for the loader's tests. Loading it leaves a
// marker file (named by BRENNICK_PLANTED_MARKER), so a test can tell that its
// code ran at all.
#include <cstdio>
#include <cstdlib>

namespace {
struct Marker {
    Marker() {
        if (const char* path = std::getenv("BRENNICK_PLANTED_MARKER")) {
            if (FILE* f = std::fopen(path, "w")) std::fclose(f);
        }
    }
} marker;
}  // namespace

extern "C" __attribute__((visibility("default"))) int Unlha(void*, const char*, char* report,
                                                             unsigned long size) {
    if (report && size > 0) report[0] = '\0';
    return 0;
}
