// Entry point of libUnLha32.so: the one function the program calls.
#include <exception>
#include <new>

#include "archiver/Archiver.h"

extern "C" __attribute__((visibility("default"))) int Unlha(void* ownerWindow, const char* commandLine,
                                                            char* report, unsigned long reportSize) {
    (void)ownerWindow;  // the library shows nothing
    unlha::Report text;
    int rc = unlha::kBadCommand;
    try {
        unlha::Command cmd;
        std::string why;
        if (!unlha::ParseCommandLine(commandLine, cmd, &why)) {
            text.problem("Error: cannot read the command line: " + why);
            text.summary("Archive not written");
        } else {
            rc = unlha::RunCommand(cmd, text);
        }
    } catch (const std::bad_alloc&) {
        // Exceptions must not cross the C boundary; out of memory is the one we expect.
        text.problem("Error: out of memory");
        rc = unlha::kInternalError;
    } catch (const std::exception& e) {
        text.problem(std::string("Error: ") + e.what());
        rc = unlha::kInternalError;
    }
    try {
        text.writeTo(report, reportSize);
    } catch (...) {
        if (report && reportSize > 0) report[0] = '\0';
    }
    return rc;
}
