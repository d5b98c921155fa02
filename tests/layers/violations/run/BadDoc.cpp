// a run needs no document
#include "settings/CBrennickDoc.h"
