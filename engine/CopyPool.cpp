#include "engine/CopyPool.h"

#include <algorithm>
#include <system_error>

#include "engine/OrderedLog.h"

namespace {
// Queued batches; each holds its directories open.
const std::size_t kMaxQueued = 256;
}  // namespace

CopyPool::CopyPool(int threads, OrderedLog& log) : log_(log) {
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&CopyPool::Worker, this);
        } catch (const std::system_error&) {
            break;  // goes on with the threads it could start
        }
    }
}

CopyPool::~CopyPool() { Finish(); }

void CopyPool::Submit(Batch batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
    queue_.push_back(std::move(batch));
    lock.unlock();
    work_.notify_one();
}

void CopyPool::Read(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reads_.push_back(std::move(task));
    }
    work_.notify_one();
}

void CopyPool::Worker() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return !queue_.empty() || !reads_.empty() || finishing_; });
            if (!reads_.empty()) {
                std::function<void()> task = std::move(reads_.front());
                reads_.pop_front();
                lock.unlock();
                task();
                continue;
            }
            if (queue_.empty()) return;
            auto pick = std::find_if(queue_.begin(), queue_.end(), [&](const Batch& b) {
                return std::find(busy_.begin(), busy_.end(), b.dirs.get()) == busy_.end();
            });
            if (pick == queue_.end()) pick = queue_.begin();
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
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}
