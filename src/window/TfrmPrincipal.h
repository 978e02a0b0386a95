// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "base/DateTime.h"
#include "base/Version.h"
#include "countdown/CountdownEnds.h"
#include "platform/FileDialog.h"
#include "platform/Notices.h"
#include "platform/Platform.h"
#include "platform/Sound.h"
#include "platform/TrayIconData.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace tallomir {

class MessageQueue;
class TRcvWindow;
struct TickNeeds;
class TStatsRegistry;

constexpr unsigned SC_MINIMIZE = 0xF020;

/// The program's one window: the countdown, the expiry actions, the inactivity option and its
/// statistics. Each subsystem defines its handlers in a file of its own folder, named below.
///
/// A countdown's way through the code:
/// - Start: btnSTARTClick (countdown/CountdownForm.cpp) checks the fields, asks whether a ticked
///   shut-down or restart would be granted (ConfirmPowerActions), parses the time text
///   (countdown/CountdownText), sets EndTime, the tip and the Stop face, resets the receive
///   window (ResetWindow) and switches the 200 ms Timer on.
/// - Tick: TimerTimer shows the time left; with the inactivity option on, SampleTick
///   (monitor/MonitorForm.cpp) counts the 200 ms ticks that passed and, every tenth, reads the
///   counter through TStatsRegistry, appends it to TRcvWindow, shows the statistics and says
///   whether too little arrived. The process wakes only for a tick that has something to do
///   (ScheduleNextTick, countdown/NextTick): the end, the warning, a sample, and the field's
///   new text each second while the window is shown. A wall clock that was set comes in
///   through ClockChanged.
/// - Stop: at "0:00:00" (or the verdict), TimerTimer holds the window's messages
///   (window/MessageQueue), clicks the button, whose stop half switches the Timer off and makes
///   the fields editable again, then calls RunExpiryActions (actions/ActionsForm.cpp): hang-up,
///   WAV, shut-down, restart, through the platform services. Only then do held messages show;
///   refusals that the services report later come in through ReportRefusal.
/// - Unattended (countdown/UnattendedForm.cpp): Start holds the machine awake (KeepAwake) until
///   the stop; a tick a minute before a shut-down or restart warns (WarnBeforePowerOff), the
///   stop closes the warning; RunExpiryActions writes a line to the system's record per action
///   and ReportRefusal one per refusal (Record).
/// - Tray: minimising comes in through SysCommandMessage and goes to MinimizeToTray; the icon's
///   mouse messages come in through TrayIconMessage (window/TrayForm.cpp), called by the tray
///   shell's callback that main.cpp sets; a tray that goes away restores the window.
class TfrmPrincipal : public QWidget {
    Q_OBJECT
  public:
    /// The title of the window, the application and the tray tip.
    static constexpr const char* Title = ProgramTitle;
    static constexpr int ClientWidth = 219;
    /// Outer heights of the collapsed and expanded window, and the frame they include.
    static constexpr int CollapsedHeight = 290;
    static constexpr int ExpandedHeight = 370;
    static constexpr int FrameHeight = 26;
    static constexpr int FrameWidth = 6;

    explicit TfrmPrincipal(const Platform& platform, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // The design, in creation order.
    QFrame* Bevel4;
    QFrame* Bevel1;
    QLabel* Label1;
    QFrame* Bevel2;
    QToolButton* btnEscogerWav;
    QFrame* Bevel3;
    QLabel* Image6;
    QLabel* Label8;
    QLabel* Label2;
    QLabel* Image1;
    QLabel* Label3;
    QLabel* lblMediaRatioRcv;
    QLabel* lblBytesRcv;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* lblRatioRcv;
    QLineEdit* edtTiempo;
    QPushButton* btnSTART;
    QCheckBox* chkReset;
    QCheckBox* chkApagar;
    QCheckBox* chkReproducirWav;
    QCheckBox* chkColgarInet;
    QCheckBox* chkActuarPorInactividad;
    QLineEdit* edtMinimoBytes;
    QLineEdit* edtMinimoMinutos;
    /// Start (0) and Stop (1) glyphs, 36 x 18: normal and disabled face side by side.
    std::array<QPixmap, 2> ImageList;
    ITimer* Timer;
    TOpenDialog OpenDialog;
    /// The tray's menu and its items: none until TrayMenu() makes them.
    QMenu* PopupMenu = nullptr;
    QAction* mnuPopUpRestaurar = nullptr;
    QAction* mnuPopUpSeparador = nullptr;
    QAction* mnuPopUpSalir = nullptr;
    /// The tray picture, 16 x 16.
    std::array<QPixmap, 1> ImageListTray;

    /// The outer height of the window (client height plus the frame).
    int Height() const;
    void SetHeight(int outerHeight);

    // Window: window/TfrmPrincipal.cpp.
    void FormCreate();
    void FormDestroy();
    void SetFieldEditable(QLineEdit* field, bool editable);
    void edtTiempoKeyPress(QObject* sender, char& key);
    void edtMinimoBytesKeyPress(QObject* sender, char& key);
    void edtTiempoEnter(QObject* sender);
    /// A system command to the window; returns 0 when handled here, -1 for the default handling.
    int SysCommandMessage(unsigned command);
    /// The normal (left half) and disabled (right half) faces of a two-face glyph.
    static QIcon GlyphIcon(const QPixmap& glyph);
    /// Sets one colour role of a control's palette.
    static void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);
    /// Whether the field takes the focus by Tab.
    static bool TabStop(const QLineEdit* field);

    // Countdown run control: countdown/CountdownForm.cpp.
    void ShowButtonState(int state);
    /// Whether a countdown runs (the button shows its Stop face).
    bool Running() const;
    void btnSTARTClick();
    void TimerTimer();
    /// Ends the running countdown: stops it as the button does, then requests the ticked
    /// actions, holding back the messages that the stop raises until all were requested.
    void Expire();
    /// Shows on the taskbar how much of the running countdown has passed at now.
    void ShowProgress(TDateTime now);
    /// The wall clock was set, or the machine woke from a suspend (the timer's notice), or a
    /// tick found the end's time of day changed (the time zone changed): takes EndTime anew (its
    /// time of day in the tip and hint follows the zone's rules now in force) and ticks at once,
    /// so that an end that has passed comes now and the next wake is reckoned on the new clock.
    /// Whatever derives EndTime from the wall clock's face recomputes it here, first.
    void ClockChanged();
    /// Asks the timer for the next tick that has something to do, seen from now.
    void ScheduleNextTick(TDateTime now);
    /// Connects the timer's ticks and clock notices, and the boxes whose change a running
    /// countdown takes in at once; DisconnectRunControl lets the timer's go.
    void ConnectRunControl();
    void DisconnectRunControl();
    /// The window comes on screen during a countdown: the field shows the time left at once, and
    /// its text changes each second from now.
    void TimeLeftShown();

    // Ends beyond the typed time, and the sleep in the place of the shut-down:
    // countdown/EndsForm.cpp. The run control reaches them through Ends alone.
    /// The end instant of a start at now with the typed duration (or at the time of day asked
    /// for); from here on a program to wait for is watched, and its end ends the countdown
    /// through Expire, from the event loop.
    TDateTime BeginEnds(TDateTime now, TDateTime duration);
    /// Sets EndTime again whenever the wall clock or the time zone may have changed: a
    /// countdown to a time of day still ends when the local clock reads that time (a change of
    /// summer time or of zone moves its true wait); any other keeps its true length. Called on
    /// every tick.
    void RecomputeEndTime();
    /// "Final: " with the end's local time of day, and what is in effect (", suspender",
    /// ", cuando acabe ffmpeg"): the tray's tip and the time field's hint.
    AnsiString FinalText() const;
    /// Shows what is in effect: the caption of "Apagar el ordenador" names the sleep that stands
    /// in its place; before a start the time field's hint says what the start will take.
    void ShowEnds();
    /// Forgets them, once their countdown ended or was stopped; the box ticked for a sleep is
    /// cleared with it.
    void ClearEnds();

    // Unattended countdown: countdown/UnattendedForm.cpp.
    /// Holds off the machine's idle suspend (true), or lets it go.
    void KeepAwake(bool on);
    /// On a tick: warns once when a shut-down or restart is a minute away.
    void WarnBeforePowerOff(TDateTime now);
    /// Closes the warning, if one was given.
    void CloseWarning();
    /// What the warning needs of the next wakes.
    void WarningNeeds(TickNeeds& needs) const;
    /// Writes one line of what the end did to the system's record; a fault as a warning.
    void Record(const AnsiString& what, JournalPriority priority = JournalPriority::Notice);

    // Tray icon: window/TrayForm.cpp.
    void SetTrayTip(const AnsiString& text);
    void MinimizeToTray();
    void TrayIconMessage(std::uint32_t lParam);
    /// The tray's menu, made at its first need (the tray icon's first showing): most runs never
    /// show it.
    QMenu* TrayMenu();
    void mnuPopUpRestaurarClick();
    void mnuPopUpSalirClick();

    // Inactivity monitor: monitor/MonitorForm.cpp.
    bool SampleTick();
    void ResetWindow();
    void chkActuarPorInactividadClick(QObject* sender);
    /// The two minimum fields' look: enabled on white, or disabled on the window's colour.
    void ShowMinimumFields(bool on);
    /// The option's tooltip names the links that the latest read counted.
    void ShowCountedLinks();

    // Expiry actions: actions/ActionsForm.cpp.
    void RunExpiryActions();
    void HangUpDialUp();
    void PlayChosenWav();
    /// What the sound's helper found at the WAV's name, and its end.
    void SoundHeard(const PathString& path, SoundEvent event);
    void ShutDownComputer();
    /// Asks the system to suspend the machine, or to hibernate it.
    void SuspendComputer(bool hibernate);
    void RestartComputer();
    void btnEscogerWavClick();
    /// At a start with shut-down or restart ticked: asks the system whether it would grant
    /// them, and when it would not, whether to start anyway. True to go on.
    bool ConfirmPowerActions();
    /// Reports a request that the system refused, or that could not be sent or got no answer,
    /// once every box before it has been closed.
    void ReportRefusal(const AnsiString& text);
    /// One request of the end was answered (power: a shut-down or restart; else a hang-up or a
    /// sound that ended): once the last awaited has been, the machine may go idle again.
    void ExpiryRequestEnded(bool power);
    /// Lets go of the end's hold once nothing is requested or awaited any more.
    void SettleExpiryHold();

    /// The start and end of the current or last countdown, in UTC.
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    PathString WavFile;
    /// What the command line or the session bus added: the sleep that stands for the
    /// shut-down, the program whose end ends the countdown, the time of day of its end.
    CountdownEnds Ends;

    // Program-wide state, created in FormCreate and released in FormDestroy.
    NOTIFYICONDATAA TrayIconData{};
    std::unique_ptr<TStatsRegistry> StatsRegistry;
    std::unique_ptr<TRcvWindow> RcvWindow;
    std::int32_t SampleTicks = 0;

    const Platform& platform() const { return platform_; }
    MessageQueue& Messages() { return *messages_; }

    /// What the window is in the middle of: a call from outside is carried out only once it is
    /// over. Starting: Empezar's checks and questions; Ending: the end of a countdown while it
    /// requests its actions; MessageBox: one of its boxes is open; ErrorReport: the report of a
    /// failure is open; ChoosingWav: the file dialog is open.
    enum class Underway { Nothing, Starting, Ending, MessageBox, ErrorReport, ChoosingWav };
    Underway Busy() const;

    /// Names what the window does for as long as it lives (the outer action stays named).
    class Doing {
      public:
        Doing(TfrmPrincipal& form, Underway what);
        ~Doing();
        Doing(const Doing&) = delete;
        Doing& operator=(const Doing&) = delete;

      private:
        TfrmPrincipal& form_;
        Underway before_;
    };

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    /// The window and its controls, as the table of the design gives them.
    void CreateDesign();
    /// What the table does not give: the glyphs, tips and names of the buttons, the looks of the
    /// minimum fields, the labels tied to their fields, the stacking and tab order, the timer's
    /// handler, the file dialog, the tray menu and the handlers of the controls.
    void CompleteDesign();
    /// Lets the dial-up, power and sound services report their answers to this window, or stop
    /// them.
    void ListenForRefusals(bool listen);
    bool FilterKey(QLineEdit* field, QKeyEvent* event);
    bool MoveFocusByArrow(QWidget* from, int key);
    /// The 200 ms ticks of the run passed since those counted, as SampleTick counts them: no
    /// more than up to the next sample. The count starts afresh from now when the clock went back.
    std::int32_t TicksPassed(TDateTime now);
    /// With the inactivity option on: SampleTick for each 200 ms tick passed; its verdict.
    bool SampleTicksPassed(TDateTime now);
    /// The focusable controls in tab order.
    std::array<QWidget*, 9> FocusOrder() const;
    /// Where the tray menu opens: at the pointer, or at the icon when the pointer is elsewhere.
    QPoint TrayMenuPoint() const;

    Platform platform_;
    /// Every message box of the window goes through it (platform_.messageBox points here).
    std::unique_ptr<MessageQueue> messages_;
    bool destroyed_ = false;
    /// The action of the window under way (Doing), besides its boxes.
    Underway doing_ = Underway::Nothing;
    bool shownOnce_ = false;
    /// Whether the running countdown has given its warning, and with which texts.
    bool warned_ = false;
    WarningTexts warnedTexts_;
    /// The end of a countdown holds the machine awake until its actions were requested: whether
    /// the stop under way is that end, whether it still requests them, whether the hold waits
    /// for their answers, and how many it waits for. A shut-down or restart ticked is waited
    /// for alone; else the hang-up and the sound.
    /// The end's time of day as the tip and the hint show it.
    AnsiString endTextShown_;
    /// The milliseconds of the countdown passed when the taskbar was last given its part;
    /// negative: not yet.
    std::int64_t progressShownMs_ = -1;
    /// The moment up to which the run's 200 ms ticks have been counted for SampleTicks.
    TDateTime ticksCountedTo_ = 0;
    bool expiring_ = false;
    bool requesting_ = false;
    bool expiryHold_ = false;
    bool awaitPower_ = false;
    int awaited_ = 0;
    /// A time typed by hand takes the place of a time of day not yet started.
    QMetaObject::Connection endsEdited_;
};

} // namespace tallomir
