// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/QtPlatform.h"

#include <QLocale>
#include <QMessageBox>
#include <ctime>

#include "base/Ansi.h"

namespace tallomir {

// CLOCK_REALTIME counts from the Unix epoch in UTC, so the result needs ToLocal before it is shown
// as local time. Nanoseconds are cut, not rounded, to whole milliseconds.
TDateTime QtClock::Now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return DateTimeFromUnixMs(static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

TDateTime QtClock::ToLocal(TDateTime utc) const {
    // Whole seconds go through the time zone's rules; the milliseconds stay as they are.
    const std::int64_t ms = UnixMsFromDateTime(utc);
    std::int64_t secs = ms / 1000;
    std::int64_t rest = ms % 1000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives secs 0 and
    // rest -1, which becomes second -1 plus 999 ms. The milliseconds thus stay within 0 to 999.
    if (rest < 0) {
        rest += 1000;
        --secs;
    }
    // tzset reads TZ and the zone files again: a zone changed while the program runs is seen.
    tzset();
    const time_t t = static_cast<time_t>(secs);
    tm local{};
    if (!localtime_r(&t, &local))
        return utc;
    return DateTimeFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec, static_cast<int>(rest));
}

int QtMessageBox::MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    QString shown = ToQString(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(owner_);
    box.setWindowTitle(ToQString(caption));
    box.setText(shown);
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    if (flags & MB_ICONERROR)
        box.setIcon(QMessageBox::Critical);
    else if (flags & MB_ICONINFORMATION)
        box.setIcon(QMessageBox::Information);
    // The low four bits select the buttons; the icon flags lie above them and must be masked off
    // before comparing.
    const bool question = (flags & 0x0F) == MB_YESNO;
    if (question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Taken before exec, so a number read from NextBox beforehand is the one Answer needs for this
    // box.
    const unsigned number = next_++;
    open_.emplace(number, &box);
    // Declared after the box and so destroyed before it: the entry leaves open_ on every way out.
    struct Closed {
        std::map<unsigned, QPointer<QMessageBox>>& open;
        unsigned number;
        ~Closed() { open.erase(number); }
    } closed{open_, number};
    const int result = box.exec();
    if (!question)
        return IDOK;
    return result == QMessageBox::Yes ? IDYES : IDNO;
}

// Runs while exec spins its event loop, and ends it with the given button as result. An unknown or
// already closed number is ignored.
void QtMessageBox::Answer(unsigned box, int answer) {
    const auto it = open_.find(box);
    if (it == open_.end() || !it->second)
        return;
    it->second->done(answer == IDYES  ? static_cast<int>(QMessageBox::Yes)
                     : answer == IDNO ? static_cast<int>(QMessageBox::No)
                                      : static_cast<int>(QMessageBox::Ok));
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
    // "HH:mm" gives ':' and "H.mm" gives '.', while "H 'h' mm" has only skipped characters and
    // ends at the fallback.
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
