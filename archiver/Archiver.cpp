#include "archiver/Archiver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "archiver/Crc16.h"
#include "archiver/LhaHeader.h"

namespace unlha {

namespace {

constexpr uint64_t k4GiB = 0x100000000ull;

std::string errnoText(int e) { return std::strerror(e); }

// Buffered writes to the temporary archive, remembering the first error.
class FileSink : public ByteSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buf_.reserve(kBuffer); }
    bool write(const void* data, size_t size) override {
        if (err_) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        pos_ += size;
        if (buf_.size() + size > kBuffer) {
            if (!flush()) return false;
            if (size >= kBuffer) return writeAll(p, size);
        }
        buf_.insert(buf_.end(), p, p + size);
        return true;
    }
    bool flush() {
        if (err_) return false;
        bool ok = writeAll(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }
    // Drops everything from offset on (used to rewrite a member stored instead of packed).
    bool truncateTo(uint64_t offset) {
        if (!flush()) return false;
        if (ftruncate(fd_, static_cast<off_t>(offset)) != 0 ||
            lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            err_ = errno;
            return false;
        }
        pos_ = offset;
        return true;
    }
    bool writeAt(uint64_t offset, const std::vector<uint8_t>& bytes) {
        if (!flush()) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                err_ = n < 0 ? errno : EIO;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    uint64_t position() const { return pos_; }
    int error() const { return err_; }

private:
    static constexpr size_t kBuffer = 1 << 20;
    bool writeAll(const uint8_t* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                err_ = w < 0 ? errno : EIO;
                return false;
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    int fd_;
    std::vector<uint8_t> buf_;
    uint64_t pos_ = 0;
    int err_ = 0;
};

bool preadAll(int fd, void* buf, size_t n, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

struct OldMember {
    MemberHeader h;
    uint64_t offset = 0;  // of the header
    uint64_t length = 0;  // header and data
};

bool readOldArchive(int fd, uint64_t fileSize, std::vector<OldMember>& out, std::string* error) {
    uint64_t off = 0;
    while (off < fileSize) {
        uint8_t sz[2];
        if (!preadAll(fd, sz, 1, off)) return *error = "read error", false;
        if (sz[0] == 0) return true;  // end mark
        if (off + 2 > fileSize || !preadAll(fd, sz, 2, off)) return *error = "truncated header", false;
        const size_t total = sz[0] | (static_cast<size_t>(sz[1]) << 8);
        if (total < 26 || off + total > fileSize) return *error = "truncated header", false;
        std::vector<uint8_t> hdr(total);
        if (!preadAll(fd, hdr.data(), total, off)) return *error = "read error", false;
        OldMember m;
        size_t hs = 0;
        if (!ParseHeader(hdr.data(), hdr.size(), m.h, &hs, error)) return false;
        m.offset = off;
        m.length = hs + static_cast<uint64_t>(m.h.compressedSize);
        if (off + m.length > fileSize) return *error = "truncated member data", false;
        out.push_back(std::move(m));
        off += out.back().length;
    }
    return true;  // no end mark: tolerated
}

struct TreeEntry {
    std::string path;  // relative, '/' between components
    bool isDir = false;
    struct stat st;
};

struct FileId {
    dev_t dev;
    ino_t ino;
};

// Path order of the archive: component by component in byte order, a directory before its
// contents. That is byte order with '/' below every other byte.
bool pathLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const int x = a[i] == '/' ? -1 : static_cast<unsigned char>(a[i]);
        const int y = b[i] == '/' ? -1 : static_cast<unsigned char>(b[i]);
        return x < y;
    }
    return a.size() < b.size();
}

std::string joinPath(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

class Walker {
public:
    Walker(const Command& cmd, Report& report, std::vector<FileId> skip)
        : cmd_(cmd), report_(report), skip_(std::move(skip)) {}

    // False with errno's text in *error when the root itself cannot be listed.
    bool run(const std::string& root, std::string* error) {
        std::vector<std::string> names;
        int e = list(root, names);
        if (e) {
            *error = errnoText(e);
            return false;
        }
        walk(root, "", names);
        return true;
    }

    std::vector<TreeEntry> entries;
    bool failed = false;

private:
    static int list(const std::string& dir, std::vector<std::string>& names) {
        DIR* d = opendir(dir.c_str());
        if (!d) return errno;
        for (;;) {
            errno = 0;
            dirent* de = readdir(d);
            if (!de) break;
            if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
            names.emplace_back(de->d_name);
        }
        int e = errno;
        closedir(d);
        std::sort(names.begin(), names.end());
        return e;
    }

    bool excluded(const std::string& rel) const {
        for (const auto& p : cmd_.excludes)
            if (MatchesPattern(p, rel)) return true;
        return false;
    }

    void walk(const std::string& abs, const std::string& rel, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            const std::string childAbs = joinPath(abs, name);
            const std::string childRel = rel.empty() ? name : rel + "/" + name;
            TreeEntry t;
            t.path = childRel;
            if (lstat(childAbs.c_str(), &t.st) != 0) {
                if (errno == ENOENT) continue;  // gone since the listing
                fail("Cannot read " + childRel + ": " + errnoText(errno));
                continue;
            }
            bool self = false;
            for (const auto& id : skip_)
                if (id.dev == t.st.st_dev && id.ino == t.st.st_ino) self = true;
            if (self) continue;  // the archive being written, or the one it replaces
            if (S_ISDIR(t.st.st_mode)) {
                if (name.find('\xFF') != std::string::npos) {
                    fail("Left out (name holds byte 0xFF, the archive's path separator): " + childRel + "/");
                    continue;
                }
                t.isDir = true;
                entries.push_back(t);
                std::vector<std::string> sub;
                int e = list(childAbs, sub);
                if (e) {
                    fail("Cannot read directory " + childRel + "/: " + errnoText(e));
                    continue;
                }
                walk(childAbs, childRel, sub);
                continue;
            }
            if (excluded(childRel)) continue;
            if (S_ISLNK(t.st.st_mode)) {
                report_.problem("Symbolic link not stored: " + childRel);
            } else if (!S_ISREG(t.st.st_mode)) {
                fail("Left out (not a regular file): " + childRel);
            } else if (static_cast<uint64_t>(t.st.st_size) >= k4GiB) {
                fail("Left out (4 GiB or more): " + childRel);
            } else {
                entries.push_back(t);
            }
        }
    }

    void fail(const std::string& text) {
        report_.problem(text);
        failed = true;
    }

    const Command& cmd_;
    Report& report_;
    std::vector<FileId> skip_;
};

// One output member, in archive order.
struct Item {
    enum Kind { Dir, File, Old } kind;
    long entry = -1;     // TreeEntry index (Dir, File)
    long old = -1;       // OldMember index (Old), or the member a File replaces
};

// A file read into memory and coded in segments by the pool.
struct Job {
    std::vector<uint8_t> data;
    std::vector<BitWriter> segments;
    int remaining = 0;  // segments not yet coded; guarded by the pool's mutex
    bool readOk = false;
    bool streamed = false;  // too large to hold: coded by the writer while it reads
    bool gone = false;      // deleted since the walk
    std::string error;
    struct stat st;
    uint16_t crc = 0;
};

class Pool {
public:
    Pool(int threads, const Lh5Params& params) {
        workers_.reserve(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back([this, params] { run(params); });
            } catch (const std::system_error&) {
                // The process may start no more threads: go on with those it has, if any.
                if (workers_.empty()) throw;
                break;
            }
        }
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
            tasks_.clear();  // left over only when the writer gave up
        }
        taskCv_.notify_all();
        for (auto& t : workers_) t.join();
    }
    void submit(Job* job) {
        const size_t size = job->data.size();
        std::vector<Task> tasks;
        for (size_t off = 0; off < size;) {
            size_t len = Lh5SegmentCoder::SegmentLength(size - off);
            tasks.push_back({job, tasks.size(), off, len, off + len == size});
            off += len;
        }
        job->segments.resize(tasks.size());
        {
            std::lock_guard<std::mutex> lock(mu_);
            job->remaining = static_cast<int>(tasks.size());
            for (auto& t : tasks) tasks_.push_back(t);
        }
        taskCv_.notify_all();
    }
    void wait(Job* job) {
        std::unique_lock<std::mutex> lock(mu_);
        doneCv_.wait(lock, [&] { return job->remaining == 0; });
    }

private:
    struct Task {
        Job* job;
        size_t index, offset, length;
        bool last;
    };
    void run(const Lh5Params& params) {
        Lh5SegmentCoder coder(params);
        for (;;) {
            Task t;
            {
                std::unique_lock<std::mutex> lock(mu_);
                taskCv_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                t = tasks_.front();
                tasks_.pop_front();
            }
            const uint8_t* data = t.job->data.data() + t.offset;
            coder.encode(data, std::min(t.offset, Lh5SegmentCoder::kWindow), t.length, t.last,
                         t.job->segments[t.index]);
            {
                std::lock_guard<std::mutex> lock(mu_);
                --t.job->remaining;
            }
            doneCv_.notify_all();
        }
    }
    std::vector<std::thread> workers_;
    std::mutex mu_;
    std::condition_variable taskCv_, doneCv_;
    std::deque<Task> tasks_;
    bool stop_ = false;
};

int cpuCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

uint32_t clampTime(time_t t) {
    if (t < 0) return 0;
    if (static_cast<uint64_t>(t) > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
}

MemberHeader headerFor(const TreeEntry& e, const struct stat& st) {
    MemberHeader h;
    h.path = e.path;
    h.isDirectory = e.isDir;
    h.method = e.isDir ? "-lhd-" : "-lh0-";
    h.mtime = clampTime(st.st_mtime);
    h.mode = static_cast<uint16_t>(st.st_mode & 0xFFFF);
    if (st.st_uid <= 0xFFFF && st.st_gid <= 0xFFFF) {
        h.hasOwner = true;
        h.uid = static_cast<uint16_t>(st.st_uid);
        h.gid = static_cast<uint16_t>(st.st_gid);
    }
    return h;
}

// Opens a regular file without following a link or blocking on a FIFO put in its place.
// A file deleted since the walk is gone, not a failure: *gone says so.
int openRegular(const std::string& path, struct stat* st, std::string* error, bool* gone) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *gone = errno == ENOENT;
        *error = errnoText(errno);
        return -1;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *error = "not a regular file";
        close(fd);
        return -1;
    }
    if (static_cast<uint64_t>(st->st_size) >= k4GiB) {
        *error = "4 GiB or more";
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to max bytes; more than max is an error (the file grew past what fits).
bool readWhole(int fd, std::vector<uint8_t>& data, uint64_t sizeHint, std::string* error) {
    data.resize(static_cast<size_t>(sizeHint) + 1);
    size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            if (data.size() >= k4GiB) {
                *error = "4 GiB or more";
                return false;
            }
            data.resize(std::min<uint64_t>(data.size() * 2, k4GiB));
        }
        ssize_t n = read(fd, data.data() + have, data.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errnoText(errno);
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have >= k4GiB) {
        *error = "4 GiB or more";
        return false;
    }
    data.resize(have);
    return true;
}

class Writer {
public:
    Writer(Report& report, const ArchiverOptions& opt, FileSink& sink, int oldFd, const std::string& source)
        : report_(report), opt_(opt), sink_(sink), oldFd_(oldFd), source_(source) {}

    // False when the archive could not be written (the sink's error, or a read of the old one).
    bool run(const std::vector<Item>& items, const std::vector<TreeEntry>& entries,
             const std::vector<OldMember>& old) {
        int threads = opt_.threads > 0 ? opt_.threads : std::min(cpuCount(), 16);
        // The jobs outlive the pool: its workers may still hold tasks when a write fails.
        std::unordered_map<size_t, std::unique_ptr<Job>> jobs;
        Pool pool(threads, opt_.lh5);
        size_t next = 0;
        uint64_t inflight = 0;
        for (size_t w = 0; w < items.size(); ++w) {
            while (next < items.size() && (next <= w || inflight < opt_.memoryBudget)) {
                const Item& it = items[next];
                if (it.kind == Item::File) {
                    auto job = prepare(entries[static_cast<size_t>(it.entry)]);
                    if (job->readOk && !job->streamed) {
                        inflight += job->data.size();
                        pool.submit(job.get());
                    }
                    jobs[next] = std::move(job);
                }
                ++next;
            }
            const Item& it = items[w];
            bool ok = true;
            if (it.kind == Item::Dir) {
                ok = writeDir(entries[static_cast<size_t>(it.entry)]);
            } else if (it.kind == Item::Old) {
                ok = copyOld(old[static_cast<size_t>(it.old)], "kept");
            } else {
                std::unique_ptr<Job> job = std::move(jobs[w]);
                jobs.erase(w);
                const TreeEntry& e = entries[static_cast<size_t>(it.entry)];
                const OldMember* replaced = it.old >= 0 ? &old[static_cast<size_t>(it.old)] : nullptr;
                if (job->readOk && !job->streamed) {
                    pool.wait(job.get());
                    inflight -= job->data.size();
                }
                ok = writeFile(e, *job, replaced);
            }
            if (!ok) return false;
        }
        return true;
    }

    bool failed = false;
    size_t members = 0;

private:
    std::unique_ptr<Job> prepare(const TreeEntry& e) {
        auto job = std::make_unique<Job>();
        const std::string abs = joinPath(source_, e.path);
        int fd = openRegular(abs, &job->st, &job->error, &job->gone);
        if (fd < 0) return job;
        if (static_cast<uint64_t>(job->st.st_size) > opt_.memoryBudget) {
            close(fd);
            job->readOk = true;
            job->streamed = true;
            return job;
        }
        job->readOk = readWhole(fd, job->data, static_cast<uint64_t>(job->st.st_size), &job->error);
        close(fd);
        if (job->readOk) job->crc = Crc16::of(job->data.data(), job->data.size());
        return job;
    }

    bool writeDir(const TreeEntry& e) {
        MemberHeader h = headerFor(e, e.st);
        std::vector<uint8_t> hdr = BuildHeader(h);
        if (hdr.empty()) {
            problem("Left out (path too long for a header): " + e.path + "/");
            return true;
        }
        ++members;
        report_.member("stored", "-lhd-", 0, 0, e.path + "/");
        return sink_.write(hdr.data(), hdr.size());
    }

    bool copyOld(const OldMember& m, const char* status) {
        std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(m.length, 1 << 20)));
        for (uint64_t done = 0; done < m.length;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), m.length - done));
            if (!preadAll(oldFd_, buf.data(), n, m.offset + done)) {
                error = "cannot read the existing archive";
                return false;
            }
            if (!sink_.write(buf.data(), n)) return false;
            done += n;
        }
        ++members;
        report_.member(status, m.h.method.c_str(), m.h.originalSize, m.h.compressedSize,
                       m.h.path + (m.h.isDirectory ? "/" : ""));
        return true;
    }

    bool writeFile(const TreeEntry& e, Job& job, const OldMember* replaced) {
        const char* status = replaced ? "updated" : "stored";
        if (!job.readOk) {
            if (!job.gone) problem("Cannot read " + e.path + ": " + job.error);
            return replaced ? copyOld(*replaced, "kept") : true;
        }
        if (job.streamed) return writeStreamed(e, replaced);
        MemberHeader h = headerFor(e, job.st);
        h.originalSize = static_cast<uint32_t>(job.data.size());
        h.crc = job.crc;
        BitWriter packed;
        if (!job.segments.empty()) {
            packed = std::move(job.segments[0]);
            for (size_t i = 1; i < job.segments.size(); ++i) packed.append(job.segments[i]);
            packed.flushByte();
        }
        const size_t csize = packed.bytes().size();
        // Stored when packing does not shrink the file, or leaves under 8 bytes (some readers
        // cannot start a block that close to the end).
        const bool pack = !job.data.empty() && csize < job.data.size() && csize >= 8;
        h.method = pack ? "-lh5-" : "-lh0-";
        h.compressedSize = static_cast<uint32_t>(pack ? csize : job.data.size());
        std::vector<uint8_t> hdr = BuildHeader(h);
        if (hdr.empty()) {
            problem("Left out (path too long for a header): " + e.path);
            return replaced ? copyOld(*replaced, "kept") : true;
        }
        if (!sink_.write(hdr.data(), hdr.size())) return false;
        const std::vector<uint8_t>& body = pack ? packed.bytes() : job.data;
        if (!body.empty() && !sink_.write(body.data(), body.size())) return false;
        ++members;
        report_.member(status, h.method.c_str(), h.originalSize, h.compressedSize, e.path);
        return true;
    }

    // A file larger than the read-ahead budget: header first, data coded while read, then
    // the header rewritten with the sizes.
    bool writeStreamed(const TreeEntry& e, const OldMember* replaced) {
        const std::string abs = joinPath(source_, e.path);
        std::string why;
        struct stat st;
        bool gone = false;
        int fd = openRegular(abs, &st, &why, &gone);
        if (fd < 0) {
            if (!gone) problem("Cannot read " + e.path + ": " + why);
            return replaced ? copyOld(*replaced, "kept") : true;
        }
        MemberHeader h = headerFor(e, st);
        h.method = "-lh5-";
        std::vector<uint8_t> hdr = BuildHeader(h);
        if (hdr.empty()) {
            close(fd);
            problem("Left out (path too long for a header): " + e.path);
            return replaced ? copyOld(*replaced, "kept") : true;
        }
        const uint64_t at = sink_.position();
        if (!sink_.write(hdr.data(), hdr.size())) return close(fd), false;
        const uint64_t dataAt = sink_.position();
        Crc16 crc;
        uint64_t total = 0;
        bool readOk = true;
        {
            Lh5Encoder enc(sink_, opt_.lh5);
            std::vector<uint8_t> buf(1 << 20);
            for (;;) {
                ssize_t n = read(fd, buf.data(), buf.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    why = errnoText(errno);
                    readOk = false;
                    break;
                }
                if (n == 0) break;
                total += static_cast<uint64_t>(n);
                if (total >= k4GiB) {
                    why = "4 GiB or more";
                    readOk = false;
                    break;
                }
                crc.update(buf.data(), static_cast<size_t>(n));
                if (!enc.write(buf.data(), static_cast<size_t>(n))) return close(fd), false;
            }
            if (readOk && !enc.finish()) return close(fd), false;
        }
        const uint64_t csize = sink_.position() - dataAt;
        if (readOk && (csize >= total || csize < 8)) {
            // Store it instead: read the file again from the start.
            if (!sink_.truncateTo(dataAt)) return close(fd), false;
            Crc16 crc2;
            uint64_t again = 0;
            std::vector<uint8_t> buf(1 << 20);
            while (readOk && again < total) {
                ssize_t n = pread(fd, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), total - again)),
                                  static_cast<off_t>(again));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    why = n < 0 ? errnoText(errno) : "file shrank while read";
                    readOk = false;
                    break;
                }
                crc2.update(buf.data(), static_cast<size_t>(n));
                if (!sink_.write(buf.data(), static_cast<size_t>(n))) return close(fd), false;
                again += static_cast<uint64_t>(n);
            }
            crc = crc2;
            h.method = "-lh0-";
        }
        close(fd);
        if (!readOk) {
            if (!sink_.truncateTo(at)) return false;
            problem("Cannot read " + e.path + ": " + why);
            return replaced ? copyOld(*replaced, "kept") : true;
        }
        h.originalSize = static_cast<uint32_t>(total);
        h.compressedSize = static_cast<uint32_t>(sink_.position() - dataAt);
        h.crc = crc.value();
        std::vector<uint8_t> final = BuildHeader(h);
        if (!sink_.writeAt(at, final)) return false;
        ++members;
        report_.member(replaced ? "updated" : "stored", h.method.c_str(), h.originalSize, h.compressedSize, e.path);
        return true;
    }

    void problem(const std::string& text) {
        report_.problem(text);
        failed = true;
    }

public:
    std::string error;

private:
    Report& report_;
    const ArchiverOptions& opt_;
    FileSink& sink_;
    int oldFd_;
    std::string source_;
};

std::string parentDir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates an empty file beside the archive; mode 0666 less the umask, like any new file.
int createTemp(const std::string& archive, std::string* tempPath) {
    std::random_device rd;
    std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid()));
    const std::string dir = parentDir(archive);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
        std::string p = joinPath(dir, "." + baseName(archive) + suffix);
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *tempPath = p;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int RunCommand(const Command& cmd, Report& report, const ArchiverOptions& options) {
    auto fail = [&](int code, const std::string& text) {
        report.problem("Error: " + text);
        report.summary("Archive not written: " + cmd.archive);
        return code;
    };

    struct stat st;
    std::string source = cmd.source;
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    if (stat(source.c_str(), &st) != 0)
        return fail(2, "cannot open source directory " + cmd.source + ": " + errnoText(errno));
    if (!S_ISDIR(st.st_mode)) return fail(2, "source is not a directory: " + cmd.source);

    const std::string destDir = parentDir(cmd.archive);
    if (stat(destDir.c_str(), &st) != 0)
        return fail(3, "destination directory " + destDir + ": " + errnoText(errno));
    if (!S_ISDIR(st.st_mode)) return fail(3, "destination is not a directory: " + destDir);
    if (cmd.archive.back() == '/') return fail(1, "archive name is a directory: " + cmd.archive);

    std::vector<FileId> skip;
    std::vector<OldMember> old;
    int oldFd = -1;
    struct OldCloser {
        int& fd;
        ~OldCloser() {
            if (fd >= 0) close(fd);
        }
    } oldCloser{oldFd};
    mode_t oldMode = 0;
    bool haveOld = false;
    if (lstat(cmd.archive.c_str(), &st) == 0 || errno != ENOENT) {
        if (stat(cmd.archive.c_str(), &st) != 0)
            return fail(3, "cannot open archive " + cmd.archive + ": " + errnoText(errno));
        if (S_ISDIR(st.st_mode)) return fail(3, "a directory has the archive's name: " + cmd.archive);
        if (!S_ISREG(st.st_mode)) return fail(3, "archive is not a regular file: " + cmd.archive);
        oldFd = open(cmd.archive.c_str(), O_RDONLY | O_CLOEXEC);
        if (oldFd < 0) return fail(3, "cannot open archive " + cmd.archive + ": " + errnoText(errno));
        std::string why;
        if (!readOldArchive(oldFd, static_cast<uint64_t>(st.st_size), old, &why))
            return fail(4, "cannot read archive " + cmd.archive + ": " + why);
        skip.push_back({st.st_dev, st.st_ino});
        oldMode = st.st_mode & 07777;
        haveOld = true;
    }

    // The temporary archive goes on every way out but the rename, an exception included.
    struct TempFile {
        int fd = -1;
        std::string path;
        ~TempFile() {
            if (fd >= 0) close(fd);
            if (!path.empty()) unlink(path.c_str());
        }
    } temp;
    temp.fd = createTemp(cmd.archive, &temp.path);
    if (temp.fd < 0) return fail(3, "cannot create a file in " + destDir + ": " + errnoText(errno));
    const int fd = temp.fd;
    if (fstat(fd, &st) == 0) skip.push_back({st.st_dev, st.st_ino});

    Walker walker(cmd, report, skip);
    std::string why;
    if (!walker.run(source, &why)) return fail(2, "cannot read source directory " + cmd.source + ": " + why);

    // Members of the old archive by path; a later duplicate is kept as it is.
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < old.size(); ++i) byPath.emplace(old[i].h.path, i);
    std::vector<bool> oldUsed(old.size(), false);
    std::vector<Item> fromTree;
    for (size_t i = 0; i < walker.entries.size(); ++i) {
        const TreeEntry& e = walker.entries[i];
        Item it{e.isDir ? Item::Dir : Item::File, static_cast<long>(i), -1};
        auto f = byPath.find(e.path);
        if (f != byPath.end()) {
            const OldMember& m = old[f->second];
            if (e.isDir && m.h.isDirectory) {
                oldUsed[f->second] = true;
            } else if (!e.isDir && !m.h.isDirectory) {
                oldUsed[f->second] = true;
                if (cmd.verb == Command::Freshen && clampTime(e.st.st_mtime) <= m.h.mtime) {
                    it = Item{Item::Old, -1, static_cast<long>(f->second)};  // not newer: untouched
                } else {
                    it.old = static_cast<long>(f->second);
                }
            } else if (!e.isDir && m.h.isDirectory) {
                oldUsed[f->second] = true;  // a directory member holds no data
            }
        }
        fromTree.push_back(it);
    }
    std::vector<Item> kept;
    for (size_t i = 0; i < old.size(); ++i)
        if (!oldUsed[i]) kept.push_back(Item{Item::Old, -1, static_cast<long>(i)});
    auto itemPath = [&](const Item& it) -> const std::string& {
        return it.entry >= 0 ? walker.entries[static_cast<size_t>(it.entry)].path
                             : old[static_cast<size_t>(it.old)].h.path;
    };
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const Item& a, const Item& b) { return pathLess(itemPath(a), itemPath(b)); });
    std::vector<Item> items;
    items.reserve(fromTree.size() + kept.size());
    std::merge(kept.begin(), kept.end(), fromTree.begin(), fromTree.end(), std::back_inserter(items),
               [&](const Item& a, const Item& b) { return pathLess(itemPath(a), itemPath(b)); });

    FileSink sink(fd);
    Writer writer(report, options, sink, oldFd, source);
    const bool written = writer.run(items, walker.entries, old);
    const uint8_t endMark = 0;
    if (!written || !sink.write(&endMark, 1) || !sink.flush()) {
        if (!writer.error.empty()) return fail(4, writer.error);
        return fail(3, "cannot write archive " + cmd.archive + ": " + errnoText(sink.error()));
    }
    if (haveOld) fchmod(fd, oldMode);
    if (fsync(fd) != 0) return fail(3, "cannot write archive " + cmd.archive + ": " + errnoText(errno));
    temp.fd = -1;
    if (close(fd) != 0) {
        const int e = errno;
        return fail(3, "cannot write archive " + cmd.archive + ": " + errnoText(e));
    }
    if (rename(temp.path.c_str(), cmd.archive.c_str()) != 0) {
        const int e = errno;
        return fail(3, "cannot replace archive " + cmd.archive + ": " + errnoText(e));
    }
    temp.path.clear();
    const bool incomplete = walker.failed || writer.failed;
    report.summary(std::to_string(writer.members) + " members written to " + cmd.archive +
                   (incomplete ? "; some files were left out" : ""));
    return incomplete ? 5 : 0;
}

}  // namespace unlha
