// Entry point of libUnLha32.so.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int Unlha(void* ownerWindow, const char* commandLine,
                                                            char* report, unsigned long reportSize) {
    (void)ownerWindow;
    (void)commandLine;
    if (report && reportSize > 0) report[0] = '\0';
    return 1;
}
