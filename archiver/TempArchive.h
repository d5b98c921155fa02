#pragma once
// The new archive while it is written: an unnamed file in the archive's directory, linked in
// and renamed over the archive at the end, so that a run stopped any way, kill -9 included,
// leaves nothing behind. Where the file system makes no unnamed files, a hidden file
// ".NAME.<hex>.tmp" beside the archive, locked while in use, so that the next update can
// tell a left-over one from one that is being written and remove it.

#include <string>

namespace unlha {

class TempArchive {
public:
    TempArchive() = default;
    ~TempArchive();
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;

    // False with errno set when no file can be made in the archive's directory.
    bool create(const std::string& archive);
    int fd() const { return fd_; }
    // Puts the file in the archive's place; false with errno set when it cannot.
    bool publish();

    // Removes the hidden files of this archive that no running update holds.
    static void RemoveStale(const std::string& archive);

private:
    std::string archive_;
    std::string named_;  // the hidden file's path, while there is one
    int fd_ = -1;
};

}  // namespace unlha
