// the engine is let off for this one file only
#include <unistd.h>
