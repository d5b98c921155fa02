#include "settings/BackupEntry.h"
