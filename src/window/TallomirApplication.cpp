#include "window/TallomirApplication.h"

#include <QMessageBox>

#include "platform/Ansi.h"
#include "window/QtTranslations.h"

namespace tallomir {

TallomirApplication::TallomirApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("tallomir"));
    setApplicationVersion(QStringLiteral("2.0.0"));
    // Qt's own texts in Spanish before the first widget exists; Qt's English where the
    // catalogue is missing.
    InstallQtTranslations(*this);
    // The window may hide in the tray: the program ends when the window is closed or the tray
    // menu says so, never because the last visible window went away.
    setQuitOnLastWindowClosed(false);
    reporter_ = [](const AnsiString& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tallomir 2.0"), ToQString(text),
                        QMessageBox::Ok, activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
}

bool TallomirApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
    return false;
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

void RunHandler(const std::function<void()>& handler) {
    auto* app = qobject_cast<TallomirApplication*>(QCoreApplication::instance());
    if (!app) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const Exception& e) {
        app->ReportError(e.Message());
    } catch (const std::exception& e) {
        app->ReportError(e.what());
    }
}

void TallomirApplication::SetReporter(std::function<void(const AnsiString&)> reporter) {
    reporter_ = std::move(reporter);
}

} // namespace tallomir
