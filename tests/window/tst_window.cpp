// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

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
#include <vector>

#include "support/WindowRig.h"
#include "window/FontFit.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

// One control of the window as it opens on Liberation Sans.
struct DesignRow {
    // Both the objectName of the control and the tag of its test row: design() looks the control
    // up by the tag, so a name must match the window exactly and occur once.
    const char* name;
    // Compared with the class name in the metaobject, so a subclass with its own Q_OBJECT does not
    // pass for its base class.
    const char* className;
    // Position and size (x, y, width, height) in the form's client area; design() accepts direct
    // children of the form only, which makes these coordinates comparable.
    QRect place;
    // What Caption() returns, with the & of a mnemonic and outer blanks kept. It stays empty for
    // frames and for labels that show a pixmap.
    QString text;
    QString tip;
    /// Font, focus, state and the properties of its class, as Look() writes them.
    QString look;
};

// Every control of the design, in the order they lie on one another (bottom first).
std::vector<DesignRow> DesignRows() {
    // These shared strings are prefixes of what Look() builds. They are compared as plain text, so
    // the parts must stand in the order in which Look() appends them.
    const QString bevel = QStringLiteral("font=Liberation Sans 11px focus=none "
                                         "frame=Panel,Sunken,1 decorative");
    const QString label =
        QStringLiteral("font=Liberation Sans 11px focus=none align=left|top fill");
    const QString rightLabel =
        QStringLiteral("font=Liberation Sans 11px focus=none align=right|top fill");
    // The ink can follow directly because these labels have neither pixmap nor buddy, which Look()
    // would write between fill and ink.
    const QString statistic = label + QStringLiteral(" ink=#222266");
    const QString bullet = QStringLiteral(
        "font=Liberation Sans 11px focus=none align=left|vcenter pixmap=10x11 decorative");
    const QString box = QStringLiteral("font=Liberation Sans 11px focus=strong");
    // Ends in an open "base=" on purpose: each row using it adds the colour and then the
    // accessible name, as in "base=#efefef name=En minutos.".
    const QString offField =
        QStringLiteral("font=Liberation Sans 11px focus=strong disabled margins=0,0,0,0 base=");
    // clang-format off
    return {
        {"Bevel4", "QFrame", {0, 266, 219, 78}, {}, {}, bevel},
        {"Bevel1", "QFrame", {0, 0, 219, 43}, {}, {}, bevel},
        {"Label1", "QLabel", {9, 15, 41, 17}, "Tiempo:", {}, rightLabel + " buddy=edtTiempo"},
        {"Bevel2", "QFrame", {0, 45, 219, 122}, {}, {}, bevel},
        {"btnEscogerWav", "QToolButton", {133, 129, 25, 25}, {}, "Escoger WAV...",
         "font=Liberation Sans 11px focus=none icon=18x14 autoRaise name=Escoger el archivo WAV"},
        {"Bevel3", "QFrame", {0, 169, 219, 95}, {}, {}, bevel},
        {"Image6", "QLabel", {25, 209, 10, 11}, {}, {}, bullet},
        {"Label8", "QLabel", {38, 208, 177, 13}, "Recibir mínimo de" + QString(20, u' ') + "Bytes",
         {}, label + " buddy=edtMinimoBytes sized"},
        {"Label2", "QLabel", {38, 232, 101, 13}, "En" + QString(15, u' ') + "minutos.", {},
         label + " buddy=edtMinimoMinutos sized"},
        {"Image1", "QLabel", {25, 233, 10, 11}, {}, {}, bullet},
        {"Label3", "QLabel", {3, 299, 109, 17}, "Media de X minutos:", {},
         rightLabel + " later=Media de 1440 minutos:"},
        {"lblMediaRatioRcv", "QLabel", {117, 299, 96, 15}, "0 Bytes/s", {}, statistic},
        {"lblBytesRcv", "QLabel", {117, 321, 96, 15}, "--- Bytes", {}, statistic},
        {"Label4", "QLabel", {3, 320, 109, 17}, "Rcv. en X minutos:", {},
         rightLabel + " later=Rcv. en 1440 minutos:"},
        {"Label5", "QLabel", {3, 278, 109, 17}, "Ratio de recepción:", {}, rightLabel},
        {"lblRatioRcv", "QLabel", {117, 278, 96, 15}, "0 Bytes/s", {}, statistic},
        {"edtTiempo", "QLineEdit", {57, 12, 49, 21}, "0:00:00", {},
         "font=Liberation Sans 11px focus=strong margins=0,0,0,0 base=#ffffff name=Tiempo:"},
        {"btnSTART", "QPushButton", {116, 8, 94, 27}, " &Empezar ", {},
         "font=Liberation Sans 11px focus=strong icon=18x18 autoDefault "
         "later= &Empezar | &Detener "},
        {"chkReset", "QCheckBox", {16, 85, 177, 17}, "Reiniciar el ordenador", {}, box},
        {"chkApagar", "QCheckBox", {16, 110, 177, 17}, "Apagar el ordenador", {}, box},
        {"chkReproducirWav", "QCheckBox", {16, 135, 116, 17}, "Reproducir un WAV", {}, box},
        {"chkColgarInet", "QCheckBox", {16, 60, 177, 17}, "Colgar la conexión a Internet", {}, box},
        {"chkActuarPorInactividad", "QCheckBox", {16, 184, 177, 17},
         "También actuar por inactividad:", {}, box},
        {"edtMinimoBytes", "QLineEdit", {129, 206, 49, 18}, "100000", {},
         offField + "#efefef name=Recibir mínimo de Bytes"},
        {"edtMinimoMinutos", "QLineEdit", {57, 230, 34, 18}, "5", {},
         offField + "#efefef name=En minutos."},
    };
    // clang-format on
}

// Gives the text a control shows, whatever its class. Buttons are matched through QAbstractButton,
// which covers push buttons, tool buttons and check boxes alike.
QString Caption(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    // Plain frames end here. A null QString compares equal to an empty one, so the {} in their
    // rows matches.
    return {};
}

// HexRgb writes #rrggbb and drops the alpha, so two colours that differ only in transparency read
// the same.
QString Colour(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

// The control's font, focus, state and the properties of its class that the design sets.
QString Look(const QWidget& form, const QWidget* w) {
    // Collects one word or key=value part per property and joins them at the end. Optional parts
    // are written only when they apply, so an unexpected state shows up as an extra part and fails
    // the comparison in design().
    QStringList look;
    // pixelSize() is -1 for a font set in points, so such a font would read "-1px" and fail; the
    // design needs sizes in pixels.
    QString font = w->font().family() + QStringLiteral(" %1px").arg(w->font().pixelSize());
    // No row expects a spacing, so a control whose word spacing is not zero on this font fails its
    // row.
    if (w->font().wordSpacing() != 0)
        font += QStringLiteral(" spacing=%1").arg(w->font().wordSpacing());
    look << QStringLiteral("font=") + font;
    // A policy missing from this map would give an empty value, "focus=", which matches no row.
    static const QMap<Qt::FocusPolicy, QString> focus{{Qt::NoFocus, QStringLiteral("none")},
                                                      {Qt::TabFocus, QStringLiteral("tab")},
                                                      {Qt::ClickFocus, QStringLiteral("click")},
                                                      {Qt::StrongFocus, QStringLiteral("strong")},
                                                      {Qt::WheelFocus, QStringLiteral("wheel")}};
    look << QStringLiteral("focus=") + focus.value(w->focusPolicy());
    if (!w->isEnabled())
        look << QStringLiteral("disabled");
    // isVisibleTo() tells whether the control would show if the form did. isVisible() would be
    // false for each control as long as the form itself is not shown.
    if (!w->isVisibleTo(&form))
        look << QStringLiteral("hidden");
    // QLabel derives from QFrame, so it has to be tested before the frame branch; the other way
    // round labels would report a frame and lose their alignment, buddy and ink.
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        const Qt::Alignment a = label->alignment();
        // Left is the fallback when neither the right nor the centre flag is set, and below
        // vcenter is the fallback for the vertical part.
        const QString h = a & Qt::AlignRight     ? QStringLiteral("right")
                          : a & Qt::AlignHCenter ? QStringLiteral("hcenter")
                                                 : QStringLiteral("left");
        const QString v = a & Qt::AlignTop      ? QStringLiteral("top")
                          : a & Qt::AlignBottom ? QStringLiteral("bottom")
                                                : QStringLiteral("vcenter");
        look << QStringLiteral("align=%1|%2").arg(h, v);
        if (label->autoFillBackground())
            look << QStringLiteral("fill");
        if (!label->pixmap().isNull())
            look << QStringLiteral("pixmap=%1x%2")
                        .arg(label->pixmap().width())
                        .arg(label->pixmap().height());
        if (label->buddy())
            look << QStringLiteral("buddy=") + label->buddy()->objectName();
        // Written only where it differs from the form's own text colour. The statistics labels
        // give #222266, which is the QColor(34, 34, 102) that windowAtStart() checks.
        const QColor ink = label->palette().color(QPalette::WindowText);
        if (ink != form.palette().color(QPalette::WindowText))
            look << QStringLiteral("ink=") + Colour(ink);
        // An unset dynamic property yields an invalid QVariant, which toBool() turns into false,
        // so labels without the mark need no special case.
        if (label->property(SizedToText).toBool())
            look << QStringLiteral("sized");
    } else if (auto* frame = qobject_cast<const QFrame*>(w)) {
        // The metaobject turns the enum values into their key names, so the rows can say
        // Panel,Sunken instead of numbers.
        const QMetaEnum shape = QMetaEnum::fromType<QFrame::Shape>();
        const QMetaEnum shadow = QMetaEnum::fromType<QFrame::Shadow>();
        // The two-argument arg() fills %1 and %2 in one pass; the line width then takes %3, the
        // lowest place still open.
        look << QStringLiteral("frame=%1,%2,%3")
                    .arg(QLatin1String(shape.valueToKey(frame->frameShape())),
                         QLatin1String(shadow.valueToKey(frame->frameShadow())))
                    .arg(frame->lineWidth());
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        const QMargins m = edit->textMargins();
        look << QStringLiteral("margins=%1,%2,%3,%4")
                    .arg(m.left())
                    .arg(m.top())
                    .arg(m.right())
                    .arg(m.bottom());
        if (edit->isReadOnly())
            look << QStringLiteral("readonly");
        // The palette answers for the field's current state, so a disabled field reports its
        // disabled colour: #efefef for the two minimum fields against #ffffff for edtTiempo.
        look << QStringLiteral("base=") + Colour(edit->palette().color(QPalette::Base));
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        // iconSize() is the size the button asks for, not the size of the images the icon holds.
        if (!button->icon().isNull())
            look << QStringLiteral("icon=%1x%2")
                        .arg(button->iconSize().width())
                        .arg(button->iconSize().height());
        // No row contains this part, so a check box that starts ticked fails its row.
        if (button->isChecked())
            look << QStringLiteral("checked");
    }
    if (auto* push = qobject_cast<const QPushButton*>(w); push && push->autoDefault())
        look << QStringLiteral("autoDefault");
    if (auto* tool = qobject_cast<const QToolButton*>(w); tool && tool->autoRaise())
        look << QStringLiteral("autoRaise");
    if (!w->accessibleName().isEmpty())
        look << QStringLiteral("name=") + w->accessibleName();
    // Captions the control may take on later, joined with a bar. For btnSTART " &Empezar " and "
    // &Detener " become "later= &Empezar | &Detener ", with the blanks of the captions around the
    // bar.
    if (const QStringList later = w->property(RuntimeCaptions).toStringList(); !later.isEmpty())
        look << QStringLiteral("later=") + later.join(u'|');
    if (w->property("tallomirDecorative").toBool())
        look << QStringLiteral("decorative");
    // One string for the whole look means a failed comparison prints the complete expected and
    // actual description. For Bevel1 it is "font=Liberation Sans 11px focus=none
    // frame=Panel,Sunken,1 decorative".
    return look.join(u' ');
}

} // namespace

// Drives the real window through simulated keys, clicks and focus changes and reads the result
// from its public controls. Qt Test runs the private slots in order and feeds a slot from its
// _data twin, one call per row. Each test builds its own WindowRig, so no window state passes from
// one to the next. Tests that depend on the keyboard focus first wait for the window to become
// active, because focus is given only within the active window.
class TestWindow : public QObject {
    Q_OBJECT

  private slots:
    // The control's name becomes the row tag and is not a column; design() reads it back with
    // currentDataTag().
    void design_data() {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("look");
        for (const DesignRow& row : DesignRows())
            QTest::newRow(row.name) << QString::fromLatin1(row.className) << row.place << row.text
                                    << row.tip << row.look;
    }
    // Runs once per control with a new window each time, so one wrong control fails its own row
    // and leaves the others to be checked.
    void design() {
        QFETCH(QString, className);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QFETCH(QString, look);
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        // Every part of the design is found by its design name.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Restricting the search to direct children also proves that the control is not nested in
        // another one. The check for null must stay ahead of the comparisons, which dereference
        // the pointer.
        auto* w = form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        QCOMPARE(w->geometry(), place);
        QCOMPARE(Caption(w), text);
        QCOMPARE(w->toolTip(), tip);
        QCOMPARE(Look(form, w), look);
    }
    // The table holds every control of the window, in the order they lie on one another.
    void designHoldsEveryControl() {
        // design() cannot notice a control that has no row; this comparison does. children()
        // follows the stacking order, which raise() and lower() change too, so both the set and
        // the order of names must agree. Child widgets that are windows of their own, such as a
        // popup menu, are left out.
        WindowRig rig;
        QStringList controls;
        for (QObject* child : rig.form->children())
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
                controls << child->objectName();
        QStringList designed;
        for (const DesignRow& row : DesignRows())
            designed << QString::fromLatin1(row.name);
        QCOMPARE(controls, designed);
    }

    // Checks the state before the form is shown and before anything is clicked.
    void windowAtStart() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tallomir 2.0"));
        QCOMPARE(form.width(), 219);
        QCOMPARE(form.height(), 264);
        // Height() counts the outer window, height() the client area: 290 - 264 leaves 26 pixels
        // for the frame and title.
        QCOMPARE(form.Height(), 290);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        // Centred on the primary screen, with the frame the window is meant to have.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // 225 is the client width 219 plus 6 for the side frames, and 290 the outer height. On a
        // 1920x1080 screen this gives (847, 395), the half pixel being cut off by the integer
        // division.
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
            // A disabled minimum field takes the window's background colour instead of the white
            // of an editable field.
            QCOMPARE(field->palette().color(QPalette::Base),
                     form.palette().color(QPalette::Window));
        }
        QCOMPARE(form.lblRatioRcv->palette().color(QPalette::WindowText), QColor(34, 34, 102));
        // The statistics band lies below the collapsed client area.
        QVERIFY(form.Bevel4->y() >= form.height());
        // An outer height of 370 leaves 344 for the client area, exactly the lower edge of Bevel4
        // (266 + 78), so the statistics band becomes fully visible.
        form.SetHeight(370);
        QCOMPARE(form.height(), 344);
        QVERIFY(!form.PopupMenu); // made at the tray's first need
        // This call creates the menu, so it has to come after the check that PopupMenu is null and
        // before the menu entries are read. The three actions are the two commands and the
        // separator.
        QCOMPARE(form.TrayMenu()->actions().size(), 3);
        QCOMPARE(form.TrayMenu(), form.PopupMenu);
        QCOMPARE(form.mnuPopUpRestaurar->text(), QStringLiteral("&Restaurar"));
        QVERIFY(form.mnuPopUpSeparador->isSeparator());
        QCOMPARE(form.mnuPopUpSalir->text(), QStringLiteral("&Salir"));
        QCOMPARE(form.OpenDialog.Title, std::string("Escoja el archivo WAV a reproducir"));
        QCOMPARE(form.OpenDialog.Filter,
                 std::string("Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*"));
    }

    // The selection matters to typing: the first digit replaces the whole 0:00:00, which
    // enterStartsAndStops() relies on.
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
        // The slash is the character just before '0' in ASCII, so together with the semicolon row
        // both ends of the accepted range '0' to ':' are tested.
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
        // Without this the typed characters would mix with the initial 0:00:00.
        s.form->edtTiempo->clear();
        QTest::keyClicks(s.form->edtTiempo, typed);
        QCOMPARE(s.form->edtTiempo->text(), result);
        // The editing keys must get past the filter. For "1:30" Backspace leaves "1:3", then Home
        // and Delete leave ":3"; for "12" the field ends up empty.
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
        // Puts the cursor behind the 1 with nothing selected, so an accepted key would add to the
        // text and be seen.
        s.form->edtTiempo->end(false);
        // The character is passed as the event's text because it has no plain ASCII key that
        // keyClicks() could press.
        QTest::sendKeyEvent(QTest::KeyAction::Click, s.form->edtTiempo, Qt::Key_unknown,
                            QStringLiteral("ñ"), Qt::NoModifier);
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("1"));
        QApplication::clipboard()->setText(QStringLiteral("abc"));
        QTest::keyClick(s.form->edtTiempo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("1"));
        // If select-all and cut both got through, the field would be empty. Cut alone would prove
        // nothing, since without a selection it changes nothing anyway.
        QTest::keyClick(s.form->edtTiempo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(s.form->edtTiempo, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("1"));
    }

    void minimumKeyFilter() {
        WindowRig s;
        s.Show();
        s.form->chkActuarPorInactividad->blockSignals(true);
        // The field starts disabled, and a disabled widget receives no key input.
        s.form->edtMinimoBytes->setEnabled(true);
        s.form->edtMinimoBytes->clear();
        // An action is ticked, yet Return in this field must not start a run, unlike Return in
        // edtTiempo.
        s.form->chkApagar->setChecked(true);
        // The colon is refused here along with the letter, while the time field accepts it:
        // "12:a3" becomes "123".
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
        // A bare number counts as seconds and is rewritten when the run starts: 90 seconds become
        // 0:01:30.
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("0:01:30"));
        QVERIFY(s.form->edtTiempo->hasFocus());
        // The field is read-only now, but Enter still reaches its filter and stops the run.
        QTest::keyClicks(s.form->edtTiempo, QStringLiteral("7"));
        QCOMPARE(s.form->edtTiempo->text(), QStringLiteral("0:01:30"));
        // The focus coming back with the window (after a message box) leaves it in the field.
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(s.form->edtTiempo, &back);
        QVERIFY(s.form->edtTiempo->hasFocus());
        // Key_Enter is the keypad's key and Key_Return the main one; the run was started with one
        // and is stopped with the other, so the filter must know both.
        QTest::keyClick(s.form->edtTiempo, Qt::Key_Enter);
        QVERIFY(!s.form->Running());
    }

    void acceleratorsClickStartAndStop() {
        WindowRig s;
        s.Show();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        s.form->chkApagar->setChecked(true);
        s.form->edtTiempo->setText(QStringLiteral("30"));
        // Alt+E is the mnemonic of " &Empezar ". Qt answers a button's shortcut with an animated
        // click that takes effect a little later, hence the retrying check.
        QTest::keyClick(s.form.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(s.form->Running());
        // During a run the caption is " &Detener ", so Alt+E no longer belongs to the button. The
        // wait gives a wrongly triggered delayed click time to stop the run before the check.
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
        // The tab order while no run is on. btnEscogerWav is missing because its focus policy is
        // none, and the minimum fields because they are disabled.
        const QList<QWidget*> idle{f.edtTiempo,
                                   f.btnSTART,
                                   f.chkReset,
                                   f.chkApagar,
                                   f.chkReproducirWav,
                                   f.chkColgarInet,
                                   f.chkActuarPorInactividad};
        // Starts at 1 because the window opens with the focus already on the first entry,
        // edtTiempo.
        for (int i = 1; i < idle.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), idle[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.edtTiempo); // minimum fields disabled
        // Coming back by Tab selects the whole time again, as on the first focus.
        QCOMPARE(f.edtTiempo->selectedText(), f.edtTiempo->text());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.chkActuarPorInactividad);
        // With the minimum fields enabled they follow the option.
        f.edtMinimoBytes->setEnabled(true);
        f.edtMinimoMinutos->setEnabled(true);
        // The focus is still on chkActuarPorInactividad from the Backtab above, so this Tab tests
        // the step from the option to its first field.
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
        // Sets the starting point explicitly, whatever the key press before it did. When idle, Tab
        // from here wraps round to edtTiempo; during a run it must land on btnSTART.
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
        // One call changes four things together: read-only state, background, tab stop and cursor.
        // The grey (221, 221, 221) is #dddddd, darker than the #efefef of a disabled field, and
        // the field stays enabled so that it can still receive Enter during a run.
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
        // edtMinimoBytes starts disabled, so making it editable must leave it so; enabling is a
        // separate step.
        QVERIFY(!form.edtMinimoBytes->isEnabled());
    }

    void minimiseWithoutTrayIsOrdinary() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        // -1 means that the form did not handle the command itself. This rig has no tray shell, so
        // minimising gets the same answer as a command the form does not take over; with a tray
        // available SC_MINIMIZE returns 0.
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
        // close() returns true only if the window accepted it, so a run in progress does not hold
        // the window open.
        QVERIFY(s.form->close());
        QVERIFY(!s.fakes.timer.enabled);
        // Five seconds are well past the end of the one-second run, so a timer still alive would
        // have fired the action by now.
        s.TickAfterMs(5000);
        // Closing stops the timer but does not reset the run, so Running() alone does not tell
        // whether an expiry can still come.
        QVERIFY(s.form->Running()); // no tick came, so no stop
        QVERIFY(s.log.empty());     // and no action
    }
};

// Supplies main() with a QApplication and runs the slots. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
