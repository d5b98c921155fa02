// platform below engine; the standard library
#include "platform/Paths.h"
#include <string>
