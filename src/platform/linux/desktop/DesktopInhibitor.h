// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/Exception.h"
#include "platform/KeepAwake.h"

namespace tallomir {

/// Holds off the desktop's own idle suspend through the session bus, with flag Suspend alone.
/// Two direct ways are asked side by side, each under the program's own name:
/// - the session manager (org.gnome.SessionManager: GNOME, also Cinnamon's and MATE's), with
///   the program's application id, as GTK's applications do, wherever the program runs outside
///   a sandbox. Through the portal a program started from a terminal, a script or cron has no
///   application id, and gnome-session refuses to hold anything for it (GNOME 43's portal
///   still answers that request with Response 0: the refusal cannot be told there);
/// - org.freedesktop.PowerManagement (XFCE's power manager, KDE's PowerDevil).
/// The desktop portal's Inhibit (GNOME, KDE) is asked only once both have answered and neither
/// holds: in a sandbox, where no direct way is on the bus, or after both refused. It is asked
/// at most once per hold, so a desktop lists one hold with the program's name, never a second
/// one without a name (the portal knows none for a program outside a sandbox). Its request's
/// Response tells a refusal.
/// Each request is sent without waiting. A service that is not there is no error; a refusal (an
/// error answer, a Response other than 0, no answer at all) is no hold: it is told to the
/// refusal handler, and the portal is tried where it is left. A service's hold ends with the
/// bus connection, so a program that dies holds nothing.
class DesktopInhibitor : public QObject, public IKeepAwake {
    Q_OBJECT
  public:
    static constexpr int CallTimeoutMs = 25000;
    /// The id under which the session manager lists the hold: the desktop entry's name.
    static constexpr const char* ApplicationId = "io.github.tallomir.tallomir";

    /// bus: the session bus when none is given, reached at the first hold. sandboxed: whether
    /// the program runs in a sandbox (Flatpak, Snap); looked up when not given.
    explicit DesktopInhibitor(std::optional<QDBusConnection> bus = std::nullopt,
                              std::optional<bool> sandboxed = std::nullopt);
    ~DesktopInhibitor() override;
    DesktopInhibitor(const DesktopInhibitor&) = delete;
    DesktopInhibitor& operator=(const DesktopInhibitor&) = delete;

    /// The window that the hold is for, as the portal names it ("x11:<id>"; empty where none
    /// can be named).
    void SetWindow(QString identifier) { window_ = std::move(identifier); }
    /// Told, from the event loop, of each way of holding that was refused: one line (Windows-1252)
    /// that names the service and its answer, for the record's warnings.
    void SetRefusalHandler(std::function<void(const AnsiString&)> handler) {
        onRefusal_ = std::move(handler);
    }

    void Hold() override;
    void Release() override;

  private slots:
    void OnPortalResponse(const QDBusMessage& signal);

  private:
    QDBusConnection Bus();
    bool Current(std::uint64_t generation) const { return held_ && generation == generation_; }
    void HoldSession(std::uint64_t generation);
    void HoldPortal(std::uint64_t generation);
    void HoldPowerManagement(std::uint64_t generation);
    /// One direct way answered; the last one to answer asks the portal where none holds.
    void DirectAnswered(std::uint64_t generation);
    void PortalResponded(const QDBusMessage& signal);
    void ForgetPortal();
    /// fromWhom: "de <service>" or "del portal del escritorio", as the line reads.
    void Refused(const QString& fromWhom, const QString& answer);
    void ReleaseSession(std::uint32_t cookie);
    void ReleasePortal(const QString& handle);
    void ReleasePowerManagement(std::uint32_t cookie);

    std::optional<QDBusConnection> bus_;
    bool sandboxed_;
    QString window_;
    std::function<void(const AnsiString&)> onRefusal_;
    /// Counts the holds: a reply that belongs to an earlier one is let go as it arrives.
    std::uint64_t generation_ = 0;
    bool held_ = false;
    /// The direct ways of the current hold that have not answered yet.
    int directPending_ = 0;
    std::optional<std::uint32_t> sessionCookie_;
    /// The portal's request of the current hold: the path its Response comes on (known before
    /// the answer), the handle once it answered, and the portal's unique name.
    QString portalRequest_;
    std::optional<QString> portalHandle_;
    QString portalOwner_;
    /// A Response that came before the answer to Inhibit; looked at once that answer is in.
    std::optional<QDBusMessage> earlyResponse_;
    std::optional<std::uint32_t> cookie_;
    QObject replies_;
};

} // namespace tallomir
