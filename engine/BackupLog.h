#pragma once
// The log writer of a backup run: one line per record, CR LF ended, written
// straight to the file, without a buffer; only the copy backup's result lines
// may be gathered into runs, each run written in one write, in order.
//
// A line's bytes are decided field by field, so that its fixed texts stay
// readable as code page 932 whatever a name holds: the code, the time and the
// message are code page 932 (an extension that a "011" message names is
// encoded as a path is); a path is first escaped (EscapeLogName), then code page 932 when it
// is UTF-8 that code page 932 can hold, UTF-8 when it is other UTF-8, and the
// file system's own bytes when it is not UTF-8. A text handed to WriteLine is
// encoded the same way line by line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/JobTally.h"
#include "platform/FileSystem.h"

struct BackupJob;

// Sees every line a job writes, whether or not the log is on, on the thread
// that writes it and in the log's order: a dry run prints the lines, a verify
// pass takes the copies from them, progress counts them.
class LogWatcher {
public:
    virtual ~LogWatcher() = default;
    // A marker, the summary, an archiver's report (lines joined by CR LF).
    virtual void Line(const std::string& text) = 0;
    virtual void Result(const std::string& code, const std::string& path1, const std::string& path2,
                        const std::string& message) = 0;
    // The archive a compressed job has just written.
    virtual void Archive(const std::string& path) { (void)path; }
    // A file of bytes was copied; called on the thread that copied it, as
    // soon as it is, so from several threads at once and before its line.
    virtual void Copied(std::uint64_t bytes) { (void)bytes; }
};

class BackupLog {
public:
    BackupLog() = default;

    // Opens path for appending: created when missing, never truncated, held
    // exclusively until closed. Returns 1 on success, 0 on failure.
    int OpenForAppend(const std::string& path);
    // The last open failed because another run holds the file.
    bool HeldByAnother() const { return heldByAnother_; }
    // Returns 0 when the close reported a file error.
    int Close();
    // Releases the file without reporting anything.
    void Abort();
    bool IsOpen() const { return file_.IsOpen(); }

    // Writes text and CR LF in one write when the job's logEnabled is 1.
    // Returns 0 when the write failed (the rest of that line is lost), else 1.
    int WriteLine(const BackupJob& job, const std::string& text);
    // code TAB time TAB path1 TAB path2 TAB message, through WriteLine.
    // Every result is counted in the tally, whether the log is on or not.
    int WriteResult(const BackupJob& job, const std::string& code, const std::string& path1,
                    const std::string& path2, const std::string& message);
    // The same for a code and message that are constants, which are not copied.
    int WriteResult(const BackupJob& job, const char* code, const std::string& path1,
                    const std::string& path2, const char* message);

    // The same as WriteResult, but the line is only made and kept, to be
    // written with the lines gathered before and after it by WriteGathered
    // (or by the next WriteLine, Close or Abort, which write them first).
    void GatherResult(const BackupJob& job, const char* code, const std::string& path1,
                      const std::string& path2, const char* message);
    // The same for a line whose paths were made beforehand, on any thread,
    // by AppendResultPaths: only its code, the time and the message are added
    // here, the time read once for each run of gathered lines (they are
    // written together). path1 and path2 are only for the watcher: null when
    // there is none.
    void GatherMade(const BackupJob& job, const char* code, std::string_view paths,
                    const std::string* path1, const std::string* path2, const char* message);
    // Whether a watcher sees the lines (and so needs their paths).
    bool Watched() const { return watcher_ != nullptr; }
    // Writes the gathered lines in one write. A failed write comes out as
    // writing them one by one would: the rest of the line it fell in is
    // lost and each later line is tried again. Returns 0 when a write failed.
    int WriteGathered();
    // Lines gathered and not yet written.
    std::size_t Gathered() const { return gatheredEnds_.size(); }

    // Not owned; null for none.
    void Watch(LogWatcher* watcher) { watcher_ = watcher; }
    // Tells the watcher of each file copied, from any thread.
    void Copied(std::uint64_t bytes) {
        if (watcher_) watcher_->Copied(bytes);
    }
    // Tells the watcher which archive the job wrote.
    void ArchiveWritten(const std::string& path) {
        if (watcher_) watcher_->Archive(path);
    }

    // Bytes a copy wrote into the destination.
    void CountBytes(std::uint64_t bytes) { tally_.bytesCopied += bytes; }
    const JobTally& Tally() const { return tally_; }

private:
    int WriteBytes(const BackupJob& job, const std::string& bytes);
    int WriteResultLine(const BackupJob& job, std::string_view code, const std::string& path1,
                        const std::string& path2, std::string_view message);

    platform::AppendFile file_;
    std::string gathered_;
    std::string runTime_;  // the time of the gathered lines that were made beforehand
    std::vector<std::size_t> gatheredEnds_;  // where each gathered line ends
    bool heldByAnother_ = false;
    JobTally tally_;
    LogWatcher* watcher_ = nullptr;
};

// A name from outside (a path, an extension) as the log shows it, so that no
// name can split a line or a field: every byte 0x00-0x1F and 0x7F becomes
// "\x" and two upper-case hex digits, and so do the bytes of the C1 controls
// U+0080-U+009F and of U+2028, U+2029 in a UTF-8 name; a backslash becomes
// "\\". In a name that is not UTF-8 the bytes are read as code page 932, where
// the second byte of a character may be 0x5C and is no backslash.
std::string EscapeLogName(const std::string& name);

// The current local time as "%b %d %a %H:%M:%S %Y" in the C locale.
std::string FormatLogTime();

// The layout of a result line, for the log and for the lines a dry run prints:
// code TAB time TAB path1 TAB path2 TAB message, appended to out. text appends
// a fixed text (code, time, message) and name a path, each as its reader wants.
template <class AppendText, class AppendName>
void AppendResultFields(std::string& out, std::string_view code, std::string_view time, const std::string& path1,
                        const std::string& path2, std::string_view message, AppendText text, AppendName name) {
    text(out, code);
    out += '\t';
    text(out, time);
    out += '\t';
    name(out, path1);
    out += '\t';
    name(out, path2);
    out += '\t';
    text(out, message);
}

// The middle of a result line in the log's bytes: TAB path1 TAB path2 TAB,
// each path being dir "/" name, appended to out; made on any thread.
void AppendResultPaths(std::string& out, const std::string& dir1, const std::string& dir2,
                       const std::string& name);
// The same with whole paths.
void AppendResultPaths(std::string& out, const std::string& path1, const std::string& path2);

// Messages of the result codes. Which codes are failures and which stand for
// one file each: JobTally.
namespace logmsg {
inline constexpr const char* kSuccess = "バックアップに成功しました。";                                 // 000
inline constexpr const char* kMakeDirFailed = "コピー先のディレクトリ作成に失敗しました。";             // 001
inline constexpr const char* kListFailed = "コピー元ディレクトリのファイル情報取得に失敗しました。";    // 002
inline constexpr const char* kExcludedExt = "拡張子の判定により、バックアップは行われませんでした。";  // 003
inline constexpr const char* kNoSourceStatus = "バックアップ元のファイルステータスを取得できません。";  // 004
inline constexpr const char* kDestNewer =
    "バックアップ先のファイルの方が新しいため、バックアップは行われませんでした。";  // 005
inline constexpr const char* kCopyFailed = "ファイルコピーに失敗しました。";            // 006
inline constexpr const char* kUnexpected = "予期せぬエラーが発生しました。";            // 007
inline constexpr const char* kLoadFailed = "UnLha32 DLLの読み込みに失敗しました。";      // 008
inline constexpr const char* kNoFunction = "UnLha32 DLLの関数読み込みに失敗しました。";  // 009
inline constexpr const char* kArchiveIsDir =
    "圧縮ファイル名称と同一名称のディレクトリが存在します。";  // 010
inline constexpr const char* kExtPrefix = "拡張子が ";         // 011, before the extension
inline constexpr const char* kExtSuffix = " のファイルは、拡張子判定によりバックアップされません。";
inline constexpr const char* kNoMemory = "メモリ確保に失敗しました。";               // 012
inline constexpr const char* kRunFailed = "UnLha32 DLLの関数実行に失敗しました。";  // 013
inline constexpr const char* kSummary =
    "//\tいくつかのファイルはバックアップされませんでした。詳細は、上記ログをご参照ください。";
}  // namespace logmsg
