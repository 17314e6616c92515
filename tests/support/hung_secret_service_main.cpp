// A credential store that never answers: owns org.freedesktop.secrets on the session bus named
// in DBUS_SESSION_BUS_ADDRESS, takes every call and replies to none. Prints "ready" once the name
// is ours; runs until killed. Each call it takes adds a line to the file TANDREL_STORE_CALLS names,
// so a program can tell that its call is under way and will not be answered.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>

namespace {

class SwallowEverything : public QDBusVirtualObject {
public:
    using QDBusVirtualObject::QDBusVirtualObject;
    QString introspect(const QString&) const override { return {}; }
    // Claiming the message keeps Qt from sending an "unknown object" error in our place.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (m_calls.isOpen()) {
            m_calls.write(message.member().toUtf8() + '\n');
            m_calls.flush();
        }
        return true;
    }

    QFile m_calls{QString::fromLocal8Bit(qgetenv("TANDREL_STORE_CALLS"))};
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 2;
    SwallowEverything swallow;
    if (!swallow.m_calls.fileName().isEmpty() && !swallow.m_calls.open(QIODevice::Append))
        return 5;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &swallow, QDBusConnection::SubPath))
        return 3;
    if (!bus.registerService(QStringLiteral("org.freedesktop.secrets")))
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
