#pragma once
// The archive an update starts from. Reads the member headers of levels 0, 1 and 2 (older
// LHA tools wrote the first two) into level-2 form, so that a kept member is written again
// with a level-2 header and its data as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "lha/LhaHeader.h"

namespace lha {

struct OldMember {
    MemberHeader h;           // as a level-2 header would hold it
    uint64_t dataOffset = 0;  // of the member data in the old archive
    // Why no reader could give the member back as it is (an unknown method, sizes that do
    // not fit the method, a NUL in the name, a path out of the archive); empty when it can.
    // Such a member is not written again.
    std::string broken;
};

class OldArchive {
public:
    // Reads every header of the archive open on fd. False, with the reason in plain words in
    // *error ("not an LHA archive", "damaged header at offset N", ...), when it cannot.
    bool Read(int fd, uint64_t fileSize, std::string* error);

    std::vector<OldMember> members;
};

}  // namespace lha
