// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's captions whole: as designed where Liberation Sans is installed, at a smaller size
// of whatever font stands in where it is not. Run twice: on the machine's fonts, and with
// TALLOMIR_TEST_FONTS=dejavu on a fontconfig setup of the test's own that has DejaVu only.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include "support/WindowRig.h"
#include "window/FontFit.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

bool DejaVuOnly() {
    return qEnvironmentVariable("TALLOMIR_TEST_FONTS") == QLatin1String("dejavu");
}

QString Shown(QString text) {
    return text.remove(QLatin1Char('&'));
}

/// Counts the changes of the application's font.
struct FontChanges : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
            ++count;
        return false;
    }
};

} // namespace

class TestFontFit : public QObject {
    Q_OBJECT

  private slots:
    void fontSetup() {
        const QStringList families = QFontDatabase::families();
        WindowRig rig;
        const QFont font = rig.form->font();
        if (DejaVuOnly()) {
            QVERIFY2(!families.contains(QStringLiteral("Liberation Sans")),
                     "the test's fontconfig setup has DejaVu only");
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
            QVERIFY2(font.pixelSize() < 11, "a smaller size than the designed 11 px");
            QVERIFY2(font.pixelSize() >= 9, "still readable");
        } else {
            QVERIFY2(families.contains(QStringLiteral("Liberation Sans")),
                     "fonts-liberation is installed (scripts/install-deps.sh)");
            // The design as it stands: no other size, and the sized labels where they were.
            QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
            QCOMPARE(font.pixelSize(), 11);
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
            QCOMPARE(rig.form->Label8->geometry(), QRect(38, 208, 177, 13));
            QCOMPARE(rig.form->Label2->geometry(), QRect(38, 232, 101, 13));
        }
    }

    // The window's font is the window's own: the application's is never set, so that the
    // desktop's font and its later changes reach the dialogs, menus and tooltips, and the
    // platform theme's fonts for those stay.
    void applicationFontLeftToTheDesktop() {
        const QFont desktop = QApplication::font();
        const QFont box = QApplication::font("QMessageBox");
        const QFont tip = QApplication::font("QTipLabel");
        FontChanges changes;
        qApp->installEventFilter(&changes);
        {
            WindowRig rig;
            rig.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
            QCOMPARE(changes.count, 0);
            QCOMPARE(QApplication::font(), desktop);
            QCOMPARE(QApplication::font().resolveMask(), desktop.resolveMask());
            QCOMPARE(QApplication::font("QMessageBox"), box);
            QCOMPARE(QApplication::font("QTipLabel"), tip);
            QVERIFY(rig.form->testAttribute(Qt::WA_SetFont));
        }
        qApp->removeEventFilter(&changes);
    }

    // The captions the controls take while the program runs are as whole as those it opens
    // with: the Stop face, and the statistics' captions at the longest window the monitor shows.
    void captionsWhole_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("idle: Empezar") << false << QString();
        QTest::newRow("counting down: Detener") << true << QString();
        QTest::newRow("inactivity over a day's minutes: Media de 1440 minutos")
            << true << QStringLiteral("1440");
    }
    void captionsWhole() {
        QFETCH(bool, running);
        QFETCH(QString, minutes);
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        // The designed font keeps the design, where «Media de 1440 minutos:» is wider than its
        // box: the long caption changes neither the font nor the place of the captions.
        const bool designed = !minutes.isEmpty() && HasDesignedMetrics(form.font());
        const QFont font = form.font();
        const QRect mean = form.Label3->geometry();
        const QRect received = form.Label4->geometry();
        if (!minutes.isEmpty()) {
            rig.SetCounter(0);
            form.edtMinimoMinutos->setText(minutes);
            form.chkActuarPorInactividad->click();
            QVERIFY(form.chkActuarPorInactividad->isChecked());
            QCOMPARE(form.Label3->text(), QStringLiteral("Media de %1 minutos:").arg(minutes));
            QCOMPARE(form.Label4->text(), QStringLiteral("Rcv. en %1 minutos:").arg(minutes));
        }
        if (designed) {
            QCOMPARE(form.font(), font);
            QCOMPARE(form.Label3->geometry(), mean);
            QCOMPARE(form.Label4->geometry(), received);
            return;
        }
        if (running) {
            rig.Type(QStringLiteral("1:00"));
            rig.Start();
            QVERIFY(form.Running());
        }
        // The window as it opens out, with the statistics below.
        const QRect window(0, 0, TfrmPrincipal::ClientWidth,
                           TfrmPrincipal::ExpandedHeight - TfrmPrincipal::FrameHeight);
        // TALLOMIR_TEST_SHOTS names a folder for a picture of the opened-out window.
        if (const QString shots = qEnvironmentVariable("TALLOMIR_TEST_SHOTS"); !shots.isEmpty()) {
            form.SetHeight(TfrmPrincipal::ExpandedHeight);
            form.grab().save(
                QStringLiteral("%1/fontfit-%2-%3.png")
                    .arg(shots, DejaVuOnly() ? QStringLiteral("dejavu") : QStringLiteral("system"),
                         (running ? QStringLiteral("running") : QStringLiteral("idle")) +
                             (minutes.isEmpty() ? QString() : u'-' + minutes)));
        }

        for (QLabel* label : form.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->text().isEmpty())
                continue;
            const QString name = label->objectName();
            const int width = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(width <= label->contentsRect().width(), qPrintable(name));
            QVERIFY2(window.contains(label->geometry()), qPrintable(name + " inside the window"));
        }

        const int indicator = form.style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                              form.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        for (QCheckBox* box : form.findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
            const int width = box->fontMetrics().horizontalAdvance(Shown(box->text()));
            QVERIFY2(width <= box->contentsRect().width() - indicator,
                     qPrintable(box->objectName()));
        }

        QPushButton& button = *form.btnSTART;
        QCOMPARE(Shown(button.text()),
                 running ? QStringLiteral(" Detener ") : QStringLiteral(" Empezar "));
        QStyleOptionButton option;
        option.initFrom(&button);
        option.features = QStyleOptionButton::AutoDefaultButton;
        const QRect face =
            form.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
        QVERIFY(window.contains(button.geometry()));
        QVERIFY2(button.fontMetrics().horizontalAdvance(Shown(button.text())) <=
                     face.width() - button.iconSize().width() - 4,
                 "the button's text beside its glyph");

        // The two labels around their fields: the words on either side of the field show.
        const struct {
            QLabel* label;
            QLineEdit* field;
            QString head;
            QString tail;
        } around[] = {
            {form.Label8, form.edtMinimoBytes, QStringLiteral("Recibir mínimo de"),
             QStringLiteral("Bytes")},
            {form.Label2, form.edtMinimoMinutos, QStringLiteral("En"), QStringLiteral("minutos.")},
        };
        for (const auto& [label, field, head, tail] : around) {
            const QString text = label->text();
            const QFontMetrics metrics = label->fontMetrics();
            QVERIFY(text.startsWith(head) && text.endsWith(tail));
            const int x = label->x();
            const int tailStart = x + metrics.horizontalAdvance(text.chopped(tail.size()));
            QVERIFY2(x + metrics.horizontalAdvance(head) <= field->x(), qPrintable(head));
            QVERIFY2(tailStart >= field->geometry().right() + 1, qPrintable(tail));
            QVERIFY2(tailStart + metrics.horizontalAdvance(tail) <= window.width(),
                     qPrintable(tail));
        }
    }

    // A caption that a control takes only later is measured as the one it shows: in a box just
    // wide enough for the one it shows, a wider later caption makes the fit pick a smaller size.
    void laterCaptionsMeasured_data() {
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("later");
        QTest::newRow("a label's longer count") << false << QStringLiteral("Media de X minutos:")
                                                << QStringLiteral("Media de 1440 minutos:");
        QTest::newRow("a button's other face")
            << true << QStringLiteral(" &Detener ") << QStringLiteral(" &Empezar ");
    }
    void laterCaptionsMeasured() {
        QFETCH(bool, button);
        QFETCH(QString, shown);
        QFETCH(QString, later);
        QWidget window;
        window.resize(TfrmPrincipal::ClientWidth, 100);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        window.setFont(font);
        QVERIFY2(!HasDesignedMetrics(font), "DejaVu Sans is installed");
        QWidget* control = nullptr;
        QLabel* label = nullptr;
        if (button) {
            control = new QPushButton(shown, &window);
        } else {
            label = new QLabel(shown, &window);
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            control = label;
        }
        int width = 1;
        do
            control->setGeometry(3, 8, ++width, 27);
        while (width < window.width() && !CaptionsFit(window, font));
        QVERIFY(CaptionsFit(window, font));

        control->setProperty(RuntimeCaptions, QStringList{later});
        QVERIFY(!CaptionsFit(window, font));
        FitFontToCaptions(window);
        QVERIFY(window.font().pixelSize() < 11);
        QVERIFY(CaptionsFit(window, window.font()));
        if (label)
            QVERIFY(QFontMetrics(window.font()).horizontalAdvance(later) <= label->width());
    }
};

int main(int argc, char** argv) {
    // Fontconfig reads its setup once, when Qt first asks for a font.
    QTemporaryDir fonts;
    if (DejaVuOnly()) {
        QFile conf(fonts.filePath(QStringLiteral("fonts.conf")));
        if (!fonts.isValid() || !conf.open(QIODevice::WriteOnly))
            return 1;
        conf.write(QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>%1</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
)")
                       .arg(fonts.filePath(QStringLiteral("cache")))
                       .toUtf8());
        conf.close();
        qputenv("FONTCONFIG_FILE", QFile::encodeName(conf.fileName()));
    }
    QApplication app(argc, argv);
    TestFontFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fontfit.moc"
