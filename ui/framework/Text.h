#pragma once
// The edge between the program's UTF-8 std::string and Qt's QString.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace fw {

inline QString ToQ(const std::string& text) { return QString::fromStdString(text); }
inline std::string FromQ(const QString& text) { return text.toStdString(); }

// File names: the file system's bytes, not necessarily UTF-8.
inline std::string PathFromQ(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
inline QString PathToQ(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<int>(path.size())));
}

}  // namespace fw
