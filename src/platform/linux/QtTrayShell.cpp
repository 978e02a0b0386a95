/*
 * Keeps a single tray icon and drives it with notification-area records. An add stores the
 * record's window and id, and later changes or deletes must carry the same pair while the icon is
 * shown. Clicks travel the other way: Qt's activation is turned into a mouse message and handed to
 * the callback.
 */
#include "platform/linux/QtTrayShell.h"

#include <cstring>

#include "base/Ansi.h"

namespace tallomir {

namespace {

// The tip text of the record: its bytes up to the first zero, never past the field.
QString TipText(const NOTIFYICONDATAA& data) {
    // A tip that fills szTip without a zero is taken whole, at the field's full length.
    const void* end = std::memchr(data.szTip, 0, sizeof data.szTip);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - data.szTip)
            : sizeof data.szTip;
    return ToQString(AnsiString(data.szTip, length));
}

} // namespace

QtTrayShell::QtTrayShell(QObject* parent) : QObject(parent) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &QtTrayShell::Activated);
}

bool QtTrayShell::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayShell::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) {
    const bool shown = icon_.isVisible();
    const bool same = data.hWnd == hWnd_ && data.uID == uID_;
    switch (message) {
    case NIM_ADD:
        if (shown)
            return false; // the one icon exists already
        hWnd_ = data.hWnd;
        uID_ = data.uID;
        // hIcon is only tested against 0; what appears is picture_, so SetPicture has to come
        // before the add.
        icon_.setIcon((data.uFlags & NIF_ICON) && data.hIcon != 0 ? picture_ : QIcon());
        icon_.setToolTip((data.uFlags & NIF_TIP) ? TipText(data) : QString());
        icon_.show();
        // The icon counts as shown even when this returns false, and Qt displays it if a tray
        // turns up later.
        return IsAvailable();
    case NIM_MODIFY:
        if (!shown || !same)
            return false;
        if (data.uFlags & NIF_TIP)
            icon_.setToolTip(TipText(data));
        return true;
    case NIM_DELETE:
        if (!shown || !same)
            return false;
        // The stored pair stays, but the shown test refuses further changes until the next add.
        icon_.hide();
        return true;
    default:
        return false;
    }
}

void QtTrayShell::SetCallback(std::function<void(std::uint32_t lParam)> handler) {
    handler_ = std::move(handler);
}

std::uint32_t QtTrayShell::MouseMessage(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONUP;
    default:
        return 0;
    }
}

void QtTrayShell::Activated(QSystemTrayIcon::ActivationReason reason) {
    const std::uint32_t lParam = MouseMessage(reason);
    // Zero marks an activation without a mouse message, so it is never passed on.
    if (lParam != 0 && handler_)
        handler_(lParam);
}

} // namespace tallomir
