// the LHA core depends on nothing of ours, not even the archiver built on it
#include "archiver/Archiver.h"
