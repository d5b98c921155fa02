#pragma once
// The verify pass after an entry's job: every file the job copied is read back
// and compared with its source, byte for byte; every member of an archive it
// wrote is tested against its CRC. It learns what the job wrote from the
// job's lines ("000" with both paths) and from the archive it names.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/BackupLog.h"

struct VerifyCounts {
    std::uint64_t readBack = 0;   // files and archive members read back
    std::uint64_t differing = 0;  // of them, unlike their source or failing their CRC
};

class CopyVerifier : public LogWatcher {
public:
    void Line(const std::string&) override {}
    void Result(const std::string& code, const std::string& path1, const std::string& path2,
                const std::string& message) override;
    void Archive(const std::string& path) override { archives_.push_back(path); }

    // Reads everything back (several files at once) and forgets it; each
    // difference goes to report as one line naming both paths.
    VerifyCounts Verify(const std::function<void(const std::string& line)>& report);

private:
    std::vector<std::pair<std::string, std::string>> copies_;
    std::vector<std::string> archives_;
};
