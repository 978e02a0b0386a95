#include "platform/linux/desktop/DesktopInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "base/Version.h"

namespace tallomir {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PowerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString PowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString PowerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// The portal's flags: 4 suspend, 8 idle. Suspend alone: idle would also keep the screen from
// blanking and locking, and leave an unattended session open to whoever walks by. Never logout
// (1) or user switch (2).
constexpr std::uint32_t PortalSuspend = 4;

QString Reason() {
    return QString::fromUtf8(KeepAwakeReason);
}

} // namespace

DesktopInhibitor::DesktopInhibitor(std::optional<QDBusConnection> bus) : bus_(std::move(bus)) {}

QDBusConnection DesktopInhibitor::Bus() {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    return *bus_;
}

DesktopInhibitor::~DesktopInhibitor() {
    Release();
}

void DesktopInhibitor::Hold() {
    if (held_ || !Bus().isConnected())
        return;
    held_ = true;
    const std::uint64_t generation = ++generation_;

    QDBusMessage portal = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
        QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), Reason());
    portal << window_ << PortalSuspend << options;
    auto* portalCall =
        new QDBusPendingCallWatcher(bus_->asyncCall(portal, CallTimeoutMs), &replies_);
    QObject::connect(portalCall, &QDBusPendingCallWatcher::finished, &replies_,
                     [this, generation](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *call;
                         if (reply.isError())
                             return;
                         const QString handle = reply.value().path();
                         if (held_ && generation == generation_)
                             portalHandle_ = handle;
                         else
                             ReleasePortal(handle);
                     });

    QDBusMessage power = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                                        QStringLiteral("Inhibit"));
    // A power manager is a desktop's own: it is not started for us.
    power.setAutoStartService(false);
    power << QString::fromUtf8(ProgramTitle) << Reason();
    auto* powerCall = new QDBusPendingCallWatcher(bus_->asyncCall(power, CallTimeoutMs), &replies_);
    QObject::connect(powerCall, &QDBusPendingCallWatcher::finished, &replies_,
                     [this, generation](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusPendingReply<std::uint32_t> reply = *call;
                         if (reply.isError())
                             return;
                         if (held_ && generation == generation_)
                             cookie_ = reply.value();
                         else
                             ReleasePowerManagement(reply.value());
                     });
}

void DesktopInhibitor::Release() {
    held_ = false;
    if (portalHandle_) {
        ReleasePortal(*portalHandle_);
        portalHandle_.reset();
    }
    if (cookie_) {
        ReleasePowerManagement(*cookie_);
        cookie_.reset();
    }
}

void DesktopInhibitor::ReleasePortal(const QString& handle) {
    const QDBusMessage close = QDBusMessage::createMethodCall(
        PortalService, handle, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Close"));
    bus_->asyncCall(close, CallTimeoutMs);
}

void DesktopInhibitor::ReleasePowerManagement(std::uint32_t cookie) {
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                                            QStringLiteral("UnInhibit"));
    uninhibit.setAutoStartService(false);
    uninhibit << cookie;
    bus_->asyncCall(uninhibit, CallTimeoutMs);
}

} // namespace tallomir
