// A stand-in for the archiver library in the engine's tests. It appends what it
// was given to the file named by FAKE_UNLHA_RECORD ("call\t<size>\t<command>\n",
// and "unload\n" when it is unloaded), copies FAKE_UNLHA_REPORT into the report
// and returns FAKE_UNLHA_RESULT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void Record(const char* text) {
    if (const char* path = std::getenv("FAKE_UNLHA_RECORD")) {
        if (FILE* f = std::fopen(path, "ab")) {
            std::fputs(text, f);
            std::fclose(f);
        }
    }
}

struct UnloadRecorder {
    ~UnloadRecorder() { Record("unload\n"); }
} unloadRecorder;
}  // namespace

extern "C" __attribute__((visibility("default"))) int Unlha(void*, const char* commandLine,
                                                             char* report, unsigned long size) {
    char head[64];
    std::snprintf(head, sizeof head, "call\t%lu\t", size);
    Record(head);
    Record(commandLine);
    Record("\n");
    const char* text = std::getenv("FAKE_UNLHA_REPORT");
    if (!text) text = "";
    if (size > 0) {
        std::strncpy(report, text, size - 1);
        report[size - 1] = '\0';
    }
    const char* result = std::getenv("FAKE_UNLHA_RESULT");
    return result ? std::atoi(result) : 0;
}
