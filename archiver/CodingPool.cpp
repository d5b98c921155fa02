#include "archiver/CodingPool.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "archiver/Crc16.h"
#include "archiver/FileReading.h"

namespace unlha {

CodingPool::CodingPool(int workers, const Lh5Params& params) : params_(params), callerCoder_(params) {
    workers_.reserve(static_cast<size_t>(workers > 0 ? workers : 0));
    for (int i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] {
                Lh5SegmentCoder coder(params_);
                run(coder);
            });
        } catch (const std::system_error&) {
            break;  // the process may start no more threads: the caller's thread codes too
        }
    }
}

CodingPool::~CodingPool() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
        queue_.clear();  // left over only when the writer gave up
    }
    taskCv_.notify_all();
    for (auto& t : workers_) t.join();
}

void CodingPool::Code(Lh5SegmentCoder& coder, SegmentTask& task) {
    if (task.fd >= 0) {
        errno = 0;
        if (!PreadAll(task.fd, const_cast<uint8_t*>(task.data) - task.dictLen, task.dictLen + task.len, task.offset)) {
            task.readFailed = true;
            task.readErrno = errno;
            return;
        }
    }
    task.crc = Crc16::of(task.data, task.len);
    if (task.storeOnly) return;
    task.incompressible = Lh5SegmentCoder::LooksIncompressible(task.data, task.len);
    if (!task.incompressible) task.endsWell = coder.encode(task.data, task.dictLen, task.len, task.last, task.bits);
}

void CodingPool::submit(const std::vector<SegmentTask*>& tasks) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        const auto now = std::chrono::steady_clock::now();
        for (SegmentTask* t : tasks) t->queuedAt = now;
        queue_.insert(queue_.end(), tasks.begin(), tasks.end());
        wake = !tasks.empty() && wakeFirst();
    }
    if (wake) taskCv_.notify_one();
}

// A worker when none is awake: the awake ones take new tasks without a wake-up (a system
// call, on the thread that also writes the archive), and wake more when they fall behind.
bool CodingPool::wakeFirst() {
    if (idle_ < static_cast<int>(workers_.size()) || wakeups_ > 0 || idle_ == 0) return false;
    ++wakeups_;
    return true;
}

// One more worker when the oldest queued task has waited long: tasks that take a moment
// (stored data) are done by a few workers whose buffers stay in their caches, long ones by
// all. Called with the lock held.
bool CodingPool::wakeAnother() {
    if (queue_.empty() || idle_ <= wakeups_) return false;
    if (std::chrono::steady_clock::now() - queue_.front()->queuedAt < kLag) return false;
    ++wakeups_;
    return true;
}

void CodingPool::wait(SegmentTask* task) {
    std::unique_lock<std::mutex> lock(mu_);
    while (!task->done) {
        // The task itself, when no worker has taken it yet; other tasks only while every
        // worker is busy: the waiting thread also reads and writes the archive, which nobody
        // else can, so it only lends a hand where the workers cannot keep up.
        auto it = std::find(queue_.begin(), queue_.end(), task);
        if (it == queue_.end() && idle_ == 0 && !queue_.empty()) it = queue_.begin();
        if (it != queue_.end()) {
            SegmentTask* t = *it;
            queue_.erase(it);
            lock.unlock();
            Code(callerCoder_, *t);
            lock.lock();
            t->done = true;
            continue;
        }
        // The writer waiting on a worker with more queued: the workers do not keep up.
        if (!queue_.empty() && idle_ > wakeups_) {
            ++wakeups_;
            taskCv_.notify_one();
        }
        waitingFor_ = task;
        doneCv_.wait(lock);
    }
    waitingFor_ = nullptr;
}

void CodingPool::run(Lh5SegmentCoder& coder) {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        while (!stop_ && queue_.empty()) {
            ++idle_;
            taskCv_.wait(lock);
            --idle_;
            if (wakeups_ > 0) --wakeups_;
        }
        if (stop_) return;
        SegmentTask* t = queue_.front();
        queue_.pop_front();
        const bool wakeNext = wakeAnother();
        lock.unlock();
        if (wakeNext) taskCv_.notify_one();
        Code(coder, *t);
        lock.lock();
        t->done = true;
        if (waitingFor_ == t) doneCv_.notify_one();
    }
}

}  // namespace unlha
