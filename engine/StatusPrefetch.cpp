/*
 * Reads file statuses in the order of the names on a helper thread. Run publishes its progress
 * through ready_, and Wait holds the caller back until the entry it asks for is there.
 */
#include "engine/StatusPrefetch.h"

#include <system_error>

StatusPrefetch::StatusPrefetch(std::string srcDir, std::string dstDir,
                               std::vector<std::string> names)
    : srcDir_(std::move(srcDir)),
      dstDir_(std::move(dstDir)),
      names_(std::move(names)),
      entries_(names_.size()) {
    try {
        thread_ = std::thread(&StatusPrefetch::Run, this);
        started_ = true;
    } catch (const std::system_error&) {
        started_ = false;  // no thread to be had: the caller does the work
    }
}

StatusPrefetch::~StatusPrefetch() { Finish(); }

void StatusPrefetch::Run() {
    platform::DirHandle src, dst;
    src.Open(srcDir_);
    dst.Open(dstDir_);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        Entry& e = entries_[i];
        e.srcOk = static_cast<bool>(src.Status(names_[i], e.src));
        e.dstOk = static_cast<bool>(dst.Status(names_[i], e.dst));
        // Release pairs with the acquire in Wait: storing 3 makes entries 0 to 2 readable.
        ready_.store(i + 1, std::memory_order_release);
    }
}

// i must be below the number of names, or this loops for good.
const StatusPrefetch::Entry& StatusPrefetch::Wait(std::size_t i) const {
    while (ready_.load(std::memory_order_acquire) <= i) std::this_thread::yield();
    return entries_[i];
}

void StatusPrefetch::Finish() {
    if (thread_.joinable()) thread_.join();
}
