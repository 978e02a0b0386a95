#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/KeepAwake.h"

namespace tallomir {

/// Holds off the desktop's own idle suspend through the session bus: the desktop portal's
/// Inhibit (flags Suspend and Idle; GNOME and KDE honour it) and org.freedesktop.PowerManagement
/// (XFCE's power manager). Each request is sent without waiting; one that fails or never
/// answers is forgotten. A service's hold ends with the bus connection, so a program that dies
/// holds nothing.
class DesktopInhibitor : public IKeepAwake {
  public:
    static constexpr int CallTimeoutMs = 25000;

    /// bus: the session bus when none is given, reached at the first hold.
    explicit DesktopInhibitor(std::optional<QDBusConnection> bus = std::nullopt);
    ~DesktopInhibitor() override;
    DesktopInhibitor(const DesktopInhibitor&) = delete;
    DesktopInhibitor& operator=(const DesktopInhibitor&) = delete;

    /// The window that the hold is for, as the portal names it ("x11:<id>"; empty where none
    /// can be named).
    void SetWindow(QString identifier) { window_ = std::move(identifier); }

    void Hold() override;
    void Release() override;

  private:
    QDBusConnection Bus();
    void ReleasePortal(const QString& handle);
    void ReleasePowerManagement(std::uint32_t cookie);

    std::optional<QDBusConnection> bus_;
    QString window_;
    /// Counts the holds: a reply that belongs to an earlier one is let go as it arrives.
    std::uint64_t generation_ = 0;
    bool held_ = false;
    std::optional<QString> portalHandle_;
    std::optional<std::uint32_t> cookie_;
    QObject replies_;
};

} // namespace tallomir
