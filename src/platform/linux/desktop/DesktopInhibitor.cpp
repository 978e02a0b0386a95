// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/DesktopInhibitor.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>
#include <cstdlib>

#include "base/Ansi.h"
#include "base/Version.h"

namespace tallomir {

namespace {

const QString SessionService = QStringLiteral("org.gnome.SessionManager");
const QString SessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString PowerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString PowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString PowerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// The flags of both gnome-session and the portal: 4 suspend, 8 idle. Suspend alone: idle would
// also keep the screen from blanking and locking, and leave an unattended session open to
// whoever walks by. Never logout (1) or user switch (2).
constexpr std::uint32_t SuspendFlag = 4;

QString Reason() {
    return QString::fromUtf8(KeepAwakeReason);
}

// A service that is not on the bus, or does not offer the call: that desktop lacks the hold.
bool Missing(const QDBusError& error) {
    // A service not started for us: the bus answers that the name has no owner.
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return true;
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return true;
    default:
        return false;
    }
}

QString Answer(const QDBusError& error) {
    return error.name() + QStringLiteral(": ") + error.message();
}

bool RunsInSandbox() {
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || std::getenv("SNAP") != nullptr;
}

// The X window of "x11:<hex id>", as gnome-session takes it; 0 for none.
std::uint32_t ToplevelXid(const QString& window) {
    if (!window.startsWith(QLatin1String("x11:")))
        return 0;
    bool ok = false;
    const std::uint32_t xid = window.mid(4).toUInt(&ok, 16);
    return ok ? xid : 0;
}

} // namespace

DesktopInhibitor::DesktopInhibitor(std::optional<QDBusConnection> bus,
                                   std::optional<bool> sandboxed)
    : bus_(std::move(bus)), sandboxed_(sandboxed ? *sandboxed : RunsInSandbox()) {}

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
    // The direct ways first; the portal only once each of them answered without a hold.
    directPending_ = sandboxed_ ? 1 : 2;
    if (!sandboxed_)
        HoldSession(generation);
    HoldPowerManagement(generation);
}

void DesktopInhibitor::DirectAnswered(std::uint64_t generation) {
    if (!Current(generation) || directPending_ == 0)
        return;
    if (--directPending_ == 0 && !sessionCookie_ && !cookie_)
        HoldPortal(generation);
}

void DesktopInhibitor::HoldSession(std::uint64_t generation) {
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        SessionService, SessionPath, SessionService, QStringLiteral("Inhibit"));
    // The session manager is the desktop's own: it is not started for us.
    inhibit.setAutoStartService(false);
    inhibit << QString::fromLatin1(ApplicationId) << ToplevelXid(window_) << Reason()
            << SuspendFlag;
    auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(inhibit, CallTimeoutMs), &replies_);
    connect(call, &QDBusPendingCallWatcher::finished, &replies_,
            [this, generation](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<std::uint32_t> reply = *answered;
                if (reply.isError()) {
                    if (Current(generation) && !Missing(reply.error()))
                        Refused(QStringLiteral("de gnome-session"), Answer(reply.error()));
                } else if (Current(generation)) {
                    sessionCookie_ = reply.value();
                } else {
                    ReleaseSession(reply.value());
                }
                DirectAnswered(generation);
            });
}

void DesktopInhibitor::HoldPortal(std::uint64_t generation) {
    // The request's Response is listened for before the call: the portal may send it at once.
    // Its path follows from our unique name and the token we give.
    const QString token = QStringLiteral("tallomir_inhibit_%1").arg(generation);
    QString sender = bus_->baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    ForgetPortal();
    portalRequest_ = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // From any sender: naming the service would make Qt look its owner up with a call that
    // waits. PortalResponded keeps only the portal that answered our Inhibit.
    bus_->connect(QString(), portalRequest_, RequestInterface, QStringLiteral("Response"), this,
                  SLOT(OnPortalResponse(QDBusMessage)));

    QDBusMessage portal = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
        QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), Reason());
    options.insert(QStringLiteral("handle_token"), token);
    portal << window_ << SuspendFlag << options;
    auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(portal, CallTimeoutMs), &replies_);
    connect(call, &QDBusPendingCallWatcher::finished, &replies_,
            [this, generation](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *answered;
                if (reply.isError()) {
                    if (Current(generation)) {
                        if (!Missing(reply.error()))
                            Refused(QStringLiteral("del portal del escritorio"),
                                    Answer(reply.error()));
                        ForgetPortal();
                    }
                    return;
                }
                const QString handle = reply.value().path();
                if (!Current(generation)) {
                    ReleasePortal(handle);
                    return;
                }
                portalHandle_ = handle;
                portalOwner_ = reply.reply().service();
                if (earlyResponse_) {
                    const QDBusMessage early = *earlyResponse_;
                    earlyResponse_.reset();
                    PortalResponded(early);
                }
            });
}

void DesktopInhibitor::OnPortalResponse(const QDBusMessage& signal) {
    if (!held_ || signal.path() != portalRequest_)
        return;
    if (!portalHandle_) {
        earlyResponse_ = signal; // the answer to Inhibit, and so the portal's name, comes next
        return;
    }
    PortalResponded(signal);
}

void DesktopInhibitor::PortalResponded(const QDBusMessage& signal) {
    // Not the portal that took our request. Qt 6.8 names no sender for an answer that reaches a
    // callback: then the request's path, made of our own name and token, is what tells.
    if (!portalOwner_.isEmpty() && signal.service() != portalOwner_)
        return;
    const QVariant code = signal.arguments().value(0);
    if (code.userType() != QMetaType::UInt || code.toUInt() == 0)
        return; // 0: held, as asked
    // The request is over: there is nothing to close.
    ForgetPortal();
    Refused(QStringLiteral("del portal del escritorio"),
            QStringLiteral("respuesta %1").arg(code.toUInt()));
}

void DesktopInhibitor::ForgetPortal() {
    if (!portalRequest_.isEmpty())
        bus_->disconnect(QString(), portalRequest_, RequestInterface, QStringLiteral("Response"),
                         this, SLOT(OnPortalResponse(QDBusMessage)));
    portalRequest_.clear();
    portalHandle_.reset();
    portalOwner_.clear();
    earlyResponse_.reset();
}

void DesktopInhibitor::HoldPowerManagement(std::uint64_t generation) {
    QDBusMessage power = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                                        QStringLiteral("Inhibit"));
    // A power manager is a desktop's own: it is not started for us.
    power.setAutoStartService(false);
    power << QString::fromUtf8(ProgramTitle) << Reason();
    auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(power, CallTimeoutMs), &replies_);
    connect(call, &QDBusPendingCallWatcher::finished, &replies_,
            [this, generation](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<std::uint32_t> reply = *answered;
                if (reply.isError()) {
                    if (Current(generation) && !Missing(reply.error()))
                        Refused(QStringLiteral("de ") + PowerService, Answer(reply.error()));
                } else if (Current(generation)) {
                    cookie_ = reply.value();
                } else {
                    ReleasePowerManagement(reply.value());
                }
                DirectAnswered(generation);
            });
}

void DesktopInhibitor::Refused(const QString& fromWhom, const QString& answer) {
    if (onRefusal_)
        onRefusal_(ToAnsi(QStringLiteral("No se ha podido impedir la suspensi\u00f3n por "
                                         "inactividad. Respuesta %1: %2")
                              .arg(fromWhom, answer)));
}

void DesktopInhibitor::Release() {
    held_ = false;
    if (sessionCookie_) {
        ReleaseSession(*sessionCookie_);
        sessionCookie_.reset();
    }
    if (portalHandle_)
        ReleasePortal(*portalHandle_);
    if (bus_)
        ForgetPortal();
    if (cookie_) {
        ReleasePowerManagement(*cookie_);
        cookie_.reset();
    }
}

void DesktopInhibitor::ReleaseSession(std::uint32_t cookie) {
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(
        SessionService, SessionPath, SessionService, QStringLiteral("Uninhibit"));
    uninhibit.setAutoStartService(false);
    uninhibit << cookie;
    bus_->asyncCall(uninhibit, CallTimeoutMs);
}

void DesktopInhibitor::ReleasePortal(const QString& handle) {
    const QDBusMessage close = QDBusMessage::createMethodCall(
        PortalService, handle, RequestInterface, QStringLiteral("Close"));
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
