#include "engine/CopyPool.h"

#include <algorithm>
#include <system_error>

#include "engine/OrderedLog.h"

namespace {
// Queued batches; each holds its directories open.
const std::size_t kMaxQueued = 256;
// The threads that take every batch and read; those beyond them take only
// batches of many files. On a tree of small directories more threads only
// met in the kernel (the real tree: 2.2 s on 15 threads, 1.5 s on 8), while
// directories of a hundred files each went faster on all 15 (0.65 s, 1.04 s).
const int kAllRound = 8;
const std::size_t kLargeBatch = 64;
bool Large(const CopyPool::Batch& b) { return b.files.size() >= kLargeBatch; }
}  // namespace

CopyPool::CopyPool(int threads, OrderedLog& log) : log_(log) {
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&CopyPool::Worker, this, i >= kAllRound);
        } catch (const std::system_error&) {
            break;  // goes on with the threads it could start
        }
    }
}

CopyPool::~CopyPool() { Finish(); }

void CopyPool::Submit(Batch batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
    const bool large = Large(batch);
    largeQueued_ += large;
    queue_.push_back(std::move(batch));
    lock.unlock();
    work_.notify_one();
    if (large) largeWork_.notify_one();
}

void CopyPool::Read(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reads_.push_back(std::move(task));
    }
    work_.notify_one();
}

void CopyPool::Worker(bool largeOnly) {
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (largeOnly) {
                largeWork_.wait(lock, [&] { return largeQueued_ > 0 || finishing_; });
                if (largeQueued_ == 0) return;
            } else {
                work_.wait(lock, [&] { return !queue_.empty() || !reads_.empty() || finishing_; });
            }
            if (!largeOnly && !reads_.empty()) {
                std::function<void()> task = std::move(reads_.front());
                reads_.pop_front();
                lock.unlock();
                task();
                continue;
            }
            if (queue_.empty()) return;
            auto pick = std::find_if(queue_.begin(), queue_.end(), [&](const Batch& b) {
                return (!largeOnly || Large(b)) &&
                       std::find(busy_.begin(), busy_.end(), b.dirs.get()) == busy_.end();
            });
            if (pick == queue_.end())
                pick = largeOnly ? std::find_if(queue_.begin(), queue_.end(), Large) : queue_.begin();
            largeQueued_ -= Large(*pick);
            batch = std::move(*pick);
            queue_.erase(pick);
            busy_.push_back(batch.dirs.get());
        }
        space_.notify_one();
        for (const File& f : batch.files) {
            const bool ok = static_cast<bool>(
                platform::CopyFileAt(batch.dirs->src, f.name, batch.dirs->dst, f.name, &f.status, f.existing));
            if (ok) {
                bytes_.fetch_add(f.status.size, std::memory_order_relaxed);
                log_.Copied(f.status.size);
            }
            log_.Complete(f.line, ok, f.paths, batch.dirs->srcPath, batch.dirs->dstPath, f.name);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        busy_.erase(std::find(busy_.begin(), busy_.end(), batch.dirs.get()));
    }
}

void CopyPool::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    work_.notify_all();
    largeWork_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}
