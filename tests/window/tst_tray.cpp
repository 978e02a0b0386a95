// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The tray icon of the window: its record, its tip, the trip to the tray and back, its menu.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <optional>

#include "platform/TrayShell.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

/// A tray shell that records every call with a copy of the record.
class RecordingTrayShell : public ITrayShell {
  public:
    struct Call {
        std::uint32_t message;
        NOTIFYICONDATAA data;
    };
    std::vector<Call> calls;
    bool available = true;

    bool IsAvailable() const override { return available; }
    bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) override {
        calls.push_back({message, data});
        return true;
    }
    void SetCallback(std::function<void(std::uint32_t)>) override {}
    void SetTrayLostHandler(std::function<void()>) override {}
    /// The icon's place, where the tray tells it.
    std::optional<RECT> place;
    bool Shell_NotifyIconGetRect(const NOTIFYICONDATAA&, RECT& rect) const override {
        if (place)
            rect = *place;
        return place.has_value();
    }
};

QByteArray TipField(const NOTIFYICONDATAA& data) {
    return QByteArray(data.szTip, sizeof data.szTip);
}

// The whole 64-byte field as the text should leave it: the text, then zeros.
QByteArray ExpectedField(const QByteArray& text) {
    QByteArray field = text.left(63);
    field.append(64 - field.size(), '\0');
    return field;
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
    RecordingTrayShell tray;
    std::unique_ptr<WindowRig> rig;
    TfrmPrincipal* form = nullptr;

  private slots:
    void init() {
        tray = RecordingTrayShell();
        rig = std::make_unique<WindowRig>([this](Platform& p) { p.tray = &tray; });
        form = rig->form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup() { rig.reset(); }

    void createdWithTitleTip() {
        QCOMPARE(TipField(form->TrayIconData), ExpectedField("Tallomir 2.0"));
        // Until the first trip to the tray only the tip is filled in.
        QCOMPARE(form->TrayIconData.cbSize, 0u);
        QCOMPARE(tray.calls.size(), std::size_t(1));
        QCOMPARE(tray.calls[0].message, NIM_MODIFY);
    }

    void tipIsCutAndZeroed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short text after a long one") << QByteArray("Final: 1:02:03");
        QTest::newRow("63 characters kept whole") << QByteArray(63, 'a');
        QTest::newRow("64 characters cut to 63") << QByteArray(64, 'b');
        QTest::newRow("200 characters cut to 63") << QByteArray(200, 'c');
        QTest::newRow("Windows-1252 bytes kept") << QByteArray("Atenci\xF3n \xA1"
                                                               "ya!");
    }
    void tipIsCutAndZeroed() {
        QFETCH(QByteArray, text);
        form->SetTrayTip(AnsiString(64, 'X')); // a full field that must leave no trace
        tray.calls.clear();
        form->SetTrayTip(AnsiString(text.constData(), static_cast<std::size_t>(text.size())));
        QCOMPARE(TipField(form->TrayIconData), ExpectedField(text));
        QCOMPARE(form->TrayIconData.uFlags, NIF_TIP);
        QCOMPARE(tray.calls.size(), std::size_t(1));
        QCOMPARE(tray.calls[0].message, NIM_MODIFY);
        QCOMPARE(TipField(tray.calls[0].data), ExpectedField(text));
    }

    void minimizeAddsTheIconAndHides() {
        form->move(150, 120);
        const QPoint place = form->pos();
        form->SetTrayTip("Final: 12:00:00");
        tray.calls.clear();
        QCOMPARE(form->SysCommandMessage(SC_MINIMIZE), 0);
        QCOMPARE(tray.calls.size(), std::size_t(1));
        const auto& add = tray.calls[0];
        QCOMPARE(add.message, NIM_ADD);
        QCOMPARE(add.data.cbSize, 88u);
        QVERIFY(add.data.hWnd != 0);
        QCOMPARE(add.data.uID, 1u);
        QCOMPARE(add.data.uFlags, 7u);
        QCOMPARE(add.data.uCallbackMessage, 0x401u);
        QVERIFY(add.data.hIcon != 0);
        QCOMPARE(TipField(add.data), ExpectedField("Final: 12:00:00"));
        QVERIFY(form->isHidden());
        QVERIFY(!(form->windowState() & Qt::WindowMinimized));

        // Restore from the menu: the icon goes first, the window is back where it was.
        tray.calls.clear();
        form->TrayMenu();
        form->mnuPopUpRestaurar->trigger();
        QCOMPARE(tray.calls.size(), std::size_t(1));
        QCOMPARE(tray.calls[0].message, NIM_DELETE);
        QCOMPARE(tray.calls[0].data.hWnd, add.data.hWnd);
        QCOMPARE(tray.calls[0].data.uID, 1u);
        QVERIFY(form->isVisible());
        QCOMPARE(form->pos(), place);
        QCOMPARE(form->windowState() & Qt::WindowMinimized, Qt::WindowNoState);

        // A second trip names the same window.
        form->MinimizeToTray();
        QCOMPARE(tray.calls.back().data.hWnd, add.data.hWnd);
    }

    void withoutTrayMinimisesAsUsual() {
        tray.available = false;
        tray.calls.clear();
        QCOMPARE(form->SysCommandMessage(SC_MINIMIZE), -1);
        QVERIFY(tray.calls.empty());
        QVERIFY(form->isVisible());
    }

    void trayIconMessage_data() {
        QTest::addColumn<uint>("lParam");
        QTest::addColumn<bool>("restores");
        QTest::addColumn<bool>("opensMenu");
        QTest::newRow("mouse move") << 0x200u << false << false;
        QTest::newRow("left button down") << 0x201u << false << false;
        QTest::newRow("left button up (single click)") << 0x202u << false << false;
        QTest::newRow("left double click restores") << 0x203u << true << false;
        QTest::newRow("right button down") << 0x204u << false << false;
        QTest::newRow("right button up opens the menu") << 0x205u << false << true;
        QTest::newRow("middle button up") << 0x208u << false << false;
    }
    void trayIconMessage() {
        QFETCH(uint, lParam);
        QFETCH(bool, restores);
        QFETCH(bool, opensMenu);
        form->MinimizeToTray();
        tray.calls.clear();
        form->TrayIconMessage(lParam);
        QCOMPARE(form->isVisible(), restores);
        QCOMPARE(!tray.calls.empty() && tray.calls[0].message == NIM_DELETE, restores);
        QCOMPARE(form->TrayMenu()->isVisible(), opensMenu);
        if (opensMenu) {
            // Its top-left corner 2 pixels up and left of the cursor.
            QCOMPARE(form->PopupMenu->pos(), QCursor::pos() - QPoint(2, 2));
            form->PopupMenu->hide();
        }
    }

    // The menu opens at the pointer, which is over the icon; where the tray relayed the click
    // from elsewhere (GNOME Shell's, on Wayland), the pointer is anywhere: then at the icon.
    void trayMenuAtTheIcon_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("pointerOver");
        QTest::addColumn<bool>("atIcon");
        QTest::newRow("place not told: at the pointer") << false << false << false;
        QTest::newRow("pointer over the icon: at the pointer") << true << true << false;
        QTest::newRow("pointer elsewhere: at the icon") << true << false << true;
    }
    void trayMenuAtTheIcon() {
        QFETCH(bool, known);
        QFETCH(bool, pointerOver);
        QFETCH(bool, atIcon);
        const QPoint pointer = QCursor::pos();
        const QRect icon = pointerOver ? QRect(pointer - QPoint(8, 8), QSize(24, 24))
                                       : QRect(pointer + QPoint(300, 200), QSize(24, 24));
        if (known)
            tray.place = RECT{icon.left(), icon.top(), icon.right() + 1, icon.bottom() + 1};
        form->MinimizeToTray();
        form->TrayIconMessage(WM_RBUTTONUP);
        QVERIFY(form->PopupMenu->isVisible());
        const QPoint expected = (atIcon ? icon.center() : pointer) - QPoint(2, 2);
        tray.place.reset();
        const QPoint at = form->PopupMenu->pos();
        form->PopupMenu->hide();
        QCOMPARE(at, expected);
    }

    void tipFollowsTheCountdownAlsoInTheTray() {
        // No action ticked: the question is answered Yes and the expiry runs nothing.
        form->edtTiempo->setText("0:00:02");
        form->btnSTART->click();
        QVERIFY(rig->fakes.timer.enabled);
        QCOMPARE(TipField(form->TrayIconData), ExpectedField("Final: 10:00:02"));
        QCOMPARE(tray.calls.back().message, NIM_MODIFY);

        form->MinimizeToTray();
        QCOMPARE(tray.calls.back().message, NIM_ADD);
        QCOMPARE(TipField(tray.calls.back().data), ExpectedField("Final: 10:00:02"));

        rig->fakes.clock.AdvanceMs(2000);
        rig->fakes.timer.Tick();
        QVERIFY(!rig->fakes.timer.enabled);
        QCOMPARE(tray.calls.back().message, NIM_MODIFY);
        QCOMPARE(TipField(tray.calls.back().data), ExpectedField("Tallomir 2.0"));
        QVERIFY(form->isHidden()); // the expiry leaves the window in the tray

        // Back, start again: the update finds no icon, the next add carries the new end.
        form->mnuPopUpRestaurarClick();
        form->edtTiempo->setText("0:00:05");
        form->btnSTART->click();
        form->MinimizeToTray();
        QCOMPARE(tray.calls.back().message, NIM_ADD);
        QCOMPARE(TipField(tray.calls.back().data), ExpectedField("Final: 10:00:07"));
    }

    void destroyDeletesTheIcon() {
        form->MinimizeToTray();
        const std::uint32_t window = form->TrayIconData.hWnd;
        tray.calls.clear();
        rig->form.reset();
        QCOMPARE(tray.calls.size(), std::size_t(1));
        QCOMPARE(tray.calls[0].message, NIM_DELETE);
        QCOMPARE(tray.calls[0].data.hWnd, window);
        QCOMPARE(tray.calls[0].data.uID, 1u);
    }

    void worksWithoutATrayShell() {
        WindowRig bareRig; // no tray: every shell call is skipped
        TfrmPrincipal& bare = *bareRig.form;
        bare.show();
        bare.SetTrayTip("x");
        bare.MinimizeToTray();
        QVERIFY(bare.isHidden());
        bare.TrayIconMessage(0x203);
        QVERIFY(bare.isVisible());
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
