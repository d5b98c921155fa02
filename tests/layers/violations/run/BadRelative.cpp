// a path out of the folder hides the layer
#include "../ui/framework/Text.h"
