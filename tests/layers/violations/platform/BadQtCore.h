// platform builds without Qt
#  include <QtCore/QString>
