/*
 * Puts the clock, message box, timer and locale interfaces on top of Qt. Text on its way to Qt
 * goes through ToQString, and separators read from the locale come back through AnsiChar as a
 * single char. The classes share no state; each asks Qt afresh when called.
 */
#include "platform/linux/QtPlatform.h"

#include <QDateTime>
#include <QLocale>
#include <QMessageBox>

#include "base/Ansi.h"

namespace tallomir {

TDateTime QtClock::Now() const {
    // One reading serves both date and time, so a call at midnight cannot pair the old day with
    // the new hour.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return DateTimeFromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                             t.msec());
}

int QtMessageBox::MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    QString shown = ToQString(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(owner_);
    box.setWindowTitle(ToQString(caption));
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    if (flags & MB_ICONERROR)
        box.setIcon(QMessageBox::Critical);
    else if (flags & MB_ICONINFORMATION)
        box.setIcon(QMessageBox::Information);
    // The low four bits of flags hold the button set, apart from the icon bits above them.
    if ((flags & 0x0F) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Anything but Yes, including closing the box, counts as IDNO.
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

QtTimer::QtTimer(int intervalMs) {
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_)
            handler_();
    });
}

void QtTimer::SetEnabled(bool enabled) {
    // Starting a running QTimer would restart its interval, so repeated enabling must not reach
    // start().
    if (enabled == timer_.isActive())
        return;
    if (!enabled) {
        timer_.stop();
        return;
    }
    timer_.start();
    if (!timer_.isActive())
        throw EOutOfResources("Not enough timers available");
}

namespace {

char FirstOr(const QString& text, char fallback) {
    if (text.isEmpty())
        return fallback;
    const char c = AnsiChar(text.at(0));
    return c ? c : fallback;
}

} // namespace

char QtLocale::TimeSeparator() const {
    // The first character of the short time format that is neither a field letter nor a blank.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // For "HH:mm" both H are skipped and ':' is returned; for "H.mm" it is '.'.
    for (const QChar ch : format) {
        if (ch.isLetter() || ch.isSpace() || ch == QLatin1Char('\''))
            continue;
        const char c = AnsiChar(ch);
        return c ? c : ':';
    }
    return ':';
}

char QtLocale::ThousandSeparator() const {
    return FirstOr(QLocale::system().groupSeparator(), ',');
}

char QtLocale::DecimalSeparator() const {
    return FirstOr(QLocale::system().decimalPoint(), '.');
}

} // namespace tallomir
