// Entry point of libUnLha32.so: the one function the program calls.
#include <exception>
#include <new>

#include "archiver/Archiver.h"

extern "C" __attribute__((visibility("default"))) int Unlha(void* ownerWindow, const char* commandLine,
                                                            char* report, unsigned long reportSize) {
    (void)ownerWindow;  // the library shows nothing
    lha::Report text;
    int rc = lha::kBadCommand;
    try {
        lha::Command cmd;
        std::string why;
        if (!lha::ParseCommandLine(commandLine, cmd, &why)) {
            text.Problem("Error: cannot read the command line: " + why);
            text.Summary("Archive not written");
        } else {
            rc = unlha::RunCommand(cmd, text);
        }
    } catch (const std::bad_alloc&) {
        // Exceptions must not cross the C boundary; out of memory is the one we expect.
        text.Problem("Error: out of memory");
        rc = lha::kInternalError;
    } catch (const std::exception& e) {
        text.Problem(std::string("Error: ") + e.what());
        rc = lha::kInternalError;
    }
    try {
        text.WriteTo(report, reportSize);
    } catch (...) {
        if (report && reportSize > 0) report[0] = '\0';
    }
    return rc;
}
