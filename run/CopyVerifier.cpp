/*
 * Gathers what a job wrote while its results come in, then checks it all in one pass. Result() and
 * Archive() fill two lists without a lock, so Verify() must run after the job's last call to them.
 * Verify() compares the copied pairs on several threads, then tests the archives one by one on the
 * calling thread, and empties both lists for the next job.
 */
#include "run/CopyVerifier.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "engine/LhaMembers.h"
#include "platform/FileCompare.h"

void CopyVerifier::Result(const std::string& code, const std::string& path1, const std::string& path2,
                          const std::string&) {
    // A compressed job's "000" names no paths: its archive comes by Archive().
    if (code == "000" && !path1.empty()) copies_.emplace_back(path1, path2);
}

VerifyCounts CopyVerifier::Verify(const std::function<void(const std::string&)>& report) {
    VerifyCounts counts;

    // Files are compared on a few threads; the lines come in the log's order.
    std::vector<std::string> why(copies_.size());
    // Chars and not bool: vector<bool> packs its elements into shared bytes, so threads writing
    // neighbouring results would race.
    std::vector<char> differs(copies_.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add gives each index to one thread only, so the result slots need no lock.
        for (std::size_t i; (i = next.fetch_add(1)) < copies_.size();) {
            bool same = false;
            platform::FsResult r = platform::SameContent(copies_[i].first, copies_[i].second, same);
            if (!r) {
                differs[i] = 1;
                why[i] = "cannot be read back";
            } else if (!same) {
                differs[i] = 1;
                why[i] = "differ";
            }
        }
    };
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // One thread for each 64 pairs begun, at most 8 and no more than the hardware reports: 200
    // pairs give 200 / 64 + 1 = 4. The calling thread is one of them.
    const std::size_t threads = std::min<std::size_t>({8, hw, copies_.size() / 64 + 1});
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads there are do it all
        }
    }
    work();
    // The results may be read only after every join.
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        ++counts.readBack;
        if (!differs[i]) continue;
        ++counts.differing;
        report("verify: " + EscapeLogName(copies_[i].first) + " and " + EscapeLogName(copies_[i].second) + " " +
               why[i]);
    }

    for (const std::string& archive : archives_) {
        std::vector<LhaMember> members;
        std::string error;
        if (!ReadLhaMembers(archive, members, error)) {
            // An unreadable archive counts as one item read back and one differing, whatever
            // number of members it has.
            ++counts.readBack;
            ++counts.differing;
            report("verify: " + EscapeLogName(archive) + " cannot be read back: " + error);
            continue;
        }
        for (const LhaMember& m : members) {
            ++counts.readBack;
            if (TestLhaMember(archive, m, error)) continue;
            ++counts.differing;
            report("verify: " + EscapeLogName(archive) + ": member " + EscapeLogName(m.path) + " fails its test: " +
                   error);
        }
    }
    copies_.clear();
    archives_.clear();
    return counts;
}
