#pragma once
// Reading an archive back: its member headers by the reader an update uses, and each member's
// data by a decoder of its own. The decoder shares no code with the encoder, so that a mistake
// of one is not made again by the other; the two meet only in CRC-16.

#include <string>
#include <vector>

#include "lha/OldArchive.h"

namespace lha {

// Every member header of the archive at path. False with the reason in error when it cannot
// be opened or a header is cut off or damaged.
bool ReadArchive(const std::string& path, std::vector<OldMember>& members, std::string& error);

// Decodes one member's data (-lh0-, -lh4- to -lh7-) and compares its size and CRC-16.
// Directories and links hold no data. False with the reason when the member is one no
// reader can give back, cannot be read, or its data does not match its header.
bool CheckMember(const std::string& archivePath, const OldMember& member, std::string& error);

}  // namespace lha
