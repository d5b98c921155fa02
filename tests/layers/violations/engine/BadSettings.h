// engine may not see settings
#include "settings/BackupEntry.h"
