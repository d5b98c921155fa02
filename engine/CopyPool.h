#pragma once
// A small pool of threads that copy files for the copy backup and read ahead
// for its walk. Copies come in batches: the files of one directory (up to a
// bound), so that a directory is filled by one thread; a free thread takes the
// oldest batch of a directory no other thread is copying into, because files
// made in one directory at once wait on its lock. Reads come before copies:
// the walk waits for them. Threads past the eighth take only batches of many
// files.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

class OrderedLog;

class CopyPool {
public:
    // The two directories of one level, held open while batches of it wait.
    struct Dirs {
        platform::DirHandle src, dst;
        std::string srcPath, dstPath;
    };
    struct File {
        std::string name;
        platform::FileStatus status;
        std::uint64_t line = 0;  // its pending line in the log
        std::string_view paths;  // that line's middle, made beforehand, or empty
        platform::Existing existing = platform::Existing::Unknown;
    };
    struct Batch {
        std::shared_ptr<const Dirs> dirs;
        std::vector<File> files;
        std::uint64_t bytes = 0;
    };

    CopyPool(int threads, OrderedLog& log);
    ~CopyPool();
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;

    // False when no thread could be started: the caller copies itself.
    bool Running() const { return !threads_.empty(); }
    // Queues a batch; waits while many are queued, so that the walk cannot
    // run far ahead holding directories open.
    void Submit(Batch batch);
    // Queues a read for the walk; never waits.
    void Read(std::function<void()> task);
    // Waits until every batch is copied and stops the threads.
    void Finish();
    // Bytes of the files copied so far.
    std::uint64_t BytesCopied() const { return bytes_.load(); }

private:
    void Worker(bool largeOnly);

    OrderedLog& log_;
    std::mutex mutex_;
    std::condition_variable work_, space_, largeWork_;
    std::deque<Batch> queue_;
    std::deque<std::function<void()>> reads_;
    std::vector<const Dirs*> busy_;
    std::size_t largeQueued_ = 0;  // batches of many files in queue_
    bool finishing_ = false;
    std::atomic<std::uint64_t> bytes_{0};
    std::vector<std::thread> threads_;
};
