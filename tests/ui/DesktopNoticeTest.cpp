// The desktop notification over a private session bus of the test's own,
// with a notification service of its own on it, and with none.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include "ui/frame/DesktopNotice.h"

namespace {

// Starts a private bus daemon and puts a small notification service on it, to check that
// SendDesktopNotice returns false while the bus has no service and true once there is one. The bus
// address must be in the environment before the first notice is sent. The object is registered
// before the service name, so that whoever finds the name also finds the object behind it.
// Clean-up gives back the name, the connections and the variable before the daemon is killed.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList got;
public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        got << app << summary << body;
        return 1;
    }
};

TEST(DesktopNotice, SentToTheServiceAndNothingWithoutOne) {
    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-daemon"))) GTEST_SKIP() << "no dbus-daemon to make a bus with";
    static int runs = 0;
    if (runs++ > 0) GTEST_SKIP() << "the D-Bus library keeps a process's first session bus address";
    QProcess daemon;
    // With --nofork the daemon stays the direct child of this QProcess, so kill() at the end
    // reaches it. It prints its address as a line on its standard output.
    daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    {
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake"));
        ASSERT_TRUE(service.isConnected());
        // No service yet: nothing is sent.
        EXPECT_FALSE(fw::SendDesktopNotice("Brennick", "none"));

        FakeNotifications fake;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        EXPECT_TRUE(fw::SendDesktopNotice("Brennick", "完了: コピー 3、更新不要 0、除外 0、失敗 0、1.0 秒"));
        // The fake lives in this thread, so its slot runs only when the event loop does; waiting
        // without it would see nothing arrive.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !fake.got.isEmpty(); }, 10000));
        EXPECT_EQ(fake.got, (QStringList{QStringLiteral("Brennick"), QStringLiteral("Brennick"),
                                         QStringLiteral("完了: コピー 3、更新不要 0、除外 0、失敗 0、1.0 秒")}));
        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    QDBusConnection::disconnectFromBus(QStringLiteral("brennick-notice"));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon.kill();
    daemon.waitForFinished();
}

}  // namespace

#include "DesktopNoticeTest.moc"
