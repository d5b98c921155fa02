#pragma once
// The backup settings file: one section "BkupDir%04d" per entry, numbered from
// 1 in row order, the first missing number ending the list.

#include <string>
#include <utility>
#include <vector>

#include "settings/EntryRegistry.h"

namespace platform {
class IniFile;
}

namespace settings {

// A row of the entry list as the save sees it: column 0 and column 1 texts.
using Row = std::pair<std::string, std::string>;

// Registers the file's entries, in file order, under the keys of 1, 2, 3...;
// a section whose pair an earlier one already gave is passed over.
void ReadEntries(const platform::IniFile& ini, EntryRegistry& registry);

// Writes the entry of each row that has one, numbering the sections without a
// gap, then removes the section after the last. False at the first write that
// fails, with nothing removed.
bool WriteEntries(platform::IniFile& ini, const EntryRegistry& registry, const std::vector<Row>& rows);

}  // namespace settings
