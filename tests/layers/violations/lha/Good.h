// the LHA core may include itself and the system
#include <cstdint>
#include "lha/Crc16.h"
