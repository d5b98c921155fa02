#include "archiver/ArchiveWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "lha/ArchivePaths.h"
#include "lha/Crc16.h"
#include "lha/FileReading.h"

namespace unlha {

using lha::ArchiveItem;
using lha::BaseName;
using lha::BuildHeader;
using lha::Crc16;
using lha::EntryStat;
using lha::ErrnoText;
using lha::HeaderTime;
using lha::MemberHeader;
using lha::OldMember;
using lha::OpenRegularAt;
using lha::PreadAll;
using lha::Report;
using lha::TreeEntry;

namespace {

// Leaves new bytes as they are: a segment's buffer is read into in full before it is used, and
// zeroing it first would cost the writer thread the page faults that the reading thread takes.
template <typename T>
struct UninitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <typename U>
    UninitAllocator(const UninitAllocator<U>&) {}
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Sixteen segments spread evenly over [from, size) of the file, all incompressible. A piece
// that cannot be read counts as incompressible: reading the file for real reports it.
bool RestLooksIncompressible(int fd, uint64_t from, uint64_t size) {
    constexpr int kPieces = 16;
    const size_t len = Lh5SegmentCoder::kSegmentSize;
    std::vector<uint8_t> buf(len);
    for (int k = 0; k < kPieces; ++k) {
        const uint64_t span = size - from;
        if (span < len) break;
        const uint64_t at = from + (span - len) * static_cast<uint64_t>(k) / (kPieces - 1);
        if (!PreadAll(fd, buf.data(), len, at)) break;
        if (!Lh5SegmentCoder::LooksIncompressible(buf.data(), len)) return false;
    }
    return true;
}

}  // namespace

struct ArchiveWriter::Segment {
    std::vector<uint8_t, UninitAllocator<uint8_t>> buf;  // history, then the segment's bytes
    SegmentTask task;
    bool coding = false;  // handed to the pool
    const uint8_t* bytes() const { return task.data; }
};

struct ArchiveWriter::Pending {
    size_t item = 0;
    const TreeEntry* entry = nullptr;
    const OldMember* replaced = nullptr;
    int fd = -1;
    struct stat st {};
    uint64_t size = 0;     // as the file was opened; bytes beyond are not read
    uint64_t readOff = 0;  // read so far
    uint16_t crc = 0;      // of the segments written so far
    void addCrc(const SegmentTask& t) { crc = Crc16::Combine(crc, t.crc, t.len); }
    std::vector<uint8_t> history;  // the last bytes written, up to the window (streamed only)
    std::deque<std::unique_ptr<Segment>> segments;
    bool openFailed = false, gone = false, readFailed = false;
    bool deferred = false;  // no file could be opened: opened again once it is first in line
    std::string why;
    bool store = false;  // decided to be stored: nothing more is coded
    // A segment's read has failed: the file is left out.
    bool failedRead(const SegmentTask& t) {
        if (!t.readFailed) return false;
        readFailed = true;
        why = t.readErrno ? ErrnoText(t.readErrno) : "the file shrank while it was read";
        return true;
    }
    ~Pending() {
        if (fd >= 0) close(fd);
    }
};

ArchiveWriter::ArchiveWriter(Report& report, const WriterOptions& opt, FileSink& sink, int oldFd, int rootFd)
    : report_(report), opt_(opt), sink_(sink), oldFd_(oldFd), dirs_(rootFd) {}

// The header of a member written from the tree; a time the header cannot hold is named.
MemberHeader ArchiveWriter::headerFor(const TreeEntry& e, const EntryStat& st) {
    return lha::EntryHeader(e, st, &report_);
}

ArchiveWriter::~ArchiveWriter() { pool_.reset(); }

bool ArchiveWriter::run(const std::vector<ArchiveItem>& items, const std::vector<TreeEntry>& entries,
                        const std::vector<OldMember>& old) {
    items_ = &items;
    entries_ = &entries;
    old_ = &old;
    pool_ = std::make_unique<CodingPool>(std::max(1, opt_.threads) - 1, opt_.lh5);
    readAhead_ = pool_->workerCount() > 0 ? opt_.readAhead : std::min(opt_.readAhead, kReadAheadAlone);
    for (size_t w = 0; w < items.size(); ++w) {
        fillAhead(w);
        const ArchiveItem& it = items[w];
        bool ok = true;
        if (it.kind == ArchiveItem::Dir) {
            ok = writeDir(entries[static_cast<size_t>(it.entry)]);
        } else if (it.kind == ArchiveItem::Old) {
            ok = copyOld(old[static_cast<size_t>(it.old)], "kept");
        } else if (entries[static_cast<size_t>(it.entry)].isLink) {
            ok = writeLink(entries[static_cast<size_t>(it.entry)], it.old >= 0 ? &old[static_cast<size_t>(it.old)] : nullptr);
        } else {
            // Stays first in line while it is written, so that reading ahead goes on with it.
            Pending& p = *pending_.front();
            ok = writeFile(p);
            for (auto& s : p.segments) {
                if (s->coding) waitFor(&s->task);
                inflight_ -= s->task.len;
                giveBack(std::move(s));
            }
            pending_.pop_front();
        }
        if (!ok) return false;
    }
    return true;
}

// Segments are used again, buffers and all: fresh memory for every 64 KiB costs page faults
// that weigh more than coding data that does not shrink.
std::unique_ptr<ArchiveWriter::Segment> ArchiveWriter::takeSegment() {
    if (spare_.empty()) return std::make_unique<Segment>();
    std::unique_ptr<Segment> s = std::move(spare_.back());
    spare_.pop_back();
    std::vector<uint8_t> bits = std::move(s->task.bits.bytes());
    bits.clear();
    s->task = SegmentTask();
    s->task.bits.bytes() = std::move(bits);
    s->coding = false;
    return s;
}

void ArchiveWriter::giveBack(std::unique_ptr<Segment> s) {
    // Enough for a full read-ahead: a segment holds at most 80 KiB of file.
    const size_t kSpareSegments = readAhead_ / Lh5SegmentCoder::kSegmentSize + 16;
    if (s && spare_.size() < kSpareSegments) spare_.push_back(std::move(s));
}

// Segments go to the pool in batches, one lock for all; a segment waited for goes first.
void ArchiveWriter::submitRead() {
    if (toSubmit_.empty()) return;
    pool_->submit(toSubmit_);
    toSubmit_.clear();
}

void ArchiveWriter::waitFor(SegmentTask* task) {
    submitRead();
    pool_->wait(task);
}

bool ArchiveWriter::fillAhead(size_t head) {
    const bool ok = readAhead(head);
    submitRead();
    return ok;
}

// Reads ahead while the budget lasts: the file being read, then the next files in order.
bool ArchiveWriter::readAhead(size_t head) {
    for (;;) {
        if (!pending_.empty()) {
            Pending& p = *pending_.back();
            if (!p.openFailed && !p.readFailed && p.readOff < p.size) {
                if (inflight_ >= readAhead_) return true;
                readSegment(p);
                continue;
            }
        }
        if (!pending_.empty() && pending_.back()->deferred) return true;
        auto toRead = [&](const ArchiveItem& it) {
            return it.kind == ArchiveItem::File && !(*entries_)[static_cast<size_t>(it.entry)].isLink;
        };
        while (nextItem_ < items_->size() && !toRead((*items_)[nextItem_])) ++nextItem_;
        if (nextItem_ >= items_->size()) return true;
        // The head is always opened; the files after it only while the budget lasts.
        if (nextItem_ > head && (inflight_ >= readAhead_ || pending_.size() >= kOpenFiles)) return true;
        const ArchiveItem& it = (*items_)[nextItem_];
        auto p = std::make_unique<Pending>();
        p->item = nextItem_++;
        p->entry = &(*entries_)[static_cast<size_t>(it.entry)];
        p->replaced = it.old >= 0 ? &(*old_)[static_cast<size_t>(it.old)] : nullptr;
        openPending(*p);
        if (p->openFailed && (errno == EMFILE || errno == ENFILE) && !pending_.empty()) {
            p->openFailed = false;
            p->deferred = true;
        }
        pending_.push_back(std::move(p));
    }
}

// Opens the file through the handles of its directories, so that no path is too long.
void ArchiveWriter::openPending(Pending& p) {
    const std::string& path = p.entry->path;
    const size_t slash = path.rfind('/');
    const int dir = dirs_.Open(slash == std::string::npos ? std::string() : path.substr(0, slash));
    if (dir < 0) {
        const int e = errno;
        p.gone = e == ENOENT;
        p.why = ErrnoText(e);
        p.fd = -1;
        errno = e;
    } else {
        p.fd = OpenRegularAt(dir, BaseName(path), &p.st, &p.why, &p.gone);
    }
    p.openFailed = p.fd < 0;
    if (p.fd >= 0) p.size = static_cast<uint64_t>(p.st.st_size);
}

// The segment is read on the pool, with the history before it where it is coded.
void ArchiveWriter::readSegment(Pending& p) {
    const size_t len = Lh5SegmentCoder::SegmentLength(p.size - p.readOff);
    std::unique_ptr<Segment> s = takeSegment();
    const size_t dict = p.store ? 0 : static_cast<size_t>(std::min<uint64_t>(p.readOff, Lh5SegmentCoder::kWindow));
    // A used segment keeps its buffers only where they fit: the read-ahead counts file bytes,
    // and a small file in a buffer grown for a large one would hold many times its size.
    auto fits = [&](size_t capacity, size_t need) { return capacity <= 2 * need + (16u << 10); };
    if (!fits(s->buf.capacity(), dict + len)) decltype(s->buf)().swap(s->buf);
    if (!fits(s->task.bits.bytes().capacity(), len)) std::vector<uint8_t>().swap(s->task.bits.bytes());
    s->buf.resize(dict + len);
    s->task.fd = p.fd;
    s->task.offset = p.readOff - dict;
    s->task.storeOnly = p.store;
    p.readOff += len;
    s->task.data = s->buf.data() + dict;
    s->task.dictLen = dict;
    s->task.len = len;
    s->task.last = p.readOff == p.size;
    inflight_ += len;
    s->coding = true;
    toSubmit_.push_back(&s->task);
    if (toSubmit_.size() >= 8) submitRead();  // the workers start while reading goes on
    p.segments.push_back(std::move(s));
}

// The history a segment was coded with was read apart from the segment before it: where the
// file changed in between, the segment is coded again on the bytes that are written.
void ArchiveWriter::matchHistory(SegmentTask& t, const uint8_t* before) {
    if (t.incompressible || t.dictLen == 0) return;
    uint8_t* history = const_cast<uint8_t*>(t.data) - t.dictLen;
    if (std::memcmp(history, before, t.dictLen) == 0) return;
    std::memcpy(history, before, t.dictLen);
    t.bits = BitWriter();
    t.endsWell = pool_->callerCoder().encode(t.data, t.dictLen, t.len, t.last, t.bits);
}

// A link is a header alone: its target is in the name.
bool ArchiveWriter::writeLink(const TreeEntry& e, const OldMember* replaced) {
    std::vector<uint8_t> hdr = BuildHeader(headerFor(e, e.st));
    if (hdr.empty()) {
        problem(lha::HeaderTooLong(e));
        return replaced ? copyOld(*replaced, "kept") : true;
    }
    ++members;
    report_.Member(replaced ? "updated" : "stored", "-lhd-", 0, 0, e.path);
    return sink_.write(hdr.data(), hdr.size());
}

bool ArchiveWriter::writeDir(const TreeEntry& e) {
    std::vector<uint8_t> hdr = BuildHeader(headerFor(e, e.st));
    if (hdr.empty()) {
        problem(lha::HeaderTooLong(e));
        return true;
    }
    ++members;
    report_.Member("stored", "-lhd-", 0, 0, e.path + "/");
    return sink_.write(hdr.data(), hdr.size());
}

// A kept member gets a level-2 header of its own, whatever level it came with.
bool ArchiveWriter::copyOld(const OldMember& m, const char* status) {
    std::vector<uint8_t> hdr = BuildHeader(m.h);
    if (hdr.empty()) {
        problem("Left out (path too long for a header): " + Report::Name(m.h.path));
        return true;
    }
    if (!sink_.write(hdr.data(), hdr.size())) return false;
    const uint64_t length = m.h.isDirectory || m.h.isLink ? 0 : m.h.compressedSize;
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(length, 1 << 20)));
    for (uint64_t done = 0; done < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), length - done));
        if (!PreadAll(oldFd_, buf.data(), n, m.dataOffset + done)) {
            error = "cannot read the existing archive";
            return false;
        }
        if (!sink_.write(buf.data(), n)) return false;
        done += n;
    }
    ++members;
    report_.Member(status, m.h.method.c_str(), m.h.originalSize, m.h.compressedSize,
                   m.h.path + (m.h.isDirectory ? "/" : ""));
    return true;
}

bool ArchiveWriter::leaveOut(Pending& p, const std::string& why) {
    problem("Cannot read " + Report::Name(p.entry->path) + ": " + why);
    return p.replaced ? copyOld(*p.replaced, "kept") : true;
}

bool ArchiveWriter::writeFile(Pending& p) {
    if (p.deferred) {
        p.deferred = false;
        openPending(p);
    }
    if (p.openFailed) {
        if (p.gone) return p.replaced ? copyOld(*p.replaced, "kept") : true;  // deleted since the walk
        return leaveOut(p, p.why);
    }
    // The head reads its first bytes whatever the budget, to decide how it is written.
    const uint64_t probe = std::min(p.size, kProbeBytes);
    while (p.readOff < probe) readSegment(p);
    bool incompressible = p.size > 0;
    uint64_t at = 0;
    for (const auto& s : p.segments) {
        if (at >= probe) break;
        if (s->coding) waitFor(&s->task);
        if (p.failedRead(s->task)) return leaveOut(p, p.why);
        incompressible = incompressible && s->task.incompressible;
        at += s->task.len;
    }
    // A file whose start does not shrink is stored only when pieces taken across the rest
    // look the same: a compressible body after an incompressible start is packed, its
    // incompressible segments coded as literals.
    if (incompressible && p.size > probe) incompressible = RestLooksIncompressible(p.fd, probe, p.size);
    if (incompressible) p.store = true;
    return p.readOff == p.size ? writeWhole(p) : writeStreamed(p);
}

// The whole file is in memory: packed when that pays and every reader can take it.
bool ArchiveWriter::writeWhole(Pending& p) {
    MemberHeader h = headerFor(*p.entry, EntryStat(p.st));
    h.originalSize = p.size;
    for (auto& s : p.segments) {
        if (s->coding) waitFor(&s->task);
        if (p.failedRead(s->task)) return leaveOut(p, p.why);
        p.addCrc(s->task);
    }
    h.crc = p.crc;
    uint64_t csize = 0;
    bool pack = !p.store && p.size > 0;
    if (pack) {
        const Segment* before = nullptr;
        for (auto& s : p.segments) {
            waitFor(&s->task);
            SegmentTask& t = s->task;
            if (before) matchHistory(t, before->bytes() + before->task.len - t.dictLen);
            before = s.get();
            if (t.incompressible) {
                t.bits = BitWriter();
                t.endsWell = pool_->callerCoder().encodeLiterals(t.data, t.len, t.last, t.bits);
            }
            if (!t.endsWell) pack = false;
            csize += t.bits.bytes().size();
        }
        // Stored when packing does not shrink the file, or leaves under 8 bytes (some readers
        // cannot start a block that close to the end).
        if (csize >= p.size || csize < 8) pack = false;
    }
    h.method = pack ? "-lh5-" : "-lh0-";
    h.compressedSize = pack ? csize : p.size;
    std::vector<uint8_t> hdr = BuildHeader(h);
    if (hdr.empty()) {
        problem(lha::HeaderTooLong(*p.entry));
        return p.replaced ? copyOld(*p.replaced, "kept") : true;
    }
    std::vector<iovec> pieces;
    pieces.reserve(p.segments.size() + 2);
    pieces.push_back({hdr.data(), hdr.size()});
    for (const auto& s : p.segments) {
        if (pack) pieces.push_back({s->task.bits.bytes().data(), s->task.bits.bytes().size()});
        else pieces.push_back({const_cast<uint8_t*>(s->bytes()), s->task.len});
    }
    if (!sink_.writePieces(pieces)) return false;
    ++members;
    report_.Member(p.replaced ? "updated" : "stored", h.method.c_str(), h.originalSize, h.compressedSize,
                   p.entry->path);
    return true;
}

// A file larger than the read-ahead: the header first, the data as it is read and coded,
// then the header again with the sizes.
bool ArchiveWriter::writeStreamed(Pending& p) {
    MemberHeader h = headerFor(*p.entry, EntryStat(p.st));
    h.method = p.store ? "-lh0-" : "-lh5-";
    // The size now, so that the header written at the end (the data is never larger than the
    // file) has the same extended headers and so the same length.
    h.originalSize = p.size;
    std::vector<uint8_t> hdr = BuildHeader(h);
    if (hdr.empty()) {
        problem(lha::HeaderTooLong(*p.entry));
        return p.replaced ? copyOld(*p.replaced, "kept") : true;
    }
    const uint64_t at = sink_.position();
    if (!sink_.write(hdr.data(), hdr.size())) return false;
    const uint64_t dataAt = sink_.position();
    bool pack = !p.store;
    for (;;) {
        if (p.segments.empty()) {
            if (p.readFailed || p.readOff == p.size) break;
            readSegment(p);
            continue;
        }
        std::unique_ptr<Segment> s = std::move(p.segments.front());
        p.segments.pop_front();
        SegmentTask& t = s->task;
        if (s->coding) waitFor(&t);
        if (p.failedRead(t)) {
            inflight_ -= t.len;
            giveBack(std::move(s));
            break;
        }
        p.addCrc(t);
        bool ok;
        if (!p.store && pack) {
            if (t.dictLen > 0) matchHistory(t, p.history.data() + p.history.size() - t.dictLen);
            if (!t.last) {
                const size_t keep = std::min(t.len, Lh5SegmentCoder::kWindow);
                p.history.assign(t.data + t.len - keep, t.data + t.len);
            }
            if (t.incompressible) {
                t.bits = BitWriter();
                t.endsWell = pool_->callerCoder().encodeLiterals(t.data, t.len, t.last, t.bits);
            }
            if (!t.endsWell) pack = false;  // stored below, read again
            ok = pack ? sink_.write(t.bits.bytes().data(), t.bits.bytes().size()) : true;
        } else {
            ok = p.store ? sink_.write(s->bytes(), t.len) : true;
        }
        inflight_ -= t.len;
        giveBack(std::move(s));
        if (!ok) return false;
        fillAhead(p.item);
    }
    if (p.readFailed) {
        if (!sink_.truncateTo(at)) return false;
        return leaveOut(p, p.why);
    }
    uint16_t crc = p.crc;
    if (!p.store) {
        const uint64_t csize = sink_.position() - dataAt;
        if (!pack || csize >= p.size || csize < 8) {
            std::string why;
            if (!sink_.truncateTo(dataAt)) return false;
            if (!storeFromFile(p, &crc, &why)) {
                if (!why.empty() && sink_.error() == 0) {
                    if (!sink_.truncateTo(at)) return false;
                    return leaveOut(p, why);
                }
                return false;
            }
            h.method = "-lh0-";
        }
    }
    h.compressedSize = sink_.position() - dataAt;
    h.crc = crc;
    if (!sink_.writeAt(at, BuildHeader(h))) return false;
    ++members;
    report_.Member(p.replaced ? "updated" : "stored", h.method.c_str(), h.originalSize, h.compressedSize,
                   p.entry->path);
    return true;
}

// Copies the file again from the start, stored; *crc is of what was copied this time.
bool ArchiveWriter::storeFromFile(Pending& p, uint16_t* crc, std::string* why) {
    Crc16 again;
    std::vector<uint8_t> buf(1 << 20);
    for (uint64_t done = 0; done < p.size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), p.size - done));
        if (!PreadAll(p.fd, buf.data(), n, done)) {
            *why = errno ? ErrnoText(errno) : "the file shrank while it was read";
            return false;
        }
        again.Update(buf.data(), n);
        if (!sink_.write(buf.data(), n)) return false;
        done += n;
    }
    *crc = again.Value();
    return true;
}

void ArchiveWriter::problem(const std::string& text) {
    report_.Problem(text);
    failed = true;
}

}  // namespace unlha
