// a POSIX header in the engine
#include <sys/stat.h>
#include <string>
