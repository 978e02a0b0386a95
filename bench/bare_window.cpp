// The floor of start-up memory: a bare Qt window, built with the program's flags. The start-up
// memory benchmark (startup_memory.py) runs it beside the program.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(219, 264);
    window.show();
    return QApplication::exec();
}
