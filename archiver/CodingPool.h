#pragma once
// Threads that code segments. Submitted segments wake a worker when none is awake; an awake
// worker wakes one more when the oldest queued segment has waited long, and so does the
// thread that waits for a segment while more are queued, so that quick tasks stay with a
// few threads and long ones spread over all. The thread that waits for a segment codes it
// itself when no worker has taken it yet, and other queued ones while every worker is busy:
// a pool of no workers codes everything on the caller's thread, and more threads never make
// the work slower.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "archiver/BitWriter.h"
#include "archiver/Lh5Encoder.h"

namespace unlha {

struct SegmentTask {
    const uint8_t* data = nullptr;  // the segment; the dictLen bytes before it are history
    size_t dictLen = 0, len = 0;
    bool last = false;  // the member ends here
    // Where fd >= 0, the coding thread first reads history and segment from the file at
    // offset (the history's start) into the buffer data points into.
    int fd = -1;
    uint64_t offset = 0;
    bool storeOnly = false;  // the member is stored: the CRC alone
    bool readFailed = false;
    int readErrno = 0;  // 0 when the file ended early
    // Results, valid once waited for.
    uint16_t crc = 0;  // of the segment's bytes
    BitWriter bits;
    bool incompressible = false;  // not coded: looks as if it would not shrink
    bool endsWell = true;
    bool done = false;  // guarded by the pool's mutex
    std::chrono::steady_clock::time_point queuedAt;  // when submitted, guarded by the mutex
};

class CodingPool {
public:
    // Starts up to `workers` threads; fewer when the process may start no more.
    CodingPool(int workers, const Lh5Params& params);
    ~CodingPool();
    CodingPool(const CodingPool&) = delete;
    CodingPool& operator=(const CodingPool&) = delete;

    void submit(const std::vector<SegmentTask*>& tasks);
    // Returns once task is coded (on this thread, when no worker has taken it yet).
    void wait(SegmentTask* task);
    // Codes one task on the calling thread with the pool's spare coder (the waiter's).
    Lh5SegmentCoder& callerCoder() { return callerCoder_; }
    size_t workerCount() const { return workers_.size(); }

    static void Code(Lh5SegmentCoder& coder, SegmentTask& task);

private:
    void run(Lh5SegmentCoder& coder);
    bool wakeFirst();
    bool wakeAnother();
    static constexpr std::chrono::microseconds kLag{200};

    Lh5Params params_;
    Lh5SegmentCoder callerCoder_;
    std::vector<std::thread> workers_;
    std::mutex mu_;
    std::condition_variable taskCv_, doneCv_;
    std::deque<SegmentTask*> queue_;
    const SegmentTask* waitingFor_ = nullptr;
    int idle_ = 0;     // workers waiting for a task
    int wakeups_ = 0;  // of those, woken and not yet running
    bool stop_ = false;
};

}  // namespace unlha
