// Load and save of a backup settings file with 1,000 and 10,000 entries.
// Usage: settings_bench [directory]   (default: a fresh directory under /tmp)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/CBrennickDoc.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, so the caller's times keep their order. Five rounds give index 2, the middle
// one; an even count would give the upper of the two middle values, and an empty vector has no
// element to return.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Fills doc with n entries like a user's: ASCII or Japanese paths, a few
// extensions, some compressed. Returns the rows in order.
std::vector<CBrennickDoc::Row> Fill(CBrennickDoc& doc, int n, bool japanese) {
    std::vector<CBrennickDoc::Row> rows;
    for (int i = 1; i <= n; ++i) {
        auto e = std::make_unique<BackupEntry>();
        std::string num = std::to_string(i);
        e->Base_BkupFromDir = japanese ? "/home/利用者/書類/プロジェクト" + num : "/home/user/documents/project" + num;
        e->Base_BkupToDir = japanese ? "/mnt/バックアップ/プロジェクト" + num : "/mnt/backup/project" + num;
        e->File_NoBkupExt = {"tmp", "bak", "obj"};
        // Entries 3, 6, 9 and so on are compressed, 333 of 1,000; the others get an empty archive
        // name.
        e->Press_PressBkup = i % 3 == 0;
        e->Press_PressFileName = e->Press_PressBkup ? "archive" + num : "";
        e->Checked = i % 2;
        // The row is copied while e still owns the entry; the next line gives the entry away, so
        // the two cannot change places.
        rows.emplace_back(e->Base_BkupFromDir, e->Base_BkupToDir);
        doc.RegisterEntry(CBrennickDoc::EntryKey(i), std::move(e));
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir;
    if (argc > 1) {
        dir = argv[1];
    } else {
        // A writable array, since mkdtemp puts the final name in place of the six X's.
        char tmpl[] = "/tmp/brennick-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
    }
    const std::string ini = (dir / "Brennick.ini").string();
    const int rounds = 5;

    std::printf("%-8s %-9s %14s %14s %14s %10s\n", "entries", "paths", "save new ms", "save over ms",
                "load ms", "file KiB");
    for (bool japanese : {false, true}) {
        for (int n : {1000, 3000, 10000}) {
            std::vector<double> fresh, over, load;
            std::uintmax_t size = 0;
            for (int r = 0; r < rounds; ++r) {
                const std::string path = (dir / ("bench" + std::to_string(n) + ".Brennick")).string();
                // Rounds of the same n share this name, in the ASCII and the Japanese pass alike;
                // without the removal a later round's first save would time an overwrite.
                std::filesystem::remove(path);
                CBrennickDoc doc(ini);
                std::vector<CBrennickDoc::Row> rows = Fill(doc, n, japanese);

                auto t0 = Clock::now();
                if (doc.SaveSettingsFile(path, rows) != 1) return 2;
                // The flip of the ticks below runs after t1, so its walk over the map counts
                // towards the second save.
                auto t1 = Clock::now();
                // Over the existing file, every value changed (the worst case).
                for (auto& [key, e] : doc.entryMap) e->Checked = 1 - e->Checked;
                if (doc.SaveSettingsFile(path, rows) != 1) return 2;
                auto t2 = Clock::now();
                // Building the second document is part of the load time; the check of its entry
                // count comes after t3 and is not.
                CBrennickDoc loaded(ini);
                loaded.LoadSettingsFile(path);
                auto t3 = Clock::now();
                if (loaded.EntryCount() != n) return 3;

                fresh.push_back(Ms(t1 - t0));
                over.push_back(Ms(t2 - t1));
                load.push_back(Ms(t3 - t2));
                size = std::filesystem::file_size(path);
            }
            std::printf("%-8d %-9s %14.1f %14.1f %14.1f %10ju\n", n, japanese ? "Japanese" : "ASCII",
                        Median(fresh), Median(over), Median(load), size / 1024);
        }
    }
    // Deletes only the directory made above; one named on the command line keeps its bench files.
    if (argc <= 1) std::filesystem::remove_all(dir);
    return 0;
}
