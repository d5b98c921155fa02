#include "ui/frame/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include "ui/framework/Text.h"

namespace fw {

bool SendDesktopNotice(const std::string& summary, const std::string& body) {
    // No session bus named and none at its usual place: none is started for us.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (address.isEmpty() && (runtime.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"))))
        return false;
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // A connection of our own, so that a bus that went away is found again.
    const QString name = QStringLiteral("brennick-notice");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    // Asked with a short bound: a bus that does not answer never holds up the window.
    QDBusMessage owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << service;
    const QDBusMessage reply = bus.call(owner, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() != true) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"), service,
                                       QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Brennick") << 0u << QStringLiteral("drive-harddisk") << ToQ(summary) << ToQ(body)
         << QStringList() << QVariantMap() << -1;
    return bus.send(call);
}

}  // namespace fw
