// A plan against the update that follows it, over the same trees and archives: archives of
// every header level written here byte by byte (and by jlha where it is installed), a member
// path under a "." directory, directories stored again, a destination missing or not
// writable, links, and paths that changed their kind. Plan and archiver must return the same
// code and the same report lines, the plan must name the members the new archive then holds
// and leave every file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archiver/Archiver.h"
#include "lha/Crc16.h"
#include "lha/MemberCheck.h"
#include "lha/Update.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOld = 1000000000;  // even: an MS-DOS time keeps it
// Later than kOld, so a source file with this time counts as newer than a member stored with kOld.
// It is even as well.
constexpr uint32_t kNew = 1100000000;

// The low n bytes of v, lowest first, as the header fields want them: Le(0x1234, 2) gives the
// bytes 34 12. Higher bytes are dropped without a sign, so n must be wide enough for v.
std::string Le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Packs local time, so the value depends on the time zone the test runs in. tm_year counts from
// 1900 and the field from 1980, hence the 80. Seconds are halved: 41 is stored as 20 and would
// read back as 40, which is why the test times are even.
uint32_t DosTime(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    return static_cast<uint32_t>((tm.tm_year - 80) << 25 | (tm.tm_mon + 1) << 21 | tm.tm_mday << 16 | tm.tm_hour << 11 |
                                 tm.tm_min << 5 | tm.tm_sec / 2);
}

// One member as an LHA tool writes it, stored (-lh0-) or a directory (-lhd-).
struct Member {
    int level = 2;
    std::string name;  // levels 0 and 1: the whole path, '\' between levels; level 2: 0x01
    std::string dir;   // level 2: the body of 0x02 (0xFF between levels and at the end)
    std::string data;
    uint32_t time = kOld;
    // Holds the file type bits too, such as 0100644 for a file, 040755 for a directory and 0120777
    // for a link.
    unsigned mode = 0;  // 0x50 where not 0 (levels 1 and 2)
    bool isDir = false;
};

// Levels 0 and 1 share a layout with a one-byte size and a byte sum in front; level 2 has a
// two-byte total size and a CRC-16 of the header. The sizes are worked out from the parts, so a
// case can change a name or mode freely while the header stays within its size field.
std::string Bytes(const Member& m) {
    const std::string method = m.isDir ? "-lhd-" : "-lh0-";
    const uint16_t crc = lha::Crc16::Of(m.data.data(), m.data.size());
    auto ext = [](char type, const std::string& body) { return std::string(1, type) + body; };
    if (m.level == 0 || m.level == 1) {
        std::string chain;
        // One extended header of five bytes: the type, two bytes of mode, and a next size of 0
        // that ends the chain. With no mode the chain is empty, and its size of 0 in the base
        // header says so.
        if (m.level == 1 && m.mode) chain = ext(0x50, Le(m.mode, 2)) + Le(0, 2);
        // The first size counts the extended headers with the data, the second the data alone. For
        // the one-byte file "x" with a mode at level 1 they are 6 and 1; at level 0 they are
        // equal.
        std::string h = method + Le(chain.size() + m.data.size(), 4) + Le(m.data.size(), 4) + Le(DosTime(m.time), 4) +
                        std::string(1, m.level == 1 ? 0x20 : 0x00) + std::string(1, static_cast<char>(m.level)) +
                        std::string(1, static_cast<char>(m.name.size())) + m.name + Le(crc, 2);
        if (m.level == 1) h += "U" + Le(chain.size(), 2);
        // The sum is taken modulo 256 over h alone. Neither the two leading bytes nor the chain
        // count in the sum or in the size byte: a level 0 "a.txt" has 22 fixed bytes and 5 of
        // name, so its size byte is 27. A longer name must still keep h within 255 bytes.
        uint8_t sum = 0;
        for (char c : h) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        return std::string(1, static_cast<char>(h.size())) + std::string(1, static_cast<char>(sum)) + h + chain +
               m.data;
    }
    // This header carries the header's own CRC, two zero bytes for now. It has to come first,
    // because the CRC is later written at a fixed offset.
    std::vector<std::string> exts = {ext(0x00, Le(0, 2))};
    // A plain directory has its path in 0x02 and no name. A link is also written as -lhd- but does
    // have a name, so the test is on both.
    if (!m.isDir || !m.name.empty()) exts.push_back(ext(0x01, m.name));
    if (!m.dir.empty()) exts.push_back(ext(0x02, m.dir));
    if (m.mode) exts.push_back(ext(0x50, Le(m.mode, 2)));
    // The fixed part: 2 bytes of total size, 5 of method, 12 for two sizes and the time, 2 for
    // attribute and level, 2 of data CRC, the system byte, and 2 for the first extended header's
    // size. Each extended header then adds its type and body and a two-byte next size. A level 2
    // "a.txt" without a mode comes to 26 + 5 + 8 = 39.
    size_t total = 26;
    for (const auto& e : exts) total += e.size() + 2;
    // The low byte of the total is the first byte of the member, and a zero there would read as
    // the end of the archive. The extra time header takes 7 bytes (type, four of time, next size),
    // so a total of 256 becomes 263 and starts with 7.
    if ((total & 0xFF) == 0) {
        exts.push_back(ext(0x54, Le(m.time, 4)));
        total += 7;
    }
    std::string h = Le(total, 2) + method + Le(m.data.size(), 4) + Le(m.data.size(), 4) + Le(m.time, 4) + "\x20\x02" +
                    Le(crc, 2) + "U" + Le(exts[0].size() + 2, 2);
    // Each extended header is followed by the size of the next one, counting that one's type, body
    // and own size field; 0 follows the last.
    for (size_t i = 0; i < exts.size(); ++i) h += exts[i] + Le(i + 1 < exts.size() ? exts[i + 1].size() + 2 : 0, 2);
    // The CRC is computed while its own field is still zero, then stored low byte first. Byte 26
    // is the type of the first extended header, so its body lies at 27 and 28.
    const uint16_t hcrc = lha::Crc16::Of(h.data(), h.size());
    h[27] = static_cast<char>(hcrc & 0xFF);
    h[28] = static_cast<char>(hcrc >> 8);
    return h + m.data;
}

std::string Archive(const std::vector<Member>& members) {
    std::string out;
    for (const Member& m : members) out += Bytes(m);
    // A zero byte where the next header would start ends the archive.
    return out + std::string(1, '\0');
}

void SetTime(const std::string& path, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    // The time is set on a link itself, not on its target. A failed ASSERT here returns from this
    // helper only, so the test has to ask HasFatalFailure afterwards.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void File(const std::string& path, const std::string& bytes, time_t t) {
    ASSERT_TRUE(testsupport::WriteFile(path, bytes)) << path;
    SetTime(path, t);
}

// Call this after the files below the directory are written: each new entry sets the directory's
// time to now. The chmod makes the mode independent of the umask, and a directory that already
// exists is fine.
void Dir(const std::string& path, time_t t) {
    fs::create_directories(path);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    SetTime(path, t);
}

// "path", "path/" for a directory, "path@" for a link, with the time its header holds.
std::string Shown(const std::string& path, bool isDir, bool isLink, uint32_t mtime) {
    return path + (isDir ? "/" : isLink ? "@" : "") + " " + std::to_string(mtime);
}

// Every file below root with its bytes, kind and times, as far as a path can name it.
std::vector<std::string> Snapshot(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // Errors go to ec and end the walk quietly instead of throwing, which matters for the tree of
    // DeepFile, whose paths grow longer than the system accepts.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        lstat(it->path().c_str(), &st);
        // The nanoseconds are included so that rewriting a file with the same bytes still shows as
        // a change.
        std::string line = it->path().string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // Only regular files are read; opening a pipe that has no writer would block.
        if (S_ISREG(st.st_mode)) line += " " + testsupport::ReadFile(it->path());
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The test fills in the three paths before setUp runs; a case may then point archive elsewhere or
// add excludes.
struct Paths {
    std::string src, dst, archive;
    std::vector<std::string> excludes;
};

// Permission bits do not stop root, so the cases that take permissions away expect another result
// there.
const bool kRoot = geteuid() == 0;

// A file below directories whose path takes up nearly all a header can hold (65535 bytes):
// the directories fit, the file's name does not.
void DeepFile(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string level(250, 'd');
    // Each level is made and opened relative to its parent's descriptor, because the whole path is
    // far too long for one call. The directories take 260 * 251 = 65260 bytes. In the layout of
    // Bytes that gives 26 + 5 + 65263 = 65294 for a directory, while the file's name adds 253 more
    // and makes 65547, past the limit.
    for (int i = 0; i < 260; ++i) {
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
        const int sub = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
    }
    const int file = openat(fd, std::string(250, 'f').c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // EXPECT instead of ASSERT, so that the directory's descriptor is still closed below.
    EXPECT_GE(file, 0);
    if (file >= 0) close(file);
    close(fd);
}

// Kept members do not appear in changes, so an empty list with kWritten means that everything in
// the old archive stays as it is.
struct Case {
    const char* name;
    std::function<void(Paths&)> setUp;
    int code;                          // what both return
    std::vector<std::string> changes;  // the plan's changed members: "add: x", "replace: d/", "remove: y"
};

}  // namespace

// For each case: build the trees, take a snapshot, plan, check that nothing moved, then run the
// same command and compare code, report and archive with the plan. The order matters, since the
// plan must see the state the update will start from.
TEST(PlanTest, PlanIsWhatTheUpdateThenDoes) {
    const std::vector<Case> cases = {
        {"a new archive: files, a directory, a link, a file left out by a pattern",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             File(p.src + "/d/b.txt", "b", kOld);
             File(p.src + "/d/skip.TMP", "left out", kOld);
             Dir(p.src + "/d", kOld);
             ASSERT_EQ(symlink("a.txt", (p.src + "/ln").c_str()), 0);
             // The patterns are lower case and the file is skip.TMP, so the match has to ignore
             // case. The second pattern has a '\' where the path has a new level.
             p.excludes = {"*.tmp", "*\\*.tmp"};
         },
         lha::kWritten,
         {"add: a.txt", "add: d/", "add: d/b.txt", "add: ln"}},
        {"level 0: a newer file replaces its member, an older one and a gone one stay",
         [](Paths& p) {
             // kNew is later than the member's time, so a.txt is replaced. d/b.txt has the same
             // time as its member and is kept, and gone.txt stays although the source has no such
             // file.
             File(p.src + "/a.txt", "new a", kNew);
             File(p.src + "/d/b.txt", "b", kOld);
             File(p.src + "/new.txt", "new", kNew);
             // The old archive holds d\b.txt but no member for d itself, so the directory is added
             // while the file in it is kept.
             Dir(p.src + "/d", kOld);
             testsupport::WriteFile(
                 p.archive,
                 Archive({{0, "a.txt", "", "old a"}, {0, "d\\b.txt", "", "b"}, {0, "gone.txt", "", "gone"}}));
         },
         lha::kWritten,
         {"replace: a.txt", "add: d/", "add: new.txt"}},
        {"level 1: a code page 932 name whose second byte is '\\' stays one name",
         [](Paths& p) {
             File(p.src + "/\x95\x5C/x.txt", "x", kOld);
             Dir(p.src + "/\x95\x5C", kOld);
             // The name holds 0x5C twice: the first belongs to the character, the second separates
             // the levels. Splitting at the first would give another path, and x.txt would then
             // show up as added.
             testsupport::WriteFile(p.archive, Archive({{1, "\x95\x5C\\x.txt", "", "x", kOld, 0100644},
                                                        {1, "\x95\x5C\\", "", "", kOld, 040755, true}}));
         },
         lha::kWritten,
         {}},
        {"level 2 under a '.' directory, as jlha writes an archive of '.'",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             File(p.src + "/sub/b.txt", "new b", kNew);
             Dir(p.src + "/sub", kOld);
             // The paths begin with "." and a separator, yet must match a.txt and sub/b.txt in the
             // source. If they did not, a.txt would be listed as an add.
             testsupport::WriteFile(p.archive, Archive({{2, "", ".\xFF", "", kOld, 0, true},
                                                        {2, "", ".\xFFsub\xFF", "", kOld, 040755, true},
                                                        {2, "b.txt", ".\xFFsub\xFF", "old b"},
                                                        {2, "a.txt", ".\xFF", "a"}}));
         },
         lha::kWritten,
         {"replace: sub/b.txt"}},
        {"directories stored again: one as it was, one with a new time",
         [](Paths& p) {
             Dir(p.src + "/same", kOld);
             // Only the time differs from the stored directory, and that is enough for a replace;
             // "same" equals its member and is kept.
             Dir(p.src + "/changed", kNew);
             testsupport::WriteFile(p.archive, Archive({{2, "", "changed\xFF", "", kOld, 040755, true},
                                                        {2, "", "same\xFF", "", kOld, 040755, true}}));
         },
         lha::kWritten,
         {"replace: changed/"}},
        {"kind changes: file to directory, directory to file, link to file, file to link",
         [](Paths& p) {
             File(p.src + "/x/y.txt", "y", kOld);
             Dir(p.src + "/x", kOld);
             File(p.src + "/z", "z", kOld);
             File(p.src + "/l", "was a link", kOld);
             ASSERT_EQ(symlink("z", (p.src + "/m").c_str()), 0);
             // The members are dated kNew and the source files kOld, so l is replaced although its
             // file is older: a change of kind outweighs the time. A file x and a directory x/ are
             // different members, hence one remove and one add. z/in.txt goes too, as nothing can
             // lie below z once it is a file. In "l|z" the link's name stands before its target.
             testsupport::WriteFile(p.archive, Archive({{2, "l|z", "", "", kNew, 0120777, true},
                                                        {2, "m", "", "was a file", kNew},
                                                        {2, "x", "", "was a file", kNew},
                                                        {2, "", "z\xFF", "", kNew, 040755, true},
                                                        {2, "in.txt", "z\xFF", "in", kNew}}));
         },
         lha::kWritten,
         {"replace: l", "replace: m", "add: x/", "add: x/y.txt", "add: z", "remove: x", "remove: z/",
          "remove: z/in.txt"}},
        {"the archive inside its own source is no member of itself",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             // Moves the archive into the source tree, where the walk will come across it. Neither
             // an add of self.lzh nor a replace may result.
             p.archive = p.src + "/self.lzh";
             testsupport::WriteFile(p.archive, Archive({{2, "a.txt", "", "a"}}));
         },
         lha::kWritten,
         {}},
        {"a destination that is missing",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             p.archive = p.dst + "/missing/arc.lzh";
         },
         lha::kCannotWrite,
         {}},
        {"a destination that cannot be written (root may)",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             // Without write permission on the directory no new file can be made in it. The test
             // gives the permission back after the run.
             ASSERT_EQ(chmod(p.dst.c_str(), 0555), 0);
         },
         kRoot ? lha::kWritten : lha::kCannotWrite,
         kRoot ? std::vector<std::string>{"add: a.txt"} : std::vector<std::string>{}},
        {"a file that cannot be read keeps its member (root may read it)",
         [](Paths& p) {
             File(p.src + "/secret.txt", "new secret", kNew);
             // Without read permission the newer content cannot be had, so the old member must
             // survive and the call reports itself incomplete.
             ASSERT_EQ(chmod((p.src + "/secret.txt").c_str(), 0), 0);
             testsupport::WriteFile(p.archive, Archive({{2, "secret.txt", "", "old secret"}}));
         },
         kRoot ? lha::kWritten : lha::kIncomplete,
         kRoot ? std::vector<std::string>{"replace: secret.txt"} : std::vector<std::string>{}},
        {"a path too long for a header: the file is left out, its directories stored",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             DeepFile(p.src);
         },
         lha::kIncomplete,
         [] {
             // Builds the expected list: a.txt, then all 260 nested directories, each path one
             // level longer than the one before. The file at the bottom is missing from it on
             // purpose.
             std::vector<std::string> lines = {"add: a.txt"};
             std::string path;
             for (int i = 0; i < 260; ++i) {
                 path += (i ? "/" : "") + std::string(250, 'd');
                 lines.push_back("add: " + path + "/");
             }
             return lines;
         }()},
        {"a pipe is left out and fails the call",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             ASSERT_EQ(mkfifo((p.src + "/pipe").c_str(), 0600), 0);
         },
         lha::kIncomplete,
         {"add: a.txt"}},
        {"an archive that cannot be read is left as it was",
         [](Paths& p) {
             File(p.src + "/a.txt", "a", kOld);
             // The first byte promises a header of 48 bytes, but only seven more follow.
             testsupport::WriteFile(p.archive, "\x30garbage");
         },
         lha::kOldUnreadable,
         {}},
        {"nothing to store", [](Paths&) {}, lha::kNothingToStore, {}},
    };
    testsupport::TempDir dir("lha-plan");
    ASSERT_TRUE(dir.ok());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paths p;
        p.src = dir / ("src" + std::to_string(n));
        p.dst = dir / ("dst" + std::to_string(n));
        ++n;
        fs::create_directories(p.src);
        fs::create_directories(p.dst);
        p.archive = p.dst + "/arc.lzh";
        c.setUp(p);
        // An ASSERT inside setUp leaves only the lambda, so a half-built case has to be caught
        // here.
        if (HasFatalFailure()) return;

        lha::Command cmd;
        // Decided after setUp, because that is what writes the old archive or moves its path.
        cmd.verb = fs::exists(p.archive) ? lha::Command::Freshen : lha::Command::Create;
        cmd.archive = p.archive;
        cmd.source = p.src;
        cmd.excludes = p.excludes;

        // Covers source and destination, so a changed source file shows as well as a stray file
        // next to the archive.
        auto both = [&] {
            std::vector<std::string> s = Snapshot(p.src), d = Snapshot(p.dst);
            s.insert(s.end(), d.begin(), d.end());
            return s;
        };
        const auto before = both();
        lha::Report planReport;
        lha::Plan plan;
        const int planned = lha::PlanCommand(cmd, planReport, plan);
        EXPECT_EQ(both(), before) << "the plan wrote something";
        std::vector<std::string> changes, expected;
        for (const auto& m : plan.members) {
            // A kept member has no label: it is left out of changes but still counts in expected,
            // which lists the whole new archive in order.
            const char* what = m.action == lha::PlannedMember::Add       ? "add: "
                               : m.action == lha::PlannedMember::Replace ? "replace: "
                                                                         : nullptr;
            if (what) changes.push_back(what + m.path + (m.isDir ? "/" : ""));
            expected.push_back(Shown(m.path, m.isDir, m.isLink, m.mtime));
        }
        // Removed members come after all the others, so the case lists end with their "remove:"
        // lines.
        for (const auto& m : plan.removed) changes.push_back("remove: " + m.path + (m.isDir ? "/" : ""));
        EXPECT_EQ(changes, c.changes);

        lha::Report report;
        unlha::ArchiverOptions options;
        options.threads = 1;
        const int ran = unlha::RunCommand(cmd, report, options);
        EXPECT_EQ(planned, c.code);
        EXPECT_EQ(ran, planned) << report.Text();
        EXPECT_EQ(planReport.Problems(), report.Problems());
        // An incomplete run still writes an archive, without the files it could not store; any
        // other code must leave both trees untouched.
        const bool failed = ran != lha::kWritten && ran != lha::kIncomplete;
        if (failed) EXPECT_EQ(both(), before) << "a failed call changed something";
        // Done before the loop moves on, so that entries below dst can be deleted again whatever
        // the case did.
        chmod(p.dst.c_str(), 0755);
        if (failed) continue;
        std::vector<lha::OldMember> written;
        std::string error;
        ASSERT_TRUE(lha::ReadArchive(p.archive, written, error)) << error;
        std::vector<std::string> got;
        for (const auto& m : written) {
            got.push_back(Shown(m.h.path, m.h.isDirectory, m.h.isLink, m.h.mtime));
            // The header lines alone would not show damaged data, so each member is checked in the
            // archive as well.
            EXPECT_TRUE(lha::CheckMember(p.archive, m, error)) << m.h.path << ": " << error;
        }
        EXPECT_EQ(got, expected);
    }
}

// jlha's own archives of a tree at each header level, where jlha is installed: the tree then
// changes and plan and update must agree on them too.
TEST(PlanTest, JlhaArchivesOfEveryLevel) {
    if (std::system("command -v jlha >/dev/null 2>&1") != 0) GTEST_SKIP() << "jlha is not installed";
    testsupport::TempDir dir("lha-plan-jlha");
    ASSERT_TRUE(dir.ok());
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string src = dir / ("src" + std::to_string(level)),
                          archive = dir / ("arc" + std::to_string(level) + ".lzh");
        File(src + "/a.txt", "a", kOld);
        File(src + "/sub/b.txt", "b", kOld);
        Dir(src + "/sub", kOld);
        // Archiving "." from inside the tree makes jlha store the tree's own root; the level goes
        // into the command, as in "a1q" for level 1.
        const std::string make = "cd '" + src + "' && jlha a" + std::to_string(level) + "q '" + archive +
                                 "' . >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
        ASSERT_TRUE(fs::exists(archive));
        // Changed only after jlha has run: b.txt is now newer than its member, c.txt has no
        // member, and a.txt keeps its time and so its member.
        File(src + "/sub/b.txt", "newer b", kNew);
        File(src + "/c.txt", "c", kNew);

        lha::Command cmd;
        cmd.verb = lha::Command::Freshen;
        cmd.archive = archive;
        cmd.source = src;
        lha::Report planReport, report;
        lha::Plan plan;
        const int planned = lha::PlanCommand(cmd, planReport, plan);
        std::vector<std::string> expected, changes;
        for (const auto& m : plan.members) {
            expected.push_back(Shown(m.path, m.isDir, m.isLink, m.mtime));
            if (m.action == lha::PlannedMember::Add || m.action == lha::PlannedMember::Replace)
                changes.push_back(m.path);
        }
        // Only these three files are pinned by name. The other members, directories included, are
        // covered by comparing the whole list with the written archive below.
        EXPECT_NE(std::find(changes.begin(), changes.end(), "sub/b.txt"), changes.end());
        EXPECT_NE(std::find(changes.begin(), changes.end(), "c.txt"), changes.end());
        EXPECT_EQ(std::find(changes.begin(), changes.end(), "a.txt"), changes.end()) << "a.txt is kept";
        EXPECT_EQ(planned, unlha::RunCommand(cmd, report)) << report.Text();
        EXPECT_EQ(planReport.Problems(), report.Problems());
        std::vector<lha::OldMember> written;
        std::string error;
        ASSERT_TRUE(lha::ReadArchive(archive, written, error)) << error;
        std::vector<std::string> got;
        for (const auto& m : written) got.push_back(Shown(m.h.path, m.h.isDirectory, m.h.isLink, m.h.mtime));
        EXPECT_EQ(got, expected);
    }
}
