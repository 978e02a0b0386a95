// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The tray icon of the main window: its record, its tip, the trip to the tray and back, its menu.
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QRect>
#include <algorithm>
#include <cstring>

#include "platform/TrayShell.h"
#include "window/ErrorReport.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

using namespace Qt::StringLiterals;

namespace {
constexpr std::size_t TipLength = sizeof(NOTIFYICONDATAA::szTip) - 1; // 63 and a zero byte
}

void TfrmPrincipal::SetTrayTip(const AnsiString& text) {
    const std::size_t length = std::min(text.size(), TipLength);
    std::memcpy(TrayIconData.szTip, text.data(), length);
    std::memset(TrayIconData.szTip + length, 0, sizeof TrayIconData.szTip - length);
    TrayIconData.uFlags = NIF_TIP;
    if (platform_.tray)
        platform_.tray->Shell_NotifyIconA(NIM_MODIFY, TrayIconData);
}

void TfrmPrincipal::MinimizeToTray() {
    // The icon names image 0 of the tray pictures; the shell keeps its own copy of it.
    const std::uint32_t icon = ImageListTray[0].isNull() ? 0 : TrayPictureIcon;
    TrayIconData.cbSize = sizeof(NOTIFYICONDATAA);
    TrayIconData.hWnd = static_cast<std::uint32_t>(winId());
    TrayIconData.uID = 1;
    TrayIconData.uCallbackMessage = WM_TRAYICON;
    TrayIconData.hIcon = icon;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    if (platform_.tray)
        platform_.tray->Shell_NotifyIconA(NIM_ADD, TrayIconData);
    // A hidden top-level window has no task-bar entry. It goes in its normal state (a window
    // that the desktop had already minimised is brought back first, else it would come back
    // minimised) and keeps its place and size for the way back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
}

void TfrmPrincipal::TrayIconMessage(std::uint32_t lParam) {
    if (lParam == WM_LBUTTONDBLCLK)
        mnuPopUpRestaurarClick();
    else if (lParam == WM_RBUTTONUP)
        TrayMenu()->popup(TrayMenuPoint() - QPoint(2, 2));
}

QMenu* TfrmPrincipal::TrayMenu() {
    if (PopupMenu)
        return PopupMenu;
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(u"PopupMenu"_s);
    mnuPopUpRestaurar = PopupMenu->addAction(u"&Restaurar"_s);
    mnuPopUpRestaurar->setObjectName(u"mnuPopUpRestaurar"_s);
    mnuPopUpSeparador = PopupMenu->addSeparator();
    mnuPopUpSeparador->setObjectName(u"mnuPopUpSeparador"_s);
    mnuPopUpSalir = PopupMenu->addAction(u"&Salir"_s);
    mnuPopUpSalir->setObjectName(u"mnuPopUpSalir"_s);
    ConnectHandler(mnuPopUpRestaurar, &QAction::triggered, this,
                   [this] { mnuPopUpRestaurarClick(); });
    ConnectHandler(mnuPopUpSalir, &QAction::triggered, this, [this] { mnuPopUpSalirClick(); });
    return PopupMenu;
}

QPoint TfrmPrincipal::TrayMenuPoint() const {
    // The menu opens at the pointer, which is over the icon. A tray that relays the click to
    // the icon from elsewhere (GNOME Shell's, on Wayland) leaves the pointer as the X server
    // last saw it, anywhere on the screen: the menu then opens at the icon.
    const QPoint pointer = QCursor::pos();
    RECT place{};
    if (!platform_.tray || !platform_.tray->Shell_NotifyIconGetRect(TrayIconData, place))
        return pointer;
    const QRect icon(QPoint(place.left, place.top), QPoint(place.right - 1, place.bottom - 1));
    return icon.contains(pointer) ? pointer : icon.center();
}

void TfrmPrincipal::mnuPopUpRestaurarClick() {
    if (platform_.tray)
        platform_.tray->Shell_NotifyIconA(NIM_DELETE, TrayIconData);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmPrincipal::mnuPopUpSalirClick() {
    // The icon goes when the window is destroyed; a running countdown ends without firing.
    QCoreApplication::quit();
}

} // namespace tallomir
