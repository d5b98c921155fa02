#pragma once
// The checksum lives in the LHA core; the segment coder names it by this path.
#include "lha/Crc16.h"
