/*
 * Answers --version and --help. PrintInfo relies on IsInfoRequest having accepted the arguments:
 * it takes a first argument other than --version as --help.
 */
#include "app/InfoSwitches.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: brennick [FILE] | --run-all FILE | --run-checked FILE [--dry-run] [--verify] [--quiet] | --version | --help";

}  // namespace

bool IsInfoRequest(int argc, char** argv) {
    return argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "--help") == 0);
}

int PrintInfo(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "brennick: unexpected argument %s (%s)\n", argv[2], kUsage);
        return 2;
    }
    if (std::strcmp(argv[1], "--version") == 0)
        std::printf("Brennick %s\n", BRENNICK_VERSION);
    else
        std::printf("%s\n", kUsage);
    // Buffered output may fail only when flushed, as on a full disk; the status is then 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
