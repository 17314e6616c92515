// A credential store that never answers: owns org.freedesktop.secrets on the session bus named
// in DBUS_SESSION_BUS_ADDRESS, takes every call and replies to none. Prints "ready" once the name
// is ours; runs until killed.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class SwallowEverything : public QDBusVirtualObject {
public:
    using QDBusVirtualObject::QDBusVirtualObject;
    QString introspect(const QString&) const override { return {}; }
    // Claiming the message keeps Qt from sending an "unknown object" error in our place.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 2;
    SwallowEverything swallow;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &swallow, QDBusConnection::SubPath))
        return 3;
    if (!bus.registerService(QStringLiteral("org.freedesktop.secrets")))
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
