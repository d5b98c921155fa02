// engine builds without Qt
#include <QString>
