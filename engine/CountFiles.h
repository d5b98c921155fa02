#pragma once
// The compressed backup's pre-pass: counts the files the archiver will take
// (to size its report buffer) and measures how deep the tree goes.

#include <string>
#include <vector>

// depth is the level of directory on entry (0 for the source directory) and
// the deepest level below it on return. Returns -1, leaving depth unchanged,
// when directory cannot be listed to its end.
int CountFiles(const std::string& directory, const std::vector<std::string>& excluded,
               int& depth);
