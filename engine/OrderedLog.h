#pragma once
// The result lines of a copy backup in exactly the order, and with exactly the
// bytes, that a walk on one thread writes them, while the copies they report
// finish on other threads in any order. A line whose outcome is known is ready
// when it is added; a copy's line is added pending and completed by the
// thread that copied. With a writer thread, the lines are written there, in
// runs, each within a tenth of a second of it and every line before it being
// ready; without one, by the thread that adds it, gathered into runs that are
// written before that thread does anything that may take long (WriteReady),
// and every 256 lines or within a tenth of a second of the first of them,
// counted at the next line added. A run goes in one write, so the file takes
// lines whole, in order, in a few writes rather than one each. With a writer,
// the bytes of a line's paths are made before it reaches the writer (by the
// thread that read its level, added it or copied its file), and the writer
// only joins code, time, paths and message: the time is the one at which its
// run of lines is written.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct BackupJob;
class BackupLog;

class OrderedLog {
public:
    OrderedLog(const BackupJob& job, BackupLog& log, bool writerThread);
    ~OrderedLog();
    OrderedLog(const OrderedLog&) = delete;
    OrderedLog& operator=(const OrderedLog&) = delete;

    // Whether lines are written on a writer thread (else by the adding thread).
    bool Threaded() const { return writer_.joinable(); }
    // A line with its outcome known.
    void Add(const char* code, std::string path1, std::string path2, const char* message);
    // The same for a file, its paths dir1 "/" name and dir2 "/" name. paths,
    // when not empty, is the line's middle made beforehand (AppendResultPaths)
    // in a text held by Retain, else it is made here.
    void AddFile(const char* code, std::string_view paths, const std::string& dir1, const std::string& dir2,
                 const std::string& name, const char* message);
    // A copy's line; returns the id that Complete takes. Only with a writer.
    std::uint64_t AddPending();
    // "000" when ok, else "006", for the file name of dir1 and dir2; paths as
    // for AddFile. Where it is empty the middle is made here, on the thread
    // that copied, so that the writer only joins bytes.
    void Complete(std::uint64_t id, bool ok, std::string_view paths, const std::string& dir1,
                  const std::string& dir2, const std::string& name);
    // Keeps text, which the lines added so far point into, until they are
    // written.
    void Retain(std::shared_ptr<const std::string> text);
    // Passes a copy's bytes on to the log's watcher at once, from any thread.
    void Copied(std::uint64_t bytes);
    // Writes the lines gathered on this thread; without a writer only.
    void WriteReady();
    // Lines added and not yet written.
    std::size_t Backlog();
    // Waits until the backlog is below max.
    void WaitBelow(std::size_t max);
    // Writes every line (all pending ones must be completed) and stops the writer.
    void Finish();
    // No line other than "000" was added.
    bool AllSucceeded();

private:
    struct Line {
        const char* code = nullptr;  // null: a text held, no line
        const char* message = nullptr;
        std::string_view paths;      // into a retained text
        std::string own;             // or its own, when not empty
        std::string path1, path2;    // only for a watcher
        std::shared_ptr<const std::string> held;
        bool ready = false;
    };
    void MakePaths(Line& line, std::string_view paths, const std::string& dir1, const std::string& dir2,
                   const std::string& name) const;
    void Push(Line line);
    void WriterLoop();
    void LineReady(bool head);

    std::chrono::steady_clock::time_point firstGathered_;
    const BackupJob& job_;
    BackupLog& log_;
    const bool logOn_, watched_;
    std::mutex mutex_;
    std::condition_variable headReady_, space_;
    std::deque<Line> lines_;
    std::uint64_t firstId_ = 0;  // id of lines_.front()
    bool finishing_ = false;
    bool writerWaiting_ = false;
    bool addingWaits_ = false;
    std::size_t readySinceWake_ = 0;
    bool failed_ = false;
    std::thread writer_;
};
