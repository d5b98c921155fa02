#pragma once
// How many threads copy the files of a copy backup.

// The number of cores, at most 8; 1 on a one-core machine, where the walk
// copies every file itself.
int CopyThreadCount();

namespace testhooks {
// n > 0 fixes the count (a test compares a run on 1 thread with one on 8);
// 0 restores the default.
void SetCopyThreads(int n);
}  // namespace testhooks
