/*
 * Puts the archive core behind the engine's own LhaMember type. Reading converts each core member
 * to an LhaMember, and testing converts one back and passes it to the core's check along with the
 * archive path.
 */
#include "engine/LhaMembers.h"

#include "lha/MemberCheck.h"

namespace {

LhaMember FromCore(const lha::OldMember& m) {
    LhaMember out;
    out.path = m.h.path;
    out.method = m.h.method;
    out.isDirectory = m.h.isDirectory;
    out.isLink = m.h.isLink;
    out.mtime = m.h.mtime;
    out.packedSize = m.h.compressedSize;
    out.originalSize = m.h.originalSize;
    out.crc = m.h.crc;
    out.dataOffset = m.dataOffset;
    out.broken = m.broken;
    return out;
}

// The counterpart of FromCore: packedSize here is compressedSize there, so a field the check needs
// has to be carried in both functions.
lha::OldMember ToCore(const LhaMember& m) {
    lha::OldMember out;
    out.h.path = m.path;
    out.h.method = m.method;
    out.h.isDirectory = m.isDirectory;
    out.h.isLink = m.isLink;
    out.h.compressedSize = m.packedSize;
    out.h.originalSize = m.originalSize;
    out.h.crc = m.crc;
    out.dataOffset = m.dataOffset;
    out.broken = m.broken;
    return out;
}

}  // namespace

bool ReadLhaMembers(const std::string& path, std::vector<LhaMember>& out, std::string& error) {
    // Emptied before the read, so a failure leaves no members from an earlier call.
    out.clear();
    std::vector<lha::OldMember> members;
    if (!lha::ReadArchive(path, members, error)) return false;
    out.reserve(members.size());
    for (const lha::OldMember& m : members) out.push_back(FromCore(m));
    return true;
}

bool TestLhaMember(const std::string& archivePath, const LhaMember& member, std::string& error) {
    return lha::CheckMember(archivePath, ToCore(member), error);
}
