// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/LauncherEntryProgress.h"

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>

namespace tallomir {

namespace {

// Any path will do: listeners match the signal by its interface and the desktop file it names.
const QString Path = QStringLiteral("/io/github/tallomir/tallomir/LauncherEntry");
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString AppUri = QStringLiteral("application://io.github.tallomir.tallomir.desktop");

} // namespace

LauncherEntryProgress::LauncherEntryProgress(std::optional<QDBusConnection> bus)
    : bus_(std::move(bus)) {}

LauncherEntryProgress::~LauncherEntryProgress() {
    if (!shown_)
        return;
    Hide();
    // Signals leave in order: once the bus daemon answers this, it has the one before.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    bus_->call(ping, QDBus::Block, FlushTimeoutMs);
}

void LauncherEntryProgress::Show(double fraction) {
    if (shown_ && sinceSent_.isValid() && sinceSent_.elapsed() < IntervalMs)
        return;
    Send(std::clamp(fraction, 0.0, 1.0), true);
}

void LauncherEntryProgress::Hide() {
    if (shown_)
        Send(0.0, false);
}

void LauncherEntryProgress::Send(double fraction, bool visible) {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    shown_ = visible;
    sinceSent_.start();
    if (!bus_->isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(Path, Interface, QStringLiteral("Update"));
    QVariantMap properties{{QStringLiteral("progress-visible"), visible}};
    if (visible)
        properties.insert(QStringLiteral("progress"), fraction);
    update << AppUri << properties;
    bus_->send(update);
}

} // namespace tallomir
