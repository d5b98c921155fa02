#include "engine/LhaMembers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

class File {
public:
    explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    // Exactly n bytes at offset, or false.
    bool Read(std::uint64_t offset, void* buf, std::size_t n) const {
        auto* p = static_cast<unsigned char*>(buf);
        while (n > 0) {
            ssize_t r = pread(fd_, p, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
            offset += static_cast<std::uint64_t>(r);
        }
        return true;
    }

private:
    int fd_;
};

unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8u); }
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}

// Levels 0 and 1 keep an MS-DOS local time.
std::int64_t DosTime(std::uint32_t t) {
    std::tm tm{};
    tm.tm_year = static_cast<int>((t >> 25) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((t >> 21) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>((t >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((t >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((t >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>((t & 0x1F) * 2);
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// The extended headers from offset on, each "type body nextSize"; first is
// the size of the first one. Takes the names and the Unix time.
bool ReadExtended(const unsigned char* h, std::size_t size, std::size_t offset, std::size_t first,
                  std::string& name, std::string& dir, bool& haveName, std::int64_t& mtime) {
    std::size_t next = first;
    while (next != 0) {
        if (next < 3 || offset + next > size) return false;
        const unsigned char* e = h + offset;
        const std::size_t body = next - 3;
        switch (e[0]) {
            case 0x01:
                name.assign(reinterpret_cast<const char*>(e + 1), body);
                haveName = true;
                break;
            case 0x02:
                dir.assign(reinterpret_cast<const char*>(e + 1), body);
                break;
            case 0x54:
                if (body >= 4) mtime = Le32(e + 1);
                break;
            default:
                break;
        }
        offset += next;
        next = Le16(e + next - 2);
    }
    return true;
}

std::string JoinPath(std::string dir, std::string name) {
    for (char& c : dir)
        if (c == '\xFF' || c == '\\') c = '/';
    for (char& c : name)
        if (c == '\\') c = '/';
    std::string path = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool ReadLhaMembers(const std::string& path, std::vector<LhaMember>& out, std::string& error) {
    out.clear();
    File f(path);
    if (!f.IsOpen()) return error = std::strerror(errno), false;
    std::uint64_t off = 0;
    for (;;) {
        unsigned char head[22];
        if (!f.Read(off, head, 1) || head[0] == 0) return true;  // end mark, or the file ends
        if (!f.Read(off, head, 22)) return error = "header cut off", false;
        LhaMember m;
        m.method.assign(reinterpret_cast<const char*>(head + 2), 5);
        m.packedSize = Le32(head + 7);
        m.originalSize = Le32(head + 11);
        const std::uint32_t stamp = Le32(head + 15);
        const int level = head[20];
        std::string name, dir;
        bool haveName = false;
        std::int64_t unixTime = -1;
        if (level == 2) {
            const std::size_t total = Le16(head);
            if (total < 26) return error = "header too short", false;
            std::vector<unsigned char> h(total);
            if (!f.Read(off, h.data(), total)) return error = "header cut off", false;
            m.crc = static_cast<std::uint16_t>(Le16(h.data() + 21));
            if (!ReadExtended(h.data(), total, 26, Le16(h.data() + 24), name, dir, haveName, unixTime))
                return error = "bad extended header", false;
            m.mtime = stamp;
            m.dataOffset = off + total;
        } else if (level == 0 || level == 1) {
            const std::size_t base = static_cast<std::size_t>(head[0]) + 2;
            std::vector<unsigned char> h(base);
            if (base < 24 || !f.Read(off, h.data(), base)) return error = "header cut off", false;
            const std::size_t nameLen = h[21];
            if (22 + nameLen + 2 > base) return error = "bad header", false;
            name.assign(reinterpret_cast<const char*>(h.data() + 22), nameLen);
            haveName = true;
            m.crc = static_cast<std::uint16_t>(Le16(h.data() + 22 + nameLen));
            m.mtime = DosTime(stamp);
            std::uint64_t data = off + base;
            if (level == 1) {
                // The chain follows the base header; its size counts in the packed size.
                std::size_t next = Le16(h.data() + base - 2);
                std::uint64_t ext = 0;
                while (next != 0) {
                    std::vector<unsigned char> e(next);
                    if (next < 3 || !f.Read(data + ext, e.data(), next)) return error = "header cut off", false;
                    const std::size_t following = Le16(e.data() + next - 2);
                    // This one header alone: its chain field cleared.
                    e[next - 2] = e[next - 1] = 0;
                    if (!ReadExtended(e.data(), next, 0, next, name, dir, haveName, unixTime))
                        return error = "bad header", false;
                    ext += next;
                    next = following;
                }
                if (ext > m.packedSize) return error = "bad header", false;
                m.packedSize -= ext;
                data += ext;
            }
            m.dataOffset = data;
        } else {
            return error = "unknown header level", false;
        }
        if (unixTime >= 0) m.mtime = unixTime;
        (void)haveName;
        m.isDirectory = m.method == "-lhd-";
        m.path = JoinPath(dir, name);
        off = m.dataOffset + m.packedSize;
        out.push_back(std::move(m));
    }
}
