/*
 * Hands out one shared system bus connection, made on demand. A live connection is returned at
 * once; otherwise the old one is dropped, the address is probed, and only then does Qt connect.
 */
#include "platform/linux/SystemBus.h"

#include <QFile>

#include "platform/linux/BusProbe.h"

namespace tallomir {

namespace {

const char* const StandardAddress = "unix:path=/var/run/dbus/system_bus_socket";

QString SystemAddress() {
    const QByteArray set = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // A variable that is set but empty counts as unset.
    return QString::fromLocal8Bit(set.isEmpty() ? QByteArray(StandardAddress) : set);
}

/// A connection that is not connected to anything.
QDBusConnection None() {
    return QDBusConnection(QStringLiteral("tallomir-no-system-bus"));
}

} // namespace

SystemBus::SystemBus(QString address, int timeoutMs, int retryAfterMs)
    : address_(QFile::decodeName(
          WithoutGuid(
              QFile::encodeName(address.isEmpty() ? SystemAddress() : address).toStdString())
              .c_str())),
      timeoutMs_(timeoutMs), retryAfterMs_(retryAfterMs) {}

SystemBus::~SystemBus() {
    Drop();
}

void SystemBus::Drop() {
    if (connection_) {
        // The name is copied first because reset() destroys the object it comes from; Qt keeps its
        // own reference until the name is disconnected.
        const QString name = connection_->name();
        connection_.reset();
        QDBusConnection::disconnectFromBus(name);
    }
}

QDBusConnection SystemBus::Connection() {
    if (connection_ && connection_->isConnected())
        return *connection_;
    Drop();
    // The deadline starts out expired, so the first call goes straight to the probe.
    if (!quietUntil_.hasExpired())
        return None();
    switch (ProbeBusAddress(QFile::encodeName(address_).toStdString(), timeoutMs_)) {
    case BusProbe::Silent:
        // Only silence starts the pause; after Absent the next call probes again.
        quietUntil_.setRemainingTime(retryAfterMs_);
        return None();
    case BusProbe::Absent:
        return None();
    case BusProbe::Answered:
    case BusProbe::Unprobed:
        break;
    }
    // Each connection has a name of its own: the name of a lost one still stands for it.
    const QString name = QStringLiteral("tallomir-system-%1").arg(++generation_);
    QDBusConnection connection = QDBusConnection::connectToBus(address_, name);
    if (!connection.isConnected()) {
        // Qt registers the name even for a failed attempt, so it is released here.
        QDBusConnection::disconnectFromBus(name);
        return None();
    }
    connection_ = connection;
    return connection;
}

} // namespace tallomir
