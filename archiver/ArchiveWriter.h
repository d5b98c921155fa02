#pragma once
// Writes the members of the new archive in order: directories, files read from the tree and
// coded on the pool, and members kept from the old archive.
//
// The caller's thread reads files ahead of the writing, segment by segment, up to a fixed
// number of bytes, hands the segments to the pool and writes them in order. What it reads
// ahead and when it writes depend on the tree alone, so the bytes never depend on the number
// of threads.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "archiver/CodingPool.h"
#include "archiver/FileSink.h"
#include "archiver/Lh5Encoder.h"
#include "lha/MemberMerge.h"
#include "lha/OldArchive.h"
#include "lha/Report.h"
#include "lha/TreeWalker.h"

namespace unlha {

struct WriterOptions {
    int threads = 1;  // coding threads, the caller's included
    Lh5Params lh5;
    // File bytes read but not yet written. The segments in flight hold their history and
    // coded bits too, so they take up to about twice this.
    size_t readAhead = 8u << 20;
};

class ArchiveWriter {
public:
    // rootFd: the source directory, which the members' paths are relative to.
    ArchiveWriter(lha::Report& report, const WriterOptions& opt, FileSink& sink, int oldFd, int rootFd);
    ~ArchiveWriter();

    // False when the archive could not be written: the sink's error, or *error says why.
    bool run(const std::vector<lha::ArchiveItem>& items, const std::vector<lha::TreeEntry>& entries,
             const std::vector<lha::OldMember>& old);

    std::string error;
    bool failed = false;  // a file was left out
    size_t members = 0;

    // A file whose first this many bytes look incompressible, and pieces across the rest too,
    // is stored without coding more.
    static constexpr uint64_t kProbeBytes = 1u << 20;

    // Files read ahead are open until written: at most this many at once, whatever their
    // sizes, so that a tree of small files stays far inside a desktop's limit of open files
    // (1024, or 256 on some systems). The directories they are opened in add at most
    // lha::SourceDirs::kKept. Where the process has even fewer left, reading ahead waits for the
    // files before it.
    static constexpr size_t kOpenFiles = 32;
    // With no workers nothing is read while coding goes on: a short read-ahead keeps the few
    // buffers in use warm in the cache.
    static constexpr size_t kReadAheadAlone = 256u << 10;

private:
    struct Segment;
    struct Pending;

    std::unique_ptr<Segment> takeSegment();
    void giveBack(std::unique_ptr<Segment> s);
    bool fillAhead(size_t head);
    bool readAhead(size_t head);
    void submitRead();
    void waitFor(SegmentTask* task);
    void readSegment(Pending& p);
    void matchHistory(SegmentTask& t, const uint8_t* before);
    void openPending(Pending& p);
    lha::MemberHeader headerFor(const lha::TreeEntry& e, const lha::EntryStat& st);
    bool writeDir(const lha::TreeEntry& e);
    bool writeLink(const lha::TreeEntry& e, const lha::OldMember* replaced);
    bool copyOld(const lha::OldMember& m, const char* status);
    bool writeFile(Pending& p);
    bool writeWhole(Pending& p);
    bool writeStreamed(Pending& p);
    bool storeFromFile(Pending& p, uint16_t* crc, std::string* why);
    bool leaveOut(Pending& p, const std::string& why);
    void problem(const std::string& text);

    lha::Report& report_;
    const WriterOptions& opt_;
    FileSink& sink_;
    int oldFd_;
    lha::SourceDirs dirs_;
    const std::vector<lha::ArchiveItem>* items_ = nullptr;
    const std::vector<lha::TreeEntry>* entries_ = nullptr;
    const std::vector<lha::OldMember>* old_ = nullptr;
    // Declared before the pool, so the pool's workers are gone before the data they code.
    std::deque<std::unique_ptr<Pending>> pending_;
    std::vector<std::unique_ptr<Segment>> spare_;
    std::vector<SegmentTask*> toSubmit_;  // read, not yet handed to the pool
    std::unique_ptr<CodingPool> pool_;
    size_t nextItem_ = 0;
    uint64_t inflight_ = 0;
    size_t readAhead_ = 0;  // the budget: the options', or less when no worker reads ahead
};

}  // namespace unlha
