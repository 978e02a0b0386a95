// The main window: its design, the key filters, the focus rules, minimise and close.
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

class TestWindow : public QObject {
    Q_OBJECT

  private slots:
    void design_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::newRow("Bevel4") << "Bevel4" << QRect(0, 266, 219, 78) << QString();
        QTest::newRow("Bevel1") << "Bevel1" << QRect(0, 0, 219, 43) << QString();
        QTest::newRow("Label1") << "Label1" << QRect(9, 15, 41, 17) << "Tiempo:";
        QTest::newRow("Bevel2") << "Bevel2" << QRect(0, 45, 219, 122) << QString();
        QTest::newRow("btnEscogerWav") << "btnEscogerWav" << QRect(133, 129, 25, 25) << QString();
        QTest::newRow("Bevel3") << "Bevel3" << QRect(0, 169, 219, 95) << QString();
        QTest::newRow("Image6") << "Image6" << QRect(25, 209, 10, 11) << QString();
        QTest::newRow("Image1") << "Image1" << QRect(25, 233, 10, 11) << QString();
        QTest::newRow("Label3") << "Label3" << QRect(3, 299, 109, 17) << "Media de X minutos:";
        QTest::newRow("lblMediaRatioRcv")
            << "lblMediaRatioRcv" << QRect(117, 299, 96, 15) << "0 Bytes/s";
        QTest::newRow("lblBytesRcv") << "lblBytesRcv" << QRect(117, 321, 96, 15) << "--- Bytes";
        QTest::newRow("Label4") << "Label4" << QRect(3, 320, 109, 17) << "Rcv. en X minutos:";
        QTest::newRow("Label5") << "Label5" << QRect(3, 278, 109, 17) << "Ratio de recepción:";
        QTest::newRow("lblRatioRcv") << "lblRatioRcv" << QRect(117, 278, 96, 15) << "0 Bytes/s";
        QTest::newRow("edtTiempo") << "edtTiempo" << QRect(57, 12, 49, 21) << "0:00:00";
        QTest::newRow("btnSTART") << "btnSTART" << QRect(116, 8, 94, 27) << " &Empezar ";
        QTest::newRow("chkReset") << "chkReset" << QRect(16, 85, 177, 17)
                                  << "Reiniciar el ordenador";
        QTest::newRow("chkApagar")
            << "chkApagar" << QRect(16, 110, 177, 17) << "Apagar el ordenador";
        QTest::newRow("chkReproducirWav")
            << "chkReproducirWav" << QRect(16, 135, 116, 17) << "Reproducir un WAV";
        QTest::newRow("chkColgarInet")
            << "chkColgarInet" << QRect(16, 60, 177, 17) << "Colgar la conexión a Internet";
        QTest::newRow("chkActuarPorInactividad")
            << "chkActuarPorInactividad" << QRect(16, 184, 177, 17)
            << "También actuar por inactividad:";
        QTest::newRow("edtMinimoBytes") << "edtMinimoBytes" << QRect(129, 206, 49, 18) << "100000";
        QTest::newRow("edtMinimoMinutos") << "edtMinimoMinutos" << QRect(57, 230, 34, 18) << "5";
    }
    void design() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        // Every part of the design is found by its design name.
        auto* w = form.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), place);
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            shown = edit->text();
        QCOMPARE(shown, text);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            QVERIFY(!box->isChecked());
    }

    void windowAtStart() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tallomir 2.0"));
        QCOMPARE(form.width(), 219);
        QCOMPARE(form.height(), 264);
        QCOMPARE(form.Height(), 290);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        // Centred on the primary screen, with the frame the window is meant to have.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(form.pos(), QPoint((screen.width() - 225) / 2, (screen.height() - 290) / 2));
        QCOMPARE(form.Label8->text(),
                 QStringLiteral("Recibir mínimo de") + QString(20, ' ') + QStringLiteral("Bytes"));
        QCOMPARE(form.Label2->text(),
                 QStringLiteral("En") + QString(15, ' ') + QStringLiteral("minutos."));
        QCOMPARE(form.Label8->pos(), QPoint(38, 208));
        QCOMPARE(form.Label2->pos(), QPoint(38, 232));
        QVERIFY(form.WavFile.empty());
        QVERIFY(!form.btnSTART->icon().isNull());
        QCOMPARE(form.btnEscogerWav->toolTip(), QStringLiteral("Escoger WAV..."));
        QVERIFY(form.btnEscogerWav->autoRaise());
        for (QLineEdit* field : {form.edtMinimoBytes, form.edtMinimoMinutos}) {
            QVERIFY(!field->isEnabled());
            QCOMPARE(field->palette().color(QPalette::Base),
                     form.palette().color(QPalette::Window));
        }
        QCOMPARE(form.lblRatioRcv->palette().color(QPalette::WindowText), QColor(34, 34, 102));
        // The statistics band lies below the collapsed client area.
        QVERIFY(form.Bevel4->y() >= form.height());
        form.SetHeight(370);
        QCOMPARE(form.height(), 344);
        QVERIFY(!form.PopupMenu); // made at its first use, not with the window
        QCOMPARE(form.TrayMenu()->actions().size(), 3);
        QCOMPARE(form.TrayMenu(), form.PopupMenu);
        QCOMPARE(form.mnuPopUpRestaurar->text(), QStringLiteral("&Restaurar"));
        QVERIFY(form.mnuPopUpSeparador->isSeparator());
        QCOMPARE(form.mnuPopUpSalir->text(), QStringLiteral("&Salir"));
        QCOMPARE(form.OpenDialog.Title, std::string("Escoja el archivo WAV a reproducir"));
        QCOMPARE(form.OpenDialog.Filter,
                 std::string("Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*"));
    }

    void firstFocusSelectsTime() {
        WindowRig s;
        s.Show();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        QVERIFY(s.form->edtTiempo->hasFocus());
        QCOMPARE(s.form->edtTiempo->selectedText(), QStringLiteral("0:00:00"));
    }

    void timeKeyFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("digits and colon") << "1:30"
                                          << "1:30";
        QTest::newRow("letters blanks punctuation") << "1a b.-/,2"
                                                    << "12";
        QTest::newRow("semicolon is past the colon") << "1;2"
                                                     << "12";
    }
    void timeKeyFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        WindowRig s;
        s.Show();
        s.form->edtTiempo->clear();
        QTest::keyClicks(s.form->edtTiempo, typed);
        QCOMPARE(s.form->edtTiempo->text(), result);
        QTest::keyClick(s.form->edtTiempo, Qt::Key_Backspace);
        QCOMPARE(s.form->edtTiempo->text(), result.chopped(1));
        QTest::keyClick(s.form->edtTiempo, Qt::Key_Home);
        QTest::keyClick(s.form->edtTiempo, Qt::Key_Delete);
        QCOMPARE(s.form->edtTiempo->text(), result.chopped(1).mid(1));
    }

    void nonAsciiAndClipboardKeysDiscarded() {
        WindowRig s;
        s.Show();
        s.form->edtTiempo->setText(QStringLiteral("1"));
        s.form->edtTiempo->end(false);
        QTest::sendKeyEvent(QTest::KeyAction::Click, s.form->edtTiempo, Qt::Key_unknown,
                            QStringLiteral("ñ"), Qt::NoModifier);
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("1"));
        QApplication::clipboard()->setText(QStringLiteral("abc"));
        QTest::keyClick(s.form->edtTiempo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("1"));
        QTest::keyClick(s.form->edtTiempo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(s.form->edtTiempo, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("1"));
    }

    void minimumKeyFilter() {
        WindowRig s;
        s.Show();
        s.form->chkActuarPorInactividad->blockSignals(true);
        s.form->edtMinimoBytes->setEnabled(true);
        s.form->edtMinimoBytes->clear();
        s.form->chkApagar->setChecked(true);
        QTest::keyClicks(s.form->edtMinimoBytes, QStringLiteral("12:a3"));
        QTest::keyClick(s.form->edtMinimoBytes, Qt::Key_Return);
        QCOMPARE(s.form->edtMinimoBytes->text(), QStringLiteral("123"));
        QVERIFY(!s.form->Running());
    }

    void enterStartsAndStops() {
        WindowRig s;
        s.Show();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        s.form->chkColgarInet->setChecked(true);
        QTest::keyClicks(s.form->edtTiempo, QStringLiteral("90"));
        QTest::keyClick(s.form->edtTiempo, Qt::Key_Return);
        QVERIFY(s.form->Running());
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("0:01:30"));
        QVERIFY(s.form->edtTiempo->hasFocus());
        // The field is read-only now, but Enter still reaches its filter and stops the run.
        QTest::keyClicks(s.form->edtTiempo, QStringLiteral("7"));
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("0:01:30"));
        // The focus coming back with the window (after a message box) leaves it in the field.
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(s.form->edtTiempo, &back);
        QVERIFY(s.form->edtTiempo->hasFocus());
        QTest::keyClick(s.form->edtTiempo, Qt::Key_Enter);
        QVERIFY(!s.form->Running());
    }

    void acceleratorsClickStartAndStop() {
        WindowRig s;
        s.Show();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        s.form->chkApagar->setChecked(true);
        s.form->edtTiempo->setText(QStringLiteral("30"));
        QTest::keyClick(s.form.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(s.form->Running());
        QTest::keyClick(s.form.get(), Qt::Key_E, Qt::AltModifier);
        QTest::qWait(300);
        QVERIFY(s.form->Running());
        QTest::keyClick(s.form.get(), Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(!s.form->Running());
        // Enter on the focused button clicks it too.
        s.form->btnSTART->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s.form->btnSTART, Qt::Key_Return);
        QVERIFY(s.form->Running());
    }

    void tabOrder() {
        WindowRig s;
        s.Show();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        TfrmPrincipal& f = *s.form;
        const QList<QWidget*> idle{f.edtTiempo,
                                   f.btnSTART,
                                   f.chkReset,
                                   f.chkApagar,
                                   f.chkReproducirWav,
                                   f.chkColgarInet,
                                   f.chkActuarPorInactividad};
        for (int i = 1; i < idle.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), idle[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.edtTiempo); // minimum fields disabled
        QCOMPARE(f.edtTiempo->selectedText(), f.edtTiempo->text());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.chkActuarPorInactividad);
        // With the minimum fields enabled they follow the option.
        f.edtMinimoBytes->setEnabled(true);
        f.edtMinimoMinutos->setEnabled(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.edtMinimoBytes);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.edtMinimoMinutos);
    }

    void focusRulesDuringRun() {
        WindowRig s;
        s.Show();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        TfrmPrincipal& f = *s.form;
        f.chkApagar->setChecked(true);
        f.edtTiempo->setText(QStringLiteral("60"));
        f.btnSTART->setFocus();
        f.btnSTART->click();
        // A click into the read-only time field moves on to the button.
        QTest::mouseClick(f.edtTiempo, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), f.btnSTART);
        // Left and Up from the button reach the time field, which hands the focus back.
        QTest::keyClick(f.btnSTART, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.btnSTART);
        QTest::keyClick(f.btnSTART, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.btnSTART);
        // Tab skips the read-only time field.
        QTest::keyClick(f.chkActuarPorInactividad, Qt::Key_Tab);
        f.chkActuarPorInactividad->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.chkActuarPorInactividad, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.btnSTART);
        // Right and Down step through the check boxes in tab order.
        QTest::keyClick(f.btnSTART, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), f.chkReset);
        QTest::keyClick(f.chkReset, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.chkApagar);
    }

    void fieldLooks() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        QLineEdit* field = form.edtTiempo;
        form.SetFieldEditable(field, false);
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->palette().color(QPalette::Base), QColor(221, 221, 221));
        QVERIFY(!TfrmPrincipal::TabStop(field));
        QCOMPARE(field->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(field->isEnabled());
        form.SetFieldEditable(field, true);
        QVERIFY(!field->isReadOnly());
        QCOMPARE(field->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(TfrmPrincipal::TabStop(field));
        QCOMPARE(field->cursor().shape(), Qt::IBeamCursor);
        // The looks never change whether a field is enabled.
        form.SetFieldEditable(form.edtMinimoBytes, true);
        QVERIFY(!form.edtMinimoBytes->isEnabled());
    }

    void minimiseWithoutTrayIsOrdinary() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        QCOMPARE(form.SysCommandMessage(0xF060), -1);
        QCOMPARE(form.SysCommandMessage(SC_MINIMIZE), -1);
    }

    void closeDuringRunFiresNothing() {
        WindowRig s;
        s.Show();
        s.form->chkApagar->setChecked(true);
        s.Type(QStringLiteral("1"));
        s.Start();
        QVERIFY(s.fakes.timer.enabled);
        QVERIFY(s.form->close());
        QVERIFY(!s.fakes.timer.enabled);
        s.TickAfterMs(5000);
        QVERIFY(s.form->Running()); // no tick came, so no stop
        QVERIFY(s.log.empty());     // and no action
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
