#pragma once
// Watchers of a job's lines (see LogWatcher) for the runs from a terminal.

#include <functional>
#include <string>
#include <vector>

#include "engine/BackupLog.h"

// Hands every line on to each watcher in turn.
class WatcherFanOut : public LogWatcher {
public:
    void Add(LogWatcher* watcher) {
        if (watcher) watchers_.push_back(watcher);
    }
    void Line(const std::string& text) override;
    void Result(const std::string& code, const std::string& path1, const std::string& path2,
                const std::string& message) override;
    void Archive(const std::string& path) override;
    void Copied(std::uint64_t bytes) override;

private:
    std::vector<LogWatcher*> watchers_;
};

// A dry run's output: each line of the job's block as the log would hold it,
// in UTF-8 with names in the log's escaped form, handed to out without its
// line end. failuresOnly passes on only the result lines of failing codes.
class DryRunLines : public LogWatcher {
public:
    DryRunLines(std::function<void(const std::string& line)> out, bool failuresOnly)
        : out_(std::move(out)), failuresOnly_(failuresOnly) {}
    void Line(const std::string& text) override;
    void Result(const std::string& code, const std::string& path1, const std::string& path2,
                const std::string& message) override;

private:
    std::function<void(const std::string&)> out_;
    bool failuresOnly_;
};
