#include "ui/frame/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "ui/framework/Text.h"

namespace fw {

bool SendDesktopNotice(const std::string& summary, const std::string& body) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(service).value()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"), service,
                                       QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Brennick") << 0u << QStringLiteral("drive-harddisk") << ToQ(summary) << ToQ(body)
         << QStringList() << QVariantMap() << -1;
    return bus.send(call);
}

}  // namespace fw
