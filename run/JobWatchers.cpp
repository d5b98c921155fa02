/*
 * Passes a job's log events on to several watchers, and turns them into finished text lines for an
 * output function. WatcherFanOut repeats each call to its watchers in the order they were added,
 * so a slow one holds up the rest.
 */
#include "run/JobWatchers.h"

#include "engine/JobTally.h"

void WatcherFanOut::Line(const std::string& text) {
    for (LogWatcher* w : watchers_) w->Line(text);
}

void WatcherFanOut::Result(const std::string& code, const std::string& path1, const std::string& path2,
                           const std::string& message) {
    for (LogWatcher* w : watchers_) w->Result(code, path1, path2, message);
}

void WatcherFanOut::Archive(const std::string& path) {
    for (LogWatcher* w : watchers_) w->Archive(path);
}

void WatcherFanOut::Copied(std::uint64_t bytes) {
    for (LogWatcher* w : watchers_) w->Copied(bytes);
}

void DryRunLines::Line(const std::string& text) {
    if (failuresOnly_) return;
    // An archiver's report comes as one text of CR LF lines.
    std::size_t start = 0;
    // Cuts at each '\n' and drops one '\r' before it: "a\r\nb" gives "a" and "b". A text that ends
    // in a line break gives one more, empty line, and an empty text gives one empty line.
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out_(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void DryRunLines::Result(const std::string& code, const std::string& path1, const std::string& path2,
                         const std::string& message) {
    if (failuresOnly_ && !JobTally::IsFailureCode(JobTally::CodeNumber(code))) return;
    // Printed as UTF-8: the texts as they are, the names escaped as the log has them.
    const auto asIs = [](std::string& out, std::string_view text) { out += text; };
    // Only the two paths go through the escaping; the code, time and message are appended
    // unchanged.
    const auto escaped = [](std::string& out, const std::string& name) { out += EscapeLogName(name); };
    std::string line;
    AppendResultFields(line, code, FormatLogTime(), path1, path2, message, asIs, escaped);
    out_(line);
}
