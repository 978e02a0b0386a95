// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "platform/TrayShell.h"

class QAction;
class QMenu;
class QTimer;

namespace tallomir {

/// The tray shell on one QSystemTrayIcon. The picture is the program's tray picture; the tip is
/// the record's szTip.
///
/// Two kinds of tray exist on Linux desktops, and Qt picks one per program, for good, when the
/// first tray icon is made: a StatusNotifierItem host on the session bus (its watcher
/// org.kde.StatusNotifierWatcher reports IsStatusNotifierHostRegistered), else an XEmbed tray
/// (an X window that docks the icon's own window). The shell decides the same way at the same
/// moment, the first time it is asked, and maps each kind onto the mouse messages of the
/// notification area:
/// - XEmbed: a double click is WM_LBUTTONDBLCLK, the right button WM_RBUTTONUP, a single click
///   WM_LBUTTONUP, the middle button WM_MBUTTONUP. The menu is not handed to Qt, which would
///   pop it by itself on the right button beside the one that the window pops.
/// - StatusNotifierItem: the host shows the exported menu itself; its primary activation (a
///   click, Activate) is WM_LBUTTONDBLCLK, as the host offers no double click; its request for
///   a menu (ContextMenu, sent only by hosts that show no exported menu) is WM_RBUTTONUP; the
///   secondary activation (middle button) is WM_MBUTTONUP.
///
/// Not every tray draws the tip (GNOME's AppIndicator extension draws none): a tip that says more
/// than the program's title ("Final: hh:mm:ss") is also the menu's first line, disabled, above a
/// separator, on every kind of tray.
///
/// A StatusNotifierItem host may hand over an activation token before it activates the icon or
/// one of its menu's items (ProvideXdgActivationToken: GNOME's AppIndicator extension), having
/// opened a startup sequence for it, which shows the busy cursor until it ends. Qt keeps the
/// token in XDG_ACTIVATION_TOKEN and uses it only on Wayland: on X11 the shell takes it from
/// there and ends its sequence once the activation's handler has run (the window restored).
///
/// While the icon is shown the shell watches the tray: if it goes away (the XEmbed tray window
/// is gone, the watcher leaves the bus or its last host unregisters), the tray-lost handler
/// is told, so that the hidden window can come back.
class QtTrayShell : public QObject, public ITrayShell {
    Q_OBJECT
  public:
    enum class Kind { Undecided, XEmbed, StatusNotifier };

    explicit QtTrayShell(QObject* parent = nullptr);
    ~QtTrayShell() override;

    /// The tray picture that an add shows (image 0 of the window's tray pictures).
    void SetPicture(const QIcon& picture) { picture_ = picture; }
    /// The tray menu, which a StatusNotifierItem host shows by itself.
    void SetMenu(QMenu* menu);
    /// The tray menu, asked of `source` when the icon is first added, not before: a run that
    /// never hides in the tray never makes it.
    void SetMenuSource(std::function<QMenu*()> source) { menuSource_ = std::move(source); }

    bool IsAvailable() const override;
    bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) override;
    void SetCallback(std::function<void(std::uint32_t lParam)> handler) override;
    void SetTrayLostHandler(std::function<void()> handler) override;
    bool Shell_NotifyIconGetRect(const NOTIFYICONDATAA& data, RECT& rect) const override;

    /// The kind of tray in use; decided on the first call.
    Kind TrayKind() const;
    /// The mouse message that an activation of the icon stands for on that kind of tray; 0 for
    /// none.
    static std::uint32_t MouseMessage(Kind kind, QSystemTrayIcon::ActivationReason reason);
    /// Whether a StatusNotifierItem host is registered with the watcher on the session bus.
    static bool StatusNotifierHostRegistered();

    /// Whether the icon is shown; for tests.
    bool IsShown() const { return icon_ && icon_->isVisible(); }
    /// Whether the menu is handed to Qt (exported to a StatusNotifierItem host); for tests.
    bool MenuGiven() const { return icon_ && icon_->contextMenu(); }
    /// The tip as the desktop shows it; for tests.
    QString ToolTip() const { return icon_ ? icon_->toolTip() : QString(); }

  private slots:
    void TrayChanged();

  private:
    void Decide() const;
    void Activated(QSystemTrayIcon::ActivationReason reason);
    /// Ends the startup sequence of the activation token that the host handed over, if any (on
    /// X11; on Wayland Qt uses the token).
    static void EndActivationToken();
    /// Sets the tip, and the menu's first line that repeats it.
    void SetTip(const QString& tip);
    void ShowTipInMenu();

    QIcon picture_;
    QPointer<QMenu> menu_;
    std::function<QMenu*()> menuSource_;
    QString tip_;
    /// The menu's first line and the separator below it, while they are in the menu.
    QAction* tipLine_ = nullptr;
    QAction* tipSeparator_ = nullptr;
    // Made on the first use, when the kind is decided (Qt decides then too).
    mutable Kind kind_ = Kind::Undecided;
    mutable std::unique_ptr<QSystemTrayIcon> icon_;
    QTimer* xembedPoll_ = nullptr;
    std::uint32_t hWnd_ = 0;
    std::uint32_t uID_ = 0;
    bool lostPending_ = false;
    std::function<void(std::uint32_t)> handler_;
    std::function<void()> lostHandler_;
};

} // namespace tallomir
