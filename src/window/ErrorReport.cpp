// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

#include "base/Ansi.h"
#include "base/Version.h"

namespace tallomir {

namespace {

ErrorReport* installed = nullptr;

} // namespace

ErrorReport::ErrorReport() {
    reporter_ = [](const AnsiString& text) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ProgramTitle), ToQString(text),
                        QMessageBox::Ok, QApplication::activeWindow());
        // Qt would otherwise guess the format, and a message with tags in it could be drawn as
        // rich text.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
    installed = this;
}

ErrorReport::~ErrorReport() {
    // A report made later takes the slot over, so destroying the earlier one must leave the later
    // one installed.
    if (installed == this)
        installed = nullptr;
}

ErrorReport* ErrorReport::Installed() {
    return installed;
}

// Anything thrown that is not a std::exception passes through to the caller.
void ErrorReport::Guard(const std::function<void()>& body) {
    // The program's own failures derive from std::exception and carry their message in what().
    try {
        body();
    } catch (const std::exception& e) {
        Report(e.what());
    }
}

void ErrorReport::Report(const AnsiString& message) {
    // The default box runs its own event loop, so a handler can fail while it is open; that second
    // message is dropped, not queued.
    if (open_)
        return;
    open_ = true;
    try {
        reporter_(ErrorReportText(message));
    } catch (...) {
        // Left set after a throw, the flag would silence every later report.
        open_ = false;
        throw;
    }
    open_ = false;
}

void ErrorReport::SetReporter(std::function<void(const AnsiString&)> reporter) {
    reporter_ = std::move(reporter);
}

void RunHandler(const std::function<void()>& handler) {
    if (auto* report = ErrorReport::Installed())
        report->Guard(handler);
    else
        handler();
}

} // namespace tallomir
