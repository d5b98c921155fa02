#include "engine/CountFiles.h"

#include <algorithm>

#include "engine/FileExtension.h"
#include "platform/FileSystem.h"

int CountFiles(const std::string& directory, const std::vector<std::string>& excluded,
               int& depth) {
    int count = 0;
    int deepest = depth;
    platform::DirListing listing;
    if (!listing.Open(directory)) return -1;

    platform::DirEntry entry;
    platform::DirListing::Step step;
    while ((step = listing.Next(entry)) == platform::DirListing::Step::Entry) {
        if (entry.isDirectory) {
            if (entry.name == "." || entry.name == "..") continue;
            int childDepth = depth + 1;
            int rc = CountFiles(directory + "/" + entry.name, excluded, childDepth);
            if (rc != -1) count += rc;
            if (childDepth > deepest) deepest = childDepth;
            continue;
        }
        // Not lower-cased, unlike the copy backup: only the buffer size
        // depends on it.
        if (std::find(excluded.begin(), excluded.end(), FileExtension(entry.name)) == excluded.end())
            ++count;
    }
    listing.Close();
    if (step != platform::DirListing::Step::End) return -1;
    depth = deepest;
    return count;
}
