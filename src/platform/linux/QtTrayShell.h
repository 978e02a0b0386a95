#pragma once
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include "platform/TrayShell.h"

namespace tallomir {

/// The tray shell on one QSystemTrayIcon. The picture is the program's tray picture; the tip is
/// the record's szTip. The icon's activations reach the callback as the mouse messages of the
/// notification area: a double click as WM_LBUTTONDBLCLK, the context request (right button) as
/// WM_RBUTTONUP, a single click as WM_LBUTTONUP, the middle button as WM_MBUTTONUP.
class QtTrayShell : public QObject, public ITrayShell {
    Q_OBJECT
  public:
    explicit QtTrayShell(QObject* parent = nullptr);

    /// The tray picture that an add shows (image 0 of the window's tray pictures).
    void SetPicture(const QIcon& picture) { picture_ = picture; }

    bool IsAvailable() const override;
    bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) override;
    void SetCallback(std::function<void(std::uint32_t lParam)> handler) override;

    /// The mouse message that an activation of the icon stands for; 0 for none.
    static std::uint32_t MouseMessage(QSystemTrayIcon::ActivationReason reason);

    /// Whether the icon is shown; for tests.
    bool IsShown() const { return icon_.isVisible(); }
    /// The tip as the desktop shows it; for tests.
    QString ToolTip() const { return icon_.toolTip(); }

  private:
    void Activated(QSystemTrayIcon::ActivationReason reason);

    QIcon picture_;
    QSystemTrayIcon icon_;
    std::uint32_t hWnd_ = 0;
    std::uint32_t uID_ = 0;
    std::function<void(std::uint32_t)> handler_;
};

} // namespace tallomir
