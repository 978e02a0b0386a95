#include "window/TallomirApplication.h"

#include <QMessageBox>

#include "base/Ansi.h"
#include "base/Version.h"
#include "window/QtTranslations.h"

namespace tallomir {

namespace {

// How many events the thread is handling, one inside the other. Per thread: the bus threads of
// Qt hand events through notify too.
thread_local int handling = 0;

} // namespace

TallomirApplication::TallomirApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("tallomir"));
    // The desktop file's name, by which desktops tie the window to its launcher and icon.
    setDesktopFileName(QStringLiteral("io.github.tallomir.tallomir"));
    setApplicationVersion(QString::fromLatin1(ProgramVersion));
    // Qt's own texts in Spanish before the first widget exists; Qt's English where the
    // catalogue is missing.
    InstallQtTranslations(*this);
    // The window may hide in the tray: the program ends when the window is closed or the tray
    // menu says so, never because the last visible window went away.
    setQuitOnLastWindowClosed(false);
    reporter_ = [](const AnsiString& text) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ProgramTitle), ToQString(text),
                        QMessageBox::Ok, activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
}

bool TallomirApplication::notify(QObject* receiver, QEvent* event) {
    struct Depth {
        Depth() { ++handling; }
        ~Depth() { --handling; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    bool handled = false;
    Guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void TallomirApplication::Guard(const std::function<void()>& body) {
    // The program's own failures derive from std::exception and carry their message in what().
    try {
        body();
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
}

void TallomirApplication::ReportError(const AnsiString& message) {
    if (reportOpen_)
        return;
    reportOpen_ = true;
    try {
        reporter_(ErrorReportText(message));
    } catch (...) {
        reportOpen_ = false;
        throw;
    }
    reportOpen_ = false;
}

bool TallomirApplication::Nested() {
    return handling > 1;
}

void RunHandler(const std::function<void()>& handler) {
    if (auto* app = qobject_cast<TallomirApplication*>(QCoreApplication::instance()))
        app->Guard(handler);
    else
        handler();
}

void TallomirApplication::SetReporter(std::function<void(const AnsiString&)> reporter) {
    reporter_ = std::move(reporter);
}

} // namespace tallomir
