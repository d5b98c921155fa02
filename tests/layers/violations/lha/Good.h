// the LHA core may include itself and the system
#include "lha/Crc16.h"
#include <cstdint>
