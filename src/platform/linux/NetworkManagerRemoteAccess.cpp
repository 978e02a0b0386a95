/*
 * Lists NetworkManager's active dial-up connections in a RAS table and hangs them up by handle. An
 * enumeration reads the active connections, then the properties of each, keeps those of a dial-up
 * type and records which object path each new handle stands for. A hang-up looks its handle up in
 * that record, so it needs a successful enumeration before it. The reads block within a shared
 * time limit, whereas the hang-up is sent without waiting and an error answer goes to the refusal
 * handler.
 */
#include "platform/linux/NetworkManagerRemoteAccess.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "base/Ansi.h"
#include "platform/linux/DBusReason.h"

namespace tallomir {

namespace {

const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString ActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Connections of other types, such as vpn, never get into the table and so cannot be hung up from
// here.
bool IsDialUpType(const QString& type) {
    static const QStringList kinds = {QStringLiteral("gsm"), QStringLiteral("cdma"),
                                      QStringLiteral("pppoe"), QStringLiteral("bluetooth"),
                                      QStringLiteral("adsl")};
    return kinds.contains(type);
}

// The path is what a hang-up sends later; the id and type only fill the table.
struct Active {
    QString path, id, type;
};

} // namespace

NetworkManagerRemoteAccess::NetworkManagerRemoteAccess(SystemBus& bus, int timeoutMs)
    : bus_(bus), timeoutMs_(timeoutMs) {}

void NetworkManagerRemoteAccess::SetOnHangUpRefused(RefusalHandler handler) {
    onRefused_ = std::move(handler);
}

// The question goes to the bus daemon, not to NetworkManager, so it does not start the service or
// depend on it responding. An error or a timeout counts as not being on the bus.
bool NetworkManagerRemoteAccess::IsOnBus() {
    QDBusConnection bus = bus_.Connection();
    if (!bus.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << QString::fromLatin1(Service);
    const QDBusMessage reply = bus.call(ask, QDBus::Block, timeoutMs_);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

std::uint32_t NetworkManagerRemoteAccess::RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                                              std::uint32_t* count) {
    // The caller must set dwSize in the first entry before the call. A call turned away here
    // leaves the handles of the previous enumeration usable.
    if (!table || !cb || !count || table[0].dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    // From here on the old handles are void, even if the enumeration fails further down.
    handles_.clear();
    QDBusConnection bus = bus_.Connection();
    if (!bus.isConnected())
        return ERROR_RASMAN_CANNOT_INITIALIZE;

    // One deadline for all reads, so that a service that stalls halfway cannot add up waits.
    const QDeadlineTimer deadline(timeoutMs_);
    auto remaining = [&] {
        // An expired deadline gives 0, which is raised to 1 so that the call still gets a positive
        // timeout. With a limit of 2000 ms and 1400 ms spent, the next read may take 600 ms.
        return static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
    };

    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(Service), ManagerPath,
                                                      PropertiesInterface, QStringLiteral("Get"));
    get << ManagerInterface << QStringLiteral("ActiveConnections");
    const QDBusMessage reply = bus.call(get, QDBus::Block, remaining());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    QList<QDBusObjectPath> paths;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    // The array of object paths arrives still marshalled inside the variant; a property of another
    // form is reported as a failure, not as an empty list.
    if (!value.canConvert<QDBusArgument>())
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    value.value<QDBusArgument>() >> paths;

    std::vector<Active> dialUp;
    for (const QDBusObjectPath& path : paths) {
        if (deadline.hasExpired())
            return ERROR_RASMAN_CANNOT_INITIALIZE;
        QDBusMessage getAll =
            QDBusMessage::createMethodCall(QString::fromLatin1(Service), path.path(),
                                           PropertiesInterface, QStringLiteral("GetAll"));
        getAll << ActiveInterface;
        const QDBusMessage props = bus.call(getAll, QDBus::Block, remaining());
        if (props.type() != QDBusMessage::ReplyMessage || props.arguments().isEmpty()) {
            // A connection that went away since the list was read is simply no longer active;
            // a service that stopped answering leaves the whole list unknown.
            if (props.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                deadline.hasExpired())
                return ERROR_RASMAN_CANNOT_INITIALIZE;
            continue;
        }
        QVariantMap map;
        props.arguments().first().value<QDBusArgument>() >> map;
        // A missing Type reads as an empty string, which is no dial-up type, so the connection is
        // left out.
        const QString type = map.value(QStringLiteral("Type")).toString();
        if (IsDialUpType(type))
            dialUp.push_back({path.path(), map.value(QStringLiteral("Id")).toString(), type});
    }

    std::vector<RasEntry> entries;
    for (const Active& active : dialUp)
        entries.push_back({ToAnsi(active.id), ToAnsi(active.type), ToAnsi(active.id)});
    // Entry i of the table belongs to handle first + i. With nextHandle_ at 5 and two connections,
    // handles 5 and 6 are recorded and the next enumeration begins at 7, so a handle kept from an
    // older table finds nothing instead of another connection.
    const HRASCONN first = nextHandle_;
    const std::uint32_t result = FillRasTable(table, cb, count, entries, first);
    // On any other result no handle is recorded and the numbering stays where it was.
    if (result == 0) {
        for (std::size_t i = 0; i < dialUp.size(); ++i)
            handles_[first + static_cast<HRASCONN>(i)] = dialUp[i].path;
        nextHandle_ += static_cast<HRASCONN>(dialUp.size());
    }
    return result;
}

std::uint32_t NetworkManagerRemoteAccess::RasHangUpA(HRASCONN connection) {
    const auto found = handles_.find(connection);
    if (found == handles_.end())
        return ERROR_INVALID_HANDLE;
    QDBusMessage deactivate =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), ManagerPath, ManagerInterface,
                                       QStringLiteral("DeactivateConnection"));
    deactivate << QVariant::fromValue(QDBusObjectPath(found->second));
    // The path is already copied into the message, so the entry can go. A handle works once: a
    // second hang-up with it gets ERROR_INVALID_HANDLE, even if the first was refused.
    handles_.erase(found);
    QDBusConnection bus = bus_.Connection();
    if (!bus.isConnected()) {
        // Heard from the event loop all the same, after the actions that follow were requested.
        QTimer::singleShot(0, &answers_, [this, reason = NoBusReason()] {
            if (onRefused_)
                onRefused_(reason);
        });
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(deactivate), &answers_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers_,
                     [this](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (call->isError() && onRefused_)
                             onRefused_(DBusReason(call->error()));
                     });
    // Zero says that the request was sent, not that the connection is down.
    return 0;
}

} // namespace tallomir
