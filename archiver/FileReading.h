#pragma once
// File reading lives in the LHA core; the segment coder names it by this path.
#include "lha/FileReading.h"

namespace unlha {

using lha::PreadAll;

}  // namespace unlha
