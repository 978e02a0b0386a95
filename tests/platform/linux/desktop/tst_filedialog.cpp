// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The open dialog on a real QFileDialog, driven from inside its modal loop.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "base/Ansi.h"
#include "platform/linux/desktop/QtFileDialog.h"

using namespace tallomir;

namespace {

/// Runs `inside` on the file dialog once it is shown modally.
void WhenOpen(std::function<void(QFileDialog&)> inside) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            // A failed check returns early: the dialog must not stay open then.
            const auto close = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            inside(*dialog);
        }
    });
    poll->start(20);
}

/// The user types a name into the file-name box.
void TypeName(QFileDialog& dialog, const QString& name) {
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(box);
    box->setText(name);
}

} // namespace

class TestFileDialog : public QObject {
    Q_OBJECT
  private slots:
    void nameFilters_data();
    void nameFilters();
    void opensChoosesAndKeepsTheFilter();
};

void TestFileDialog::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the window's filter")
        << "Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*"
        << QStringList{"Archivos de sonido (*.wav)", "Todos (*.*)"};
    QTest::newRow("patterns not shown in the description")
        << "Sonidos|*.wav;*.WAV" << QStringList{"Sonidos (*.wav *.WAV)"};
    QTest::newRow("description without its pattern") << "Sonidos" << QStringList{};
}

void TestFileDialog::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(QtFileDialog::NameFilters(ToAnsi(filter)), expected);
}

void TestFileDialog::opensChoosesAndKeepsTheFilter() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    for (const char* name : {"campana.wav", "notas.txt"}) {
        QFile file(tmp.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString folder = tmp.path() + QLatin1Char('/');
    QWidget owner;
    QtFileDialog chooser;
    chooser.SetOwner(&owner);
    TOpenDialog settings;
    settings.Title = "Escoja el archivo WAV a reproducir";
    settings.Filter = "Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*";
    settings.InitialDir = QFile::encodeName(folder).toStdString();

    // First opening: the settings as given; choose a file by its name.
    QFileDialog* first = nullptr;
    WhenOpen([&](QFileDialog& d) {
        first = &d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Escoja el archivo WAV a reproducir"));
        QCOMPARE(d.nameFilters(), (QStringList{"Archivos de sonido (*.wav)", "Todos (*.*)"}));
        QCOMPARE(d.selectedNameFilter(), QStringLiteral("Archivos de sonido (*.wav)"));
        QCOMPARE(d.fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(d.acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(d.isSizeGripEnabled());
        QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(d.directory().absolutePath(), tmp.path());
        QCOMPARE(d.parentWidget(), &owner);
        TypeName(d, QStringLiteral("campana.wav"));
        static_cast<QDialog&>(d).accept(); // the OK button
    });
    QVERIFY(chooser.Execute(settings));
    QCOMPARE(QFile::decodeName(settings.FileName.c_str()),
             tmp.filePath(QStringLiteral("campana.wav")));
    QCOMPARE(settings.FilterIndex, 1);

    // Second opening: the same dialog, the current file preselected; another type and file.
    WhenOpen([&](QFileDialog& d) {
        QCOMPARE(&d, first);
        QCOMPARE(d.selectedFiles(), QStringList{tmp.filePath(QStringLiteral("campana.wav"))});
        d.selectNameFilter(QStringLiteral("Todos (*.*)"));
        TypeName(d, QStringLiteral("notas.txt"));
        static_cast<QDialog&>(d).accept(); // the OK button
    });
    QVERIFY(chooser.Execute(settings));
    QCOMPARE(QFile::decodeName(settings.FileName.c_str()),
             tmp.filePath(QStringLiteral("notas.txt")));
    QCOMPARE(settings.FilterIndex, 2);

    // Third opening: the type chosen last is preselected; cancel changes nothing.
    WhenOpen([&](QFileDialog& d) {
        QCOMPARE(d.selectedNameFilter(), QStringLiteral("Todos (*.*)"));
        d.selectFile(tmp.filePath(QStringLiteral("campana.wav")));
        d.reject();
    });
    QVERIFY(!chooser.Execute(settings));
    QCOMPARE(QFile::decodeName(settings.FileName.c_str()),
             tmp.filePath(QStringLiteral("notas.txt")));
    QCOMPARE(settings.FilterIndex, 2);
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
