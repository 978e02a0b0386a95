// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/FontFit.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>
#include <optional>

namespace tallomir {

namespace {

// The gap that Qt's styles leave between a push button's icon and its text.
constexpr int IconSpacing = 4;
constexpr int SmallestPixelSize = 6;

// The text as drawn: "&E" shows E (underlined), "&&" shows &.
QString WithoutMnemonic(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// The text's width to the whole pixel, as Qt's widgets reckon their own texts (QFontMetrics,
// which a label's size hint uses): a box that wide shows it whole.
qreal ShownWidth(const QFontMetricsF& metrics, const QString& text) {
    return std::round(metrics.horizontalAdvance(text));
}

// Whether the text lies within the label's box; left is where the text starts.
bool TextFits(const QLabel& label, const QString& text, const QWidget& window,
              const QFontMetricsF& metrics, qreal& left) {
    const qreal textWidth = ShownWidth(metrics, text);
    left = label.x();
    if (label.property(SizedToText).toBool())
        return left + textWidth <= window.width();
    const int room = label.contentsRect().width();
    if (label.alignment() & Qt::AlignRight)
        left += room - textWidth;
    else if (label.alignment() & Qt::AlignHCenter)
        left += (room - textWidth) / 2;
    return textWidth <= room;
}

// The font at which the label shows the text whole: the one given, or, for a label that the
// field it names lies over, that font with the word spacing that carries the words after the
// field's run of blanks past the field. None where the text cannot show whole at the font.
std::optional<QFont> LabelFont(const QLabel& label, const QString& text, const QWidget& window,
                               const QFont& font) {
    QFontMetricsF metrics(font, &window);
    qreal left = 0;
    if (text.isEmpty())
        return font;
    if (!TextFits(label, text, window, metrics, left))
        return std::nullopt;
    const QWidget* field = label.buddy();
    if (!field || field->parentWidget() != label.parentWidget())
        return font;
    const QRect over = field->geometry();
    const QRect box = label.geometry();
    const bool overlaps = over.x() < left + metrics.horizontalAdvance(text) &&
                          over.x() + over.width() > left && over.top() <= box.bottom() &&
                          over.bottom() >= box.top();
    if (!overlaps)
        return font;
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    const QRegularExpressionMatch gap = blanks.match(text);
    if (!gap.hasMatch())
        return std::nullopt;
    // The words after the field begin a blank's width past it, as they do in the design.
    const QString upToTail = text.left(gap.capturedEnd());
    const qreal tailFrom = over.x() + over.width() + metrics.horizontalAdvance(QLatin1Char(' '));
    QFont spaced = font;
    const qreal shortBy = tailFrom - (left + metrics.horizontalAdvance(upToTail));
    if (shortBy > 0) {
        // How far a pixel of word spacing moves those words (it widens each gap between words
        // once); text is laid out in 64ths of a pixel, so round up to one.
        QFont probe = font;
        probe.setWordSpacing(1);
        const qreal perPixel = QFontMetricsF(probe, &window).horizontalAdvance(upToTail) -
                               metrics.horizontalAdvance(upToTail);
        if (perPixel <= 0)
            return std::nullopt;
        spaced.setWordSpacing(std::ceil(shortBy / perPixel * 64) / 64);
        metrics = QFontMetricsF(spaced, &window);
        if (!TextFits(label, text, window, metrics, left))
            return std::nullopt;
    }
    const qreal headEnd = left + metrics.horizontalAdvance(text.left(gap.capturedStart()));
    const qreal tailStart = left + metrics.horizontalAdvance(upToTail);
    if (headEnd <= over.x() && tailStart >= tailFrom)
        return spaced;
    return std::nullopt;
}

bool CheckBoxFits(const QCheckBox& box, const QString& text, const QFont& font,
                  const QFontMetricsF& metrics) {
    QStyleOptionButton option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.fontMetrics = QFontMetrics(font, &box);
    option.text = text;
    const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    return ShownWidth(metrics, WithoutMnemonic(text)) <= room.width();
}

bool PushButtonFits(const QPushButton& button, const QString& text, const QFont& font,
                    const QFontMetricsF& metrics) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    option.fontMetrics = QFontMetrics(font, &button);
    option.text = text;
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button.isFlat())
        option.features |= QStyleOptionButton::Flat;
    qreal room =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
    if (!button.icon().isNull())
        room -= button.icon().actualSize(button.iconSize()).width() + IconSpacing;
    return ShownWidth(metrics, WithoutMnemonic(text)) <= room;
}

// The caption the control shows, and those it may show later (RuntimeCaptions).
QStringList CaptionsOf(const QWidget& control, const QString& shown) {
    return QStringList{shown} + control.property(RuntimeCaptions).toStringList();
}

// Whether every caption the control shows or may show lies whole within it at the font.
bool ControlFits(const QWidget& control, const QWidget& window, const QFont& font,
                 const QFontMetricsF& metrics) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        for (const QString& text : CaptionsOf(control, label->text()))
            if (!LabelFont(*label, text, window, font))
                return false;
    } else if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        for (const QString& text : CaptionsOf(control, box->text()))
            if (!CheckBoxFits(*box, text, font, metrics))
                return false;
    } else if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        for (const QString& text : CaptionsOf(control, button->text()))
            if (!PushButtonFits(*button, text, font, metrics))
                return false;
    }
    return true;
}

} // namespace

bool HasDesignedMetrics(const QFont& font) {
    const QString family = QFontInfo(font).family();
    for (const char* designed : {"Liberation Sans", "Arial", "Arimo"})
        if (family.compare(QLatin1String(designed), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CaptionsFit(const QWidget& window, const QFont& font) {
    const QFontMetricsF metrics(font, &window);
    for (const QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !ControlFits(*child, window, font, metrics))
            return false;
    return true;
}

void FitFontToCaptions(QWidget& window) {
    const QFont designed = window.font();
    if (HasDesignedMetrics(designed) || CaptionsFit(window, designed))
        return;
    QFont fitted = designed;
    int pixels = designed.pixelSize() > 0 ? designed.pixelSize() : QFontInfo(designed).pixelSize();
    do {
        fitted.setPixelSize(--pixels);
    } while (pixels > SmallestPixelSize && !CaptionsFit(window, fitted));
    window.setFont(fitted);
    for (QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const std::optional<QFont> own = LabelFont(*label, label->text(), window, fitted);
        if (own && own->wordSpacing() > 0)
            label->setFont(*own);
        if (label->property(SizedToText).toBool())
            label->adjustSize();
    }
}

} // namespace tallomir
