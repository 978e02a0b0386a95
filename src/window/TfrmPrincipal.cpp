#include "window/TfrmPrincipal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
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
#include <QToolButton>
#include <utility>

#include "base/Ansi.h"
#include "monitor/RcvWindow.h"
#include "monitor/StatsRegistry.h"
#include "platform/TrayShell.h"
#include "window/Artwork.h"
#include "window/FontFit.h"
#include "window/MessageQueue.h"
#include "window/TallomirApplication.h"

namespace tallomir {

namespace {

const QColor StatsColour(34, 34, 102); // 0x00662222 in blue-green-red order: a dark blue
const QColor ReadOnlyColour(221, 221, 221);

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h,
                  Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(align | Qt::AlignTop);
    label->setAutoFillBackground(true);
    return label;
}

QLabel* MakeSizedLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = MakeLabel(parent, text, x, y, 0, 0);
    label->move(x, y);
    label->adjustSize();
    label->setProperty(SizedToText, true);
    return label;
}

QFrame* MakeBevel(QWidget* parent, int x, int y, int w, int h) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(1);
    bevel->setGeometry(x, y, w, h);
    return bevel;
}

QLabel* MakeImage(QWidget* parent, const QPixmap& picture, int x, int y) {
    auto* image = new QLabel(parent);
    image->setPixmap(picture);
    image->setGeometry(x, y, picture.width(), picture.height());
    return image;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(x, y, w, h);
    return box;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(x, y, w, h);
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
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
    CreateDesign();
    FormCreate();
    // Without the font of the design, a smaller size keeps every caption whole.
    FitFontToCaptions(*this);
    ListenForRefusals(true);
}

TfrmPrincipal::~TfrmPrincipal() {
    FormDestroy();
}

void TfrmPrincipal::CreateDesign() {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QString::fromLatin1(Title));
    setWindowIcon(QIcon(ArtworkPixmap(Artwork::MainIcon)));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setFixedSize(ClientWidth, 344);

    ImageList[0] = ArtworkPixmap(Artwork::Start);
    ImageList[1] = ArtworkPixmap(Artwork::Stop);
    ImageListTray[0] = ArtworkPixmap(Artwork::Tray);
    const QPixmap bullet = ArtworkPixmap(Artwork::Bullet);

    Bevel4 = MakeBevel(this, 0, 266, 219, 78);
    Bevel1 = MakeBevel(this, 0, 0, 219, 43);
    Label1 = MakeLabel(this, QStringLiteral("Tiempo:"), 9, 15, 41, 17, Qt::AlignRight);
    Bevel2 = MakeBevel(this, 0, 45, 219, 122);

    btnEscogerWav = new QToolButton(this);
    btnEscogerWav->setGeometry(133, 129, 25, 25);
    btnEscogerWav->setAutoRaise(true);
    btnEscogerWav->setFocusPolicy(Qt::NoFocus);
    const QPixmap folder = ArtworkPixmap(Artwork::Folder);
    btnEscogerWav->setIcon(GlyphIcon(folder));
    btnEscogerWav->setIconSize(QSize(folder.width() / 2, folder.height()));
    btnEscogerWav->setToolTip(QStringLiteral("Escoger WAV..."));
    btnEscogerWav->setAccessibleName(QStringLiteral("Escoger el archivo WAV"));

    Bevel3 = MakeBevel(this, 0, 169, 219, 95);
    Image6 = MakeImage(this, bullet, 25, 209);
    Label8 = MakeSizedLabel(
        this, QStringLiteral("Recibir mínimo de") + QString(20, u' ') + QStringLiteral("Bytes"), 38,
        208);
    Label2 = MakeSizedLabel(
        this, QStringLiteral("En") + QString(15, u' ') + QStringLiteral("minutos."), 38, 232);
    Image1 = MakeImage(this, bullet, 25, 233);
    Label3 =
        MakeLabel(this, QStringLiteral("Media de X minutos:"), 3, 299, 109, 17, Qt::AlignRight);
    lblMediaRatioRcv = MakeLabel(this, QStringLiteral("0 Bytes/s"), 117, 299, 96, 15);
    lblBytesRcv = MakeLabel(this, QStringLiteral("--- Bytes"), 117, 321, 96, 15);
    Label4 = MakeLabel(this, QStringLiteral("Rcv. en X minutos:"), 3, 320, 109, 17, Qt::AlignRight);
    Label5 =
        MakeLabel(this, QStringLiteral("Ratio de recepción:"), 3, 278, 109, 17, Qt::AlignRight);
    lblRatioRcv = MakeLabel(this, QStringLiteral("0 Bytes/s"), 117, 278, 96, 15);
    for (QLabel* stat : {lblMediaRatioRcv, lblBytesRcv, lblRatioRcv})
        SetColour(stat, QPalette::WindowText, StatsColour);

    edtTiempo = MakeEdit(this, QStringLiteral("0:00:00"), 57, 12, 49, 21);
    btnSTART = new QPushButton(QStringLiteral("&Empezar"), this);
    btnSTART->setGeometry(116, 8, 94, 27);
    btnSTART->setIconSize(QSize(18, 18));
    btnSTART->setAutoDefault(true); // Enter clicks the focused button, as Space does
    chkReset = MakeCheck(this, QStringLiteral("Reiniciar el ordenador"), 16, 85, 177, 17);
    chkApagar = MakeCheck(this, QStringLiteral("Apagar el ordenador"), 16, 110, 177, 17);
    chkReproducirWav = MakeCheck(this, QStringLiteral("Reproducir un WAV"), 16, 135, 116, 17);
    chkColgarInet =
        MakeCheck(this, QStringLiteral("Colgar la conexión a Internet"), 16, 60, 177, 17);
    chkActuarPorInactividad =
        MakeCheck(this, QStringLiteral("También actuar por inactividad:"), 16, 184, 177, 17);
    edtMinimoBytes = MakeEdit(this, QStringLiteral("100000"), 129, 206, 49, 18);
    edtMinimoMinutos = MakeEdit(this, QStringLiteral("5"), 57, 230, 34, 18);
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

    Timer->SetOnTimer([this] { RunHandler([this] { TimerTimer(); }); });

    OpenDialog.Title = "Escoja el archivo WAV a reproducir";
    OpenDialog.Filter = "Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*";

    // Every part of the design carries its design name, for debuggers and tests.
    const std::pair<QObject*, const char*> names[] = {
        {Bevel4, "Bevel4"},
        {Bevel1, "Bevel1"},
        {Label1, "Label1"},
        {Bevel2, "Bevel2"},
        {btnEscogerWav, "btnEscogerWav"},
        {Bevel3, "Bevel3"},
        {Image6, "Image6"},
        {Label8, "Label8"},
        {Label2, "Label2"},
        {Image1, "Image1"},
        {Label3, "Label3"},
        {lblMediaRatioRcv, "lblMediaRatioRcv"},
        {lblBytesRcv, "lblBytesRcv"},
        {Label4, "Label4"},
        {Label5, "Label5"},
        {lblRatioRcv, "lblRatioRcv"},
        {edtTiempo, "edtTiempo"},
        {btnSTART, "btnSTART"},
        {chkReset, "chkReset"},
        {chkApagar, "chkApagar"},
        {chkReproducirWav, "chkReproducirWav"},
        {chkColgarInet, "chkColgarInet"},
        {chkActuarPorInactividad, "chkActuarPorInactividad"},
        {edtMinimoBytes, "edtMinimoBytes"},
        {edtMinimoMinutos, "edtMinimoMinutos"},
    };
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("frmPrincipal"));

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
    StatsRegistry = std::make_unique<TStatsRegistry>(platform_.registry);
    ShowButtonState(0);
    WavFile.clear();
    SetTrayTip(Title);
}

void TfrmPrincipal::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    ListenForRefusals(false);
    Timer->SetOnTimer(nullptr);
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
