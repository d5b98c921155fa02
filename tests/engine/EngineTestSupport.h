#pragma once
// Small helpers shared by the engine's tests: file times, trees, the log split
// into lines and fields, and the fixture of a job between two scratch folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "tests/support/TestFiles.h"

namespace enginetest {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

inline void SetMtime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline void SetMtimeNanos(const std::string& path, time_t seconds, long nanos) {
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Every regular file and link under dir, as paths relative to it, sorted.
inline std::vector<std::string> TreeFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        if (!it->is_directory() || it->is_symlink())
            out.push_back(fs::relative(it->path(), dir).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// One line of the log decoded to UTF-8, field by field as it was encoded (a
// tab is never part of a code page 932 character).
inline std::string DecodeLogLine(const std::string& bytes) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = bytes.find('\t', start);
        out += platform::DecodeFromFile(bytes.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return out;
        out += '\t';
        start = tab + 1;
    }
}

// The log's lines (decoded to UTF-8), without their CR LF.
inline std::vector<std::string> LogLines(const std::string& path) {
    std::string bytes = ReadFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < bytes.size()) lines.push_back(DecodeLogLine(bytes.substr(start)));
            return lines;
        }
        lines.push_back(DecodeLogLine(bytes.substr(start, end - start)));
        start = end + 2;
    }
}

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

struct Result {
    std::string code, path1, path2, message;
};

// The result lines of a log (lines of five fields), skipping markers.
inline std::vector<Result> Results(const std::string& logPath) {
    std::vector<Result> out;
    for (const std::string& line : LogLines(logPath)) {
        auto f = Fields(line);
        if (f.size() == 5 && f[0] != "//") out.push_back({f[0], f[2], f[3], f[4]});
    }
    return out;
}

inline const platform::LocalTime kFixedTime{2001, 3, 5, 1, 9, 7, 3};  // Mar 05 Mon 09:07:03 2001

// A job from dir/src to dir/dst with its log on, at the fixed local time. The
// log file is logPath; a test that wants the job to open it itself sets job.logPath.
class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testhooks::SetFixedLocalTime(kFixedTime);
        src = dir / "src";
        dst = dir / "dst";
        fs::create_directory(src);
        fs::create_directory(dst);
        job.sourceDir = src;
        job.destDir = dst;
        job.logEnabled = 1;
        logPath = dir / "log.txt";
    }
    void TearDown() override { platform::testhooks::SetFixedLocalTime(std::nullopt); }

    TempDir dir;
    std::string src, dst, logPath;
    BackupJob job;
};

}  // namespace enginetest
