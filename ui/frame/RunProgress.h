#pragma once
// The window's texts of a run: the progress of the entry in hand (stop dialog
// and the window of a compressed entry) and the one line that sums a run up.
// They read the same figures as the terminal's progress line.

#include <string>

#include "run/EntryProgress.h"
#include "run/RunTallies.h"

struct ProgressLines {
    std::string entry;  // "(2/5) /home/user/docs"
    std::string files;  // "ファイル 1200 / 4000"
    std::string bytes;  // "コピー 12.0 MiB / 40.0 MiB"
    std::string rate;   // "速度 6.0 MiB/秒"; a compressed entry: ""
    std::string left;   // "残り時間 0:05"; a compressed entry: "経過時間 0:12"
    int percent = -1;   // of the bar; -1 while the totals are being counted
};

ProgressLines ProgressLinesOf(const ProgressFigures& f);

// "完了: コピー 12、更新不要 3、除外 1、失敗 0、4.2 秒", with "、中断" after a stop.
std::string RunResultText(const RunTallies& tallies);
