// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt's own texts in Spanish (standard buttons, the edit fields' menu, the file dialog), whatever
// the user's language, while the program's own texts and the number formats stay as they are.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "base/Ansi.h"
#include "platform/linux/desktop/QtFileDialog.h"
#include "platform/linux/desktop/QtPlatform.h"
#include "program/QtTranslations.h"
#include "program/TallomirApplication.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

/// Runs `inside` on the modal dialog of type T once it is shown; then closes it if still open.
template <class T> void WhenOpen(std::function<void(T&)> inside) {
    // The calls that open these dialogs return only once the dialog is closed, so WhenOpen must be
    // called before them: the timer then fires inside the dialog's own event loop.
    auto* poll = new QTimer;
    // `inside` is captured by copy because WhenOpen returns before it runs; variables that the
    // callback itself holds by reference must still be alive when the dialog opens.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside] {
        // The cast gives null both when no modal widget is open and when it is of another type;
        // either way the next tick looks again.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before `inside` runs, so that an event loop started there cannot run it
            // twice. The timer is deleted later because this lambda belongs to its connection and
            // is still running.
            poll->stop();
            poll->deleteLater();
            inside(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    poll->start(20);
}

/// What a message box shows: caption, text and its buttons' texts, left to right.
struct BoxSeen {
    QString caption, text;
    QStringList buttons;
};

// Call it while the box is shown: the order of the buttons comes from their laid-out positions.
BoxSeen Read(QMessageBox& box) {
    BoxSeen seen{box.windowTitle(), box.text(), {}};
    auto* buttons = box.findChild<QDialogButtonBox*>();
    QList<QAbstractButton*> list = buttons ? buttons->buttons() : QList<QAbstractButton*>{};
    // The order of buttons() need not be that on screen, so they are sorted by their left edge.
    // All share the button box as parent, which makes their x values comparable.
    std::sort(list.begin(), list.end(),
              [](auto* a, auto* b) { return a->geometry().x() < b->geometry().x(); });
    for (QAbstractButton* b : list)
        seen.buttons << b->text();
    return seen;
}

QStringList ActionTexts(QMenu& menu) {
    QStringList texts;
    // Qt puts the shortcut after a tab in the action's text, so "&Copiar\tCtrl+C" gives "&Copiar".
    // Disabled actions are listed too, so the result does not depend on what the field holds.
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

class TestQtTexts : public QObject {
    Q_OBJECT
  private slots:
    void messageBoxes_data();
    void messageBoxes();
    void errorReport();
    void editFieldMenu();
    void fileDialog();
    void formatsStayOnTheSystemLocale();
    void missingCatalogueLeavesQtEnglish();
};

// The expected button texts keep the "&" of their mnemonics, as text() returns it.
void TestQtTexts::messageBoxes_data() {
    QTest::addColumn<bool>("emptyMinimum");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("empty field: Jarl! with Aceptar")
        << true << "Jarl!"
        << "¡No ha escrito nada en el campo \"Recibir un mínimo de XXX Bytes\"!"
        << QStringList{"Aceptar"};
    QTest::newRow("no action: ¡Atención! with Sí and No")
        << false << "¡Atención!"
        << "¡No ha seleccionado ninguna acción a ejecutar!\n¿Está seguro de querer iniciar la "
           "cuenta atrás?"
        << QStringList{"&Sí", "&No"};
}

// The program's message boxes, raised by the window as the user meets them.
void TestQtTexts::messageBoxes() {
    QFETCH(bool, emptyMinimum);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    // Declared before the rig, so it is destroyed after the window that uses it.
    QtMessageBox messageBox;
    WindowRig rig([&](Platform& p) { p.messageBox = &messageBox; });
    TfrmPrincipal& form = *rig.form;
    // The owner can be set only now, since the rig creates the form.
    messageBox.SetOwner(&form);
    form.show();
    if (emptyMinimum)
        form.edtMinimoBytes->clear();
    // Stays empty if no box opens, and the comparisons below then fail.
    BoxSeen seen;
    // Only reads the box; WhenOpen then rejects it, so Sí is never pressed and click() can return.
    WhenOpen<QMessageBox>([&](QMessageBox& box) { seen = Read(box); });
    form.btnSTART->click();
    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.buttons, buttons);
    QVERIFY(!form.Running()); // nothing started
}

void TestQtTexts::errorReport() {
    BoxSeen seen;
    WhenOpen<QMessageBox>([&](QMessageBox& box) { seen = Read(box); });
    // The message goes in without a full stop and is expected in the box with one.
    ErrorReport::Installed()->Report("'x' is not a valid integer value");
    QCOMPARE(seen.caption, QStringLiteral("Tallomir 2.0"));
    QCOMPARE(seen.text, QStringLiteral("'x' is not a valid integer value."));
    QCOMPARE(seen.buttons, QStringList{"Aceptar"});
}

void TestQtTexts::editFieldMenu() {
    WindowRig rig;
    TfrmPrincipal& form = *rig.form;
    for (QLineEdit* field : {form.edtTiempo, form.edtMinimoBytes, form.edtMinimoMinutos}) {
        // createStandardContextMenu leaves the menu to its caller, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QCOMPARE(ActionTexts(*menu), (QStringList{"&Deshacer", "&Rehacer", "Cor&tar", "&Copiar",
                                                  "&Pegar", "Borrar", "Seleccionar todo"}));
    }
    // The window's own texts go through no catalogue.
    QCOMPARE(form.Label1->text(), QStringLiteral("Tiempo:"));
    QCOMPARE(form.chkColgarInet->text(), QStringLiteral("Colgar la conexión a Internet"));
    QVERIFY(!form.Running());
}

void TestQtTexts::fileDialog() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    QtFileDialog chooser;
    chooser.SetOwner(&owner);
    TOpenDialog settings;
    settings.Title = "Escoja el archivo WAV a reproducir";
    settings.Filter = "Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*";
    settings.InitialDir = QFile::encodeName(tmp.path() + QLatin1Char('/')).toStdString();
    QMap<QString, QString> labels;
    QStringList buttons;
    // Starts as true so that the check after Execute also fails if the callback never ran.
    bool native = true;
    WhenOpen<QFileDialog>([&](QFileDialog& d) {
        native = !d.testOption(QFileDialog::DontUseNativeDialog);
        labels[QStringLiteral("title")] = d.windowTitle();
        // Of each "text|mask" pair in the filter only the text is expected here; the "|" in this
        // string is just the separator of the join.
        labels[QStringLiteral("filters")] = d.nameFilters().join(QLatin1Char('|'));
        // These are the object names inside Qt's own dialog. A label not found leaves no entry,
        // and value() then gives an empty string that fails its comparison.
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* label = d.findChild<QLabel*>(QLatin1String(name)))
                labels[QLatin1String(name)] = label->text();
        if (auto* box = d.findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
    });
    // WhenOpen rejects the dialog, so Execute must report that no file was chosen.
    QVERIFY(!chooser.Execute(settings));
    QVERIFY(!native);
    QCOMPARE(labels.value("title"), QStringLiteral("Escoja el archivo WAV a reproducir"));
    QCOMPARE(labels.value("filters"), QStringLiteral("Archivos de sonido (*.wav)|Todos (*.*)"));
    QCOMPARE(labels.value("lookInLabel"), QStringLiteral("Ver en:"));
    QCOMPARE(labels.value("fileNameLabel"), QStringLiteral("&Nombre de fichero:"));
    QCOMPARE(labels.value("fileTypeLabel"), QStringLiteral("Ficheros de tipo:"));
    // Sorted because the order of the buttons is not under test; "&" comes before letters, so
    // "&Abrir" is first.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Abrir", "Cancelar"}));
}

void TestQtTexts::formatsStayOnTheSystemLocale() {
    // QLocale() is the program's default locale, which would differ here if installing the Spanish
    // texts had also replaced it.
    QCOMPARE(QLocale().name(), QLocale::system().name());
}

void TestQtTexts::missingCatalogueLeavesQtEnglish() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // The directory is empty, so no catalogue can be loaded from it and the call must return
    // false.
    QVERIFY(!InstallQtTranslations(*qApp, empty.path()));
    // The catalogue found at start stays in use.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("Aceptar"));
}

int main(int argc, char** argv) {
    // Created before the tests run, because widgets need an application object, and it outlives
    // them all. The result of qExec becomes the exit code, zero when no test failed.
    TallomirApplication app(argc, argv);
    TestQtTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qttexts.moc"
