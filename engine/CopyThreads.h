#pragma once
// How many threads copy the files of a copy backup.

// The processors this process may use (its affinity mask), at most 64; 1 where
// it may use one, and the walk copies every file itself.
int CopyThreadCount();

namespace testhooks {
// n > 0 fixes the count (a test compares a run on 1 thread with one on 8);
// 0 restores the default.
void SetCopyThreads(int n);
}  // namespace testhooks
