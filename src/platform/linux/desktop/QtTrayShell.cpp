// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/QtTrayShell.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QTimer>
#include <cstring>
#include <utility>

#include "base/Ansi.h"
#include "base/Version.h"
#include "platform/linux/desktop/StartupNotice.h"

namespace tallomir {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int WatcherTimeoutMs = 2000;
// How often the XEmbed tray is looked for while the icon is shown, where Qt's X11 layer does not
// tell of it.
constexpr int XEmbedPollMs = 1000;
// The signal by which Qt's X11 layer tells that the XEmbed tray window came or went: its own
// tray icon docks again on it.
constexpr const char* TrayWindowChanged = "systemTrayWindowChanged(QScreen*)";

// The tip text of the record: its bytes up to the first zero, never past the field.
QString TipText(const NOTIFYICONDATAA& data) {
    const void* end = std::memchr(data.szTip, 0, sizeof data.szTip);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - data.szTip)
            : sizeof data.szTip;
    return ToQString(AnsiString(data.szTip, length));
}

// Qt's X11 layer, where it tells of the XEmbed tray window (its native interface, a QObject),
// or null.
QObject* X11Layer() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    // The interface's class is Qt's private; it derives from QObject alone.
    auto* layer = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (!layer || layer->metaObject()->indexOfSignal(TrayWindowChanged) < 0)
        return nullptr;
    return layer;
}

// The desktop platforms whose Qt themes offer the StatusNotifierItem tray.
bool PlatformOffersStatusNotifier() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

QtTrayShell::QtTrayShell(QObject* parent) : QObject(parent) {}

QtTrayShell::~QtTrayShell() = default;

void QtTrayShell::SetMenu(QMenu* menu) {
    if (menu_ && tipLine_) {
        menu_->removeAction(tipLine_);
        menu_->removeAction(tipSeparator_);
    }
    if (menu_)
        disconnect(menu_, &QMenu::triggered, this, nullptr);
    menu_ = menu;
    if (icon_ && kind_ == Kind::StatusNotifier)
        icon_->setContextMenu(menu);
    // Once the item's own handler has run.
    const auto endToken = [] { EndActivationToken(); };
    if (menu_)
        connect(menu_, &QMenu::triggered, this, endToken, Qt::QueuedConnection);
    ShowTipInMenu();
}

void QtTrayShell::SetTip(const QString& tip) {
    tip_ = tip;
    icon_->setToolTip(tip);
    ShowTipInMenu();
}

void QtTrayShell::ShowTipInMenu() {
    if (!menu_)
        return;
    if (!tipLine_) {
        tipLine_ = new QAction(this);
        tipLine_->setEnabled(false);
        tipSeparator_ = new QAction(this);
        tipSeparator_->setSeparator(true);
    }
    // The title alone tells nothing that the icon does not.
    const bool shown = !tip_.isEmpty() && tip_ != QLatin1String(ProgramTitle);
    const bool inMenu = menu_->actions().contains(tipLine_);
    if (shown) {
        tipLine_->setText(QString(tip_).replace(QLatin1Char('&'), QLatin1String("&&")));
        if (!inMenu) {
            QAction* first = menu_->actions().value(0);
            menu_->insertAction(first, tipLine_);
            menu_->insertAction(first, tipSeparator_);
        }
    } else if (inMenu) {
        menu_->removeAction(tipLine_);
        menu_->removeAction(tipSeparator_);
    }
}

bool QtTrayShell::StatusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(WatcherService).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, WatcherTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

void QtTrayShell::Decide() const {
    if (kind_ != Kind::Undecided)
        return;
    // Qt makes the same test when the first tray icon is made, just below, and keeps its
    // answer for the life of the program.
    kind_ = PlatformOffersStatusNotifier() && StatusNotifierHostRegistered() ? Kind::StatusNotifier
                                                                             : Kind::XEmbed;
    auto* self = const_cast<QtTrayShell*>(this);
    icon_ = std::make_unique<QSystemTrayIcon>();
    connect(icon_.get(), &QSystemTrayIcon::activated, self, &QtTrayShell::Activated);
    if (kind_ == Kind::StatusNotifier) {
        if (menu_)
            icon_->setContextMenu(menu_);
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto* watcher = new QDBusServiceWatcher(WatcherService, bus,
                                                QDBusServiceWatcher::WatchForUnregistration |
                                                    QDBusServiceWatcher::WatchForOwnerChange,
                                                self);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, self,
                &QtTrayShell::TrayChanged);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, self,
                &QtTrayShell::TrayChanged);
        bus.connect(WatcherService, WatcherPath, WatcherService,
                    QStringLiteral("StatusNotifierHostUnregistered"), self, SLOT(TrayChanged()));
    } else if (QObject* x11 = X11Layer()) {
        // The X server's notices of the tray window, as Qt's X11 layer passes them on: nothing
        // wakes the program while the tray stays.
        const QByteArray signal = QByteArray::number(QSIGNAL_CODE) + TrayWindowChanged;
        connect(x11, signal.constData(), self, SLOT(TrayChanged()));
    } else {
        // No word of the XEmbed tray window's coming and going: look for it now and then while
        // the icon is shown.
        auto* poll = new QTimer(self);
        poll->setInterval(XEmbedPollMs);
        connect(poll, &QTimer::timeout, self, &QtTrayShell::TrayChanged);
        self->xembedPoll_ = poll;
    }
}

QtTrayShell::Kind QtTrayShell::TrayKind() const {
    Decide();
    return kind_;
}

bool QtTrayShell::IsAvailable() const {
    // Qt counts a watcher without a host as a tray; no icon would show there.
    return TrayKind() == Kind::StatusNotifier ? StatusNotifierHostRegistered()
                                              : QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayShell::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) {
    // Only an add needs the tray and the menu; a change or removal before it finds no icon.
    if (message == NIM_ADD && menuSource_)
        SetMenu(std::exchange(menuSource_, nullptr)());
    if (message == NIM_ADD)
        Decide();
    const bool shown = IsShown();
    const bool same = data.hWnd == hWnd_ && data.uID == uID_;
    switch (message) {
    case NIM_ADD:
        if (shown)
            return false; // the one icon exists already
        hWnd_ = data.hWnd;
        uID_ = data.uID;
        icon_->setIcon((data.uFlags & NIF_ICON) && data.hIcon != 0 ? picture_ : QIcon());
        SetTip((data.uFlags & NIF_TIP) ? TipText(data) : QString());
        icon_->show();
        if (xembedPoll_)
            xembedPoll_->start();
        return IsAvailable();
    case NIM_MODIFY:
        if (!shown || !same)
            return false;
        if (data.uFlags & NIF_TIP)
            SetTip(TipText(data));
        return true;
    case NIM_DELETE:
        if (!shown || !same)
            return false;
        icon_->hide();
        if (xembedPoll_)
            xembedPoll_->stop();
        return true;
    default:
        return false;
    }
}

bool QtTrayShell::Shell_NotifyIconGetRect(const NOTIFYICONDATAA& data, RECT& rect) const {
    if (!IsShown() || data.hWnd != hWnd_ || data.uID != uID_)
        return false;
    // Empty where the tray does not tell (a StatusNotifierItem host).
    const QRect place = icon_->geometry();
    if (place.isEmpty())
        return false;
    rect = {place.left(), place.top(), place.right() + 1, place.bottom() + 1};
    return true;
}

void QtTrayShell::SetCallback(std::function<void(std::uint32_t lParam)> handler) {
    handler_ = std::move(handler);
}

void QtTrayShell::SetTrayLostHandler(std::function<void()> handler) {
    lostHandler_ = std::move(handler);
}

void QtTrayShell::TrayChanged() {
    // Looked at once the bus or the X server has finished telling: a watcher that is replaced
    // leaves and comes back in one go.
    if (lostPending_)
        return;
    lostPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            lostPending_ = false;
            if (IsShown() && !IsAvailable() && lostHandler_)
                lostHandler_();
        },
        Qt::QueuedConnection);
}

std::uint32_t QtTrayShell::MouseMessage(Kind kind, QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    case QSystemTrayIcon::Trigger:
        // A host of status notifier items has no double click: its activation restores.
        return kind == Kind::StatusNotifier ? WM_LBUTTONDBLCLK : WM_LBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONUP;
    default:
        return 0;
    }
}

void QtTrayShell::Activated(QSystemTrayIcon::ActivationReason reason) {
    const std::uint32_t lParam = MouseMessage(kind_, reason);
    if (lParam != 0 && handler_)
        handler_(lParam);
    EndActivationToken();
}

void QtTrayShell::EndActivationToken() {
    static const char* const Variable = "XDG_ACTIVATION_TOKEN";
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        !qEnvironmentVariableIsSet(Variable))
        return;
    const QByteArray token = qgetenv(Variable);
    qunsetenv(Variable);
    EndStartupNotice(token.toStdString());
}

} // namespace tallomir
