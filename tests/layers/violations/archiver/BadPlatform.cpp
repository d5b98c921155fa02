// the archiver depends on nothing of ours
#include "platform/Paths.h"
