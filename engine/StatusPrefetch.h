#pragma once
// Reads the status of one directory's files, at the source and at the
// destination, on a helper thread ahead of the copy backup, so an unchanged
// tree is checked on two cores. The results are those of reading each status
// at its turn: copying one file never changes another file's status.

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

class StatusPrefetch {
public:
    struct Entry {
        bool srcOk = false;
        platform::FileStatus src;
        bool dstOk = false;
        platform::FileStatus dst;
    };

    StatusPrefetch(std::string srcDir, std::string dstDir, std::vector<std::string> names);
    ~StatusPrefetch();
    StatusPrefetch(const StatusPrefetch&) = delete;
    StatusPrefetch& operator=(const StatusPrefetch&) = delete;

    // False when no helper thread could be started: the caller reads the
    // statuses itself.
    bool Running() const { return started_; }
    // The statuses of names[i], once the helper has read them.
    const Entry& Wait(std::size_t i) const;
    // Waits for the helper to finish (it then holds no directory open).
    void Finish();

private:
    void Run();

    std::string srcDir_, dstDir_;
    std::vector<std::string> names_;
    std::vector<Entry> entries_;
    std::atomic<std::size_t> ready_{0};
    std::thread thread_;
    bool started_ = false;
};
