// the registry and the settings are what a run reads
#include "settings/AppSettings.h"
#include "settings/EntryRegistry.h"
