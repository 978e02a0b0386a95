// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor of start-up memory: a bare Qt window, built with the program's flags. The start-up
// memory benchmark (startup_memory.py) runs it beside the program: empty, and with one line of
// text (`bench_bare_window text`), which brings in the fonts as any window with words does. The
// line of text has a tooltip, and a click in the window asks a question in a message box, so
// that a user's first minute can be given to it as to the program. The floor of wakeups
// (wakeups.py): `bench_bare_window clock`, a label whose text changes once a second.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

class Window : public QWidget {
  protected:
    void mousePressEvent(QMouseEvent* /*event*/) override {
        QMessageBox::question(this, QStringLiteral("¡Atención!"),
                              QStringLiteral("No se ha marcado ninguna acción. ¿Empezar?"));
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(219, 264);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        (new QLabel(QStringLiteral("Tiempo:"), &window))->setToolTip(QStringLiteral("Final"));
    if (argc > 1 && std::strcmp(argv[1], "clock") == 0) {
        auto* label = new QLabel(&window);
        label->resize(200, 20);
        auto* second = new QTimer(&window);
        QObject::connect(second, &QTimer::timeout, label, [label] {
            label->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss")));
        });
        second->start(1000);
    }
    window.show();
    return QApplication::exec();
}
