// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/TfrmPrincipal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <type_traits>
#include <variant>

#include "base/Ansi.h"
#include "monitor/RcvWindow.h"
#include "monitor/StatsRegistry.h"
#include "platform/TrayShell.h"
#include "window/Artwork.h"
#include "window/ErrorReport.h"
#include "window/FontFit.h"
#include "window/MessageQueue.h"

namespace tallomir {

using namespace Qt::StringLiterals;

namespace {

const QColor StatsColour(34, 34, 102); // 0x00662222 in blue-green-red order: a dark blue
const QColor ReadOnlyColour(221, 221, 221);

// What a control of the design is: its class, and the look that comes with it.
enum class Kind {
    Bevel,       // QFrame: a lowered panel, one pixel wide
    Label,       // QLabel: its text at the top of a box of fixed size, on the window's colour
    SizedLabel,  // QLabel: as Label, in a box of its text's size (SizedToText)
    Picture,     // QLabel: its picture, at the picture's size
    SpeedButton, // QToolButton
    Button,      // QPushButton
    Check,       // QCheckBox
    Edit,        // QLineEdit: its text without margins
};

// Where the window keeps a control.
using ControlSlot =
    std::variant<QFrame**, QLabel**, QToolButton**, QPushButton**, QCheckBox**, QLineEdit**>;

// One control of the design. A sized label or a picture takes its size from its text or picture.
struct DesignControl {
    ControlSlot slot;
    const char* name;
    Kind kind;
    QString caption = {};
    QRect place;
    /// A label's side of its box.
    Qt::Alignment align = Qt::AlignLeft;
    /// A label's own colour of its text, where it has one.
    QColor ink = {};
    /// A picture's picture; read for a picture alone.
    Artwork picture = {};
};

QLabel* MakeLabel(QWidget* parent, const DesignControl& control) {
    auto* label = new QLabel(control.caption, parent);
    label->setGeometry(control.place);
    label->setAlignment(control.align | Qt::AlignTop);
    label->setAutoFillBackground(true);
    if (control.ink.isValid())
        TfrmPrincipal::SetColour(label, QPalette::WindowText, control.ink);
    if (control.kind == Kind::SizedLabel) {
        label->adjustSize();
        label->setProperty(SizedToText, true);
    }
    return label;
}

QWidget* MakeWidget(QWidget* parent, const DesignControl& control) {
    const QRect& place = control.place;
    switch (control.kind) {
    case Kind::Bevel: {
        auto* bevel = new QFrame(parent);
        bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bevel->setLineWidth(1);
        bevel->setGeometry(place);
        return bevel;
    }
    case Kind::Label:
    case Kind::SizedLabel:
        return MakeLabel(parent, control);
    case Kind::Picture: {
        auto* image = new QLabel(parent);
        const QPixmap picture = ArtworkPixmap(control.picture);
        image->setPixmap(picture);
        image->setGeometry(place.x(), place.y(), picture.width(), picture.height());
        return image;
    }
    case Kind::SpeedButton: {
        auto* button = new QToolButton(parent);
        button->setGeometry(place);
        return button;
    }
    case Kind::Button: {
        auto* button = new QPushButton(control.caption, parent);
        button->setGeometry(place);
        return button;
    }
    case Kind::Check: {
        auto* box = new QCheckBox(control.caption, parent);
        box->setGeometry(place);
        return box;
    }
    case Kind::Edit: {
        auto* edit = new QLineEdit(control.caption, parent);
        edit->setGeometry(place);
        edit->setTextMargins(0, 0, 0, 0);
        return edit;
    }
    }
    return nullptr;
}

// Makes the control, names it and keeps it where the window keeps it.
void MakeControl(QWidget* parent, const DesignControl& control) {
    QWidget* made = MakeWidget(parent, control);
    made->setObjectName(QLatin1String(control.name));
    std::visit(
        [made](auto** member) {
            using Class = std::remove_pointer_t<std::remove_reference_t<decltype(*member)>>;
            *member = qobject_cast<Class*>(made);
            Q_ASSERT(*member);
        },
        control.slot);
}

// Pictures and bevels that only decorate: a screen reader passes over them as blank space.
constexpr const char* Decorative = "tallomirDecorative";

QAccessibleInterface* DecorativeAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(Decorative).toBool())
        return new QAccessibleWidget(widget, QAccessible::Whitespace);
    return nullptr;
}

void MarkDecorative(QWidget* widget) {
    static const bool installed = [] {
        QAccessible::installFactory(DecorativeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(Decorative, true);
}

// The label before an edit field names it for a screen reader; its blanks (the gap that the
// field covers) are not part of the name. The labels carry no "&": no accelerator comes of it.
void TieToLabel(QLabel* label, QLineEdit* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text().simplified());
}

} // namespace

void TfrmPrincipal::SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::All, role, colour);
    widget->setPalette(p);
}

TfrmPrincipal::TfrmPrincipal(const Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      Timer(platform.timer), platform_(platform),
      messages_(std::make_unique<MessageQueue>(platform.messageBox)) {
    platform_.messageBox = messages_.get();
    messages_->SetLoopLevel([] { return QThread::currentThread()->loopLevel(); });
    CreateDesign();
    FormCreate();
    // Without the font of the design, a smaller size keeps every caption whole.
    FitFontToCaptions(*this);
    ListenForRefusals(true);
}

TfrmPrincipal::~TfrmPrincipal() {
    FormDestroy();
}

TfrmPrincipal::Underway TfrmPrincipal::Busy() const {
    if (const ErrorReport* report = ErrorReport::Installed(); report && report->Showing())
        return Underway::ErrorReport;
    if (messages_->Open() > 0)
        return Underway::MessageBox;
    return doing_;
}

TfrmPrincipal::Doing::Doing(TfrmPrincipal& form, Underway what)
    : form_(form), before_(form.doing_) {
    if (before_ == Underway::Nothing)
        form_.doing_ = what;
}

TfrmPrincipal::Doing::~Doing() {
    form_.doing_ = before_;
}

void TfrmPrincipal::CreateDesign() {
    setObjectName(u"frmPrincipal"_s);
    setWindowTitle(QString::fromLatin1(Title));
    setWindowIcon(QIcon(ArtworkPixmap(Artwork::MainIcon)));
    QFont font(u"Liberation Sans"_s);
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setFixedSize(ClientWidth, 344);

    ImageList[0] = ArtworkPixmap(Artwork::Start);
    ImageList[1] = ArtworkPixmap(Artwork::Stop);
    ImageListTray[0] = ArtworkPixmap(Artwork::Tray);

    const QString blanks20(20, u' ');
    const QString blanks15(15, u' ');
    // The controls, bottom first: where the window keeps each, its design name, kind, caption
    // and place (x, y, width, height); for a label, the side of its text and its colour.
    // clang-format off
    const DesignControl controls[] = {
        {&Bevel4, "Bevel4", Kind::Bevel, {}, {0, 266, 219, 78}},
        {&Bevel1, "Bevel1", Kind::Bevel, {}, {0, 0, 219, 43}},
        {&Label1, "Label1", Kind::Label, u"Tiempo:"_s, {9, 15, 41, 17}, Qt::AlignRight},
        {&Bevel2, "Bevel2", Kind::Bevel, {}, {0, 45, 219, 122}},
        {&btnEscogerWav, "btnEscogerWav", Kind::SpeedButton, {}, {133, 129, 25, 25}},
        {&Bevel3, "Bevel3", Kind::Bevel, {}, {0, 169, 219, 95}},
        {.slot = &Image6, .name = "Image6", .kind = Kind::Picture, .place = {25, 209, 0, 0},
         .picture = Artwork::Bullet},
        {&Label8, "Label8", Kind::SizedLabel, u"Recibir mínimo de"_s + blanks20 + u"Bytes"_s,
         {38, 208, 0, 0}},
        {&Label2, "Label2", Kind::SizedLabel, u"En"_s + blanks15 + u"minutos."_s, {38, 232, 0, 0}},
        {.slot = &Image1, .name = "Image1", .kind = Kind::Picture, .place = {25, 233, 0, 0},
         .picture = Artwork::Bullet},
        {&Label3, "Label3", Kind::Label, u"Media de X minutos:"_s, {3, 299, 109, 17},
         Qt::AlignRight},
        {&lblMediaRatioRcv, "lblMediaRatioRcv", Kind::Label, u"0 Bytes/s"_s, {117, 299, 96, 15},
         Qt::AlignLeft, StatsColour},
        {&lblBytesRcv, "lblBytesRcv", Kind::Label, u"--- Bytes"_s, {117, 321, 96, 15},
         Qt::AlignLeft, StatsColour},
        {&Label4, "Label4", Kind::Label, u"Rcv. en X minutos:"_s, {3, 320, 109, 17},
         Qt::AlignRight},
        {&Label5, "Label5", Kind::Label, u"Ratio de recepción:"_s, {3, 278, 109, 17},
         Qt::AlignRight},
        {&lblRatioRcv, "lblRatioRcv", Kind::Label, u"0 Bytes/s"_s, {117, 278, 96, 15},
         Qt::AlignLeft, StatsColour},
        {&edtTiempo, "edtTiempo", Kind::Edit, u"0:00:00"_s, {57, 12, 49, 21}},
        {&btnSTART, "btnSTART", Kind::Button, u"&Empezar"_s, {116, 8, 94, 27}},
        {&chkReset, "chkReset", Kind::Check, u"Reiniciar el ordenador"_s, {16, 85, 177, 17}},
        {&chkApagar, "chkApagar", Kind::Check, u"Apagar el ordenador"_s, {16, 110, 177, 17}},
        {&chkReproducirWav, "chkReproducirWav", Kind::Check, u"Reproducir un WAV"_s,
         {16, 135, 116, 17}},
        {&chkColgarInet, "chkColgarInet", Kind::Check, u"Colgar la conexión a Internet"_s,
         {16, 60, 177, 17}},
        {&chkActuarPorInactividad, "chkActuarPorInactividad", Kind::Check,
         u"También actuar por inactividad:"_s, {16, 184, 177, 17}},
        {&edtMinimoBytes, "edtMinimoBytes", Kind::Edit, u"100000"_s, {129, 206, 49, 18}},
        {&edtMinimoMinutos, "edtMinimoMinutos", Kind::Edit, u"5"_s, {57, 230, 34, 18}},
    };
    // clang-format on
    // The window's font is its own: the application's stays the desktop's, so that dialogs,
    // menus and tooltips follow the desktop and its later changes.
    for (const DesignControl& control : controls)
        MakeControl(this, control);
    CompleteDesign();
}

void TfrmPrincipal::CompleteDesign() {
    btnEscogerWav->setAutoRaise(true);
    btnEscogerWav->setFocusPolicy(Qt::NoFocus);
    const QPixmap folder = ArtworkPixmap(Artwork::Folder);
    btnEscogerWav->setIcon(GlyphIcon(folder));
    btnEscogerWav->setIconSize(QSize(folder.width() / 2, folder.height()));
    btnEscogerWav->setToolTip(u"Escoger WAV..."_s);
    btnEscogerWav->setAccessibleName(u"Escoger el archivo WAV"_s);
    btnSTART->setIconSize(QSize(18, 18));
    btnSTART->setAutoDefault(true); // Enter clicks the focused button, as Space does
    // The widest captions that these take while the program runs: the fit measures them too.
    btnSTART->setProperty(RuntimeCaptions, QStringList{u" &Empezar "_s, u" &Detener "_s});
    Label3->setProperty(RuntimeCaptions, QStringList{u"Media de 1440 minutos:"_s});
    Label4->setProperty(RuntimeCaptions, QStringList{u"Rcv. en 1440 minutos:"_s});
    ShowMinimumFields(false);

    TieToLabel(Label1, edtTiempo);
    TieToLabel(Label8, edtMinimoBytes);
    TieToLabel(Label2, edtMinimoMinutos);
    for (QWidget* decoration :
         std::initializer_list<QWidget*>{Bevel4, Bevel1, Bevel2, Bevel3, Image6, Image1})
        MarkDecorative(decoration);

    // Fields, buttons and check boxes lie above the labels, bevels and pictures.
    const auto focusOrder = FocusOrder();
    for (std::size_t i = 0; i < focusOrder.size(); ++i) {
        focusOrder[i]->raise();
        focusOrder[i]->installEventFilter(this);
        if (i > 0)
            setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }
    btnSTART->setFocusPolicy(Qt::StrongFocus);
    for (QCheckBox* box :
         {chkReset, chkApagar, chkReproducirWav, chkColgarInet, chkActuarPorInactividad})
        box->setFocusPolicy(Qt::StrongFocus);

    ConnectRunControl();

    OpenDialog.Title = "Escoja el archivo WAV a reproducir";
    OpenDialog.Filter = "Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*";

    ConnectHandler(btnSTART, &QPushButton::clicked, this, [this] { btnSTARTClick(); });
    ConnectHandler(btnEscogerWav, &QToolButton::clicked, this, [this] { btnEscogerWavClick(); });
    ConnectHandler(chkActuarPorInactividad, &QCheckBox::toggled, this,
                   [this] { chkActuarPorInactividadClick(chkActuarPorInactividad); });
}

std::array<QWidget*, 9> TfrmPrincipal::FocusOrder() const {
    return {edtTiempo,
            btnSTART,
            chkReset,
            chkApagar,
            chkReproducirWav,
            chkColgarInet,
            chkActuarPorInactividad,
            edtMinimoBytes,
            edtMinimoMinutos};
}

QIcon TfrmPrincipal::GlyphIcon(const QPixmap& glyph) {
    QIcon icon;
    if (glyph.isNull())
        return icon;
    const int w = glyph.width() / 2;
    icon.addPixmap(glyph.copy(0, 0, w, glyph.height()), QIcon::Normal);
    icon.addPixmap(glyph.copy(w, 0, w, glyph.height()), QIcon::Disabled);
    return icon;
}

int TfrmPrincipal::Height() const {
    return height() + FrameHeight;
}

void TfrmPrincipal::SetHeight(int outerHeight) {
    setFixedHeight(outerHeight - FrameHeight);
}

void TfrmPrincipal::FormCreate() {
    SetHeight(CollapsedHeight);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = (screen.width() - (ClientWidth + FrameWidth)) / 2;
    const int top = (screen.height() - Height()) / 2;
    move(left, top);
    RcvWindow = std::make_unique<TRcvWindow>();
    StatsRegistry = std::make_unique<TStatsRegistry>(platform_.registry, platform_.links);
    ShowButtonState(0);
    WavFile.clear();
    SetTrayTip(Title);
}

void TfrmPrincipal::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    ListenForRefusals(false);
    DisconnectRunControl();
    Timer->SetEnabled(false);
    KeepAwake(false);
    CloseWarning();
    RcvWindow.reset();
    StatsRegistry.reset();
    if (platform_.tray)
        platform_.tray->Shell_NotifyIconA(NIM_DELETE, TrayIconData);
}

void TfrmPrincipal::SetFieldEditable(QLineEdit* field, bool editable) {
    field->setReadOnly(!editable);
    SetColour(field, QPalette::Base, editable ? QColor(Qt::white) : ReadOnlyColour);
    field->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    if (editable)
        field->setCursor(Qt::IBeamCursor);
    else
        field->setCursor(Qt::ArrowCursor);
}

bool TfrmPrincipal::TabStop(const QLineEdit* field) {
    return (field->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

void TfrmPrincipal::edtTiempoKeyPress(QObject*, char& key) {
    const bool allowed = key == 8 || key == 13 || (key >= '0' && key <= ':');
    if (!allowed)
        key = 0;
    if (key == 13)
        btnSTART->click();
}

void TfrmPrincipal::edtMinimoBytesKeyPress(QObject*, char& key) {
    if (key != 8 && !(key >= '0' && key <= '9'))
        key = 0;
}

void TfrmPrincipal::edtTiempoEnter(QObject*) {
    if (!TabStop(edtTiempo))
        btnSTART->setFocus(Qt::OtherFocusReason);
}

int TfrmPrincipal::SysCommandMessage(unsigned command) {
    if (command == SC_MINIMIZE && platform_.tray && platform_.tray->IsAvailable()) {
        MinimizeToTray();
        return 0;
    }
    // Without a system tray the window minimises as usual, so it can always be reached.
    return -1;
}

bool TfrmPrincipal::FilterKey(QLineEdit* field, QKeyEvent* event) {
    const int k = event->key();
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Delete)
        return false;
    if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    // The character the key types, as the field's key filter sees it.
    char key;
    if (k == Qt::Key_Return || k == Qt::Key_Enter)
        key = 13;
    else if (k == Qt::Key_Backspace)
        key = 8;
    else if (k == Qt::Key_Escape)
        key = 27;
    else if ((event->modifiers() & Qt::ControlModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
        key = static_cast<char>(k - Qt::Key_A + 1);
    else if (event->text().isEmpty())
        return false; // a key that types nothing: arrows, Home, End, function keys
    else
        key = AnsiChar(event->text().at(0));
    const bool typesNothing = key == 0;
    if (field == edtTiempo)
        edtTiempoKeyPress(field, key);
    else
        edtMinimoBytesKeyPress(field, key);
    // A discarded character never reaches the field; Enter changes nothing in it.
    return typesNothing || key == 0 || key == 13;
}

bool TfrmPrincipal::MoveFocusByArrow(QWidget* from, int key) {
    const auto order = FocusOrder();
    const int step = (key == Qt::Key_Right || key == Qt::Key_Down) ? 1 : -1;
    int at = 0;
    while (at < static_cast<int>(order.size()) && order[static_cast<std::size_t>(at)] != from)
        ++at;
    const int n = static_cast<int>(order.size());
    for (int i = 1; i < n; ++i) {
        QWidget* next = order[static_cast<std::size_t>(((at + step * i) % n + n) % n)];
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (watched == edtTiempo || watched == edtMinimoBytes || watched == edtMinimoMinutos)
            return FilterKey(static_cast<QLineEdit*>(watched), keyEvent);
        const int k = keyEvent->key();
        if ((k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) &&
            keyEvent->modifiers() == Qt::NoModifier)
            return MoveFocusByArrow(static_cast<QWidget*>(watched), k);
    } else if (event->type() == QEvent::FocusIn && watched == edtTiempo) {
        // The field is entered when the focus moves to it inside the window; the focus coming
        // back with the window (after a message box, or from another program) enters nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edtTiempoEnter(edtTiempo);
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPrincipal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The desktop's minimise is the system command; the trip to the tray undoes the minimised
    // state itself.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        SysCommandMessage(SC_MINIMIZE);
}

void TfrmPrincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TimeLeftShown();
    if (!shownOnce_) {
        // The first focus goes to the time field with its text selected.
        shownOnce_ = true;
        edtTiempo->setFocus(Qt::TabFocusReason);
        edtTiempo->selectAll();
    }
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    // Closing the window ends the program at once, also during a countdown: nothing fires.
    Timer->SetEnabled(false);
    event->accept();
    QCoreApplication::quit();
}

} // namespace tallomir
