// The floor of start-up memory: a bare Qt window, built with the program's flags. The start-up
// memory benchmark (startup_memory.py) runs it beside the program: empty, and with one line of
// text (`bench_bare_window text`), which brings in the fonts as any window with words does.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(219, 264);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        new QLabel(QStringLiteral("Tiempo:"), &window);
    window.show();
    return QApplication::exec();
}
