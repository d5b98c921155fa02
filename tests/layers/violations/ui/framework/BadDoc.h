// the framework does not know the document
#include "settings/CBrennickDoc.h"
