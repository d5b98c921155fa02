#include "engine/BackupJob.h"
// BackupJob is a plain value; its copy is the compiler's member-wise deep copy.
