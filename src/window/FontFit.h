// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QFont>

class QWidget;

namespace tallomir {

/// The property that marks a label sized to its text: its box follows the font, up to the
/// edge of the window.
constexpr const char* SizedToText = "tallomirSizedToText";

/// The property that lists the captions a control takes while the program runs besides the one
/// it shows (a QStringList): the widest of each kind, which the fit measures too.
constexpr const char* RuntimeCaptions = "tallomirRuntimeCaptions";

/// Whether the font is drawn with the advance widths the window was laid out with: Liberation
/// Sans, or the Arial whose metrics it shares (Arimo too).
bool HasDesignedMetrics(const QFont& font);

/// Whether every caption of the window's controls, those they show and those they list in
/// RuntimeCaptions, shows whole at the font:
/// - a label's text lies within its box; a label sized to its text ends inside the window;
///   where the field that a label names lies over it, the words before its run of blanks end
///   before the field and the words after it begin a blank's width past the field, with the
///   blanks widened (word spacing) as far as that takes;
/// - a check box's text lies within the room beside its indicator;
/// - a push button's text lies within its face beside its icon.
/// A text's width counts to the whole pixel, as Qt's widgets reckon their own texts.
bool CaptionsFit(const QWidget& window, const QFont& font);

/// Keeps the window's font where it has the designed metrics or every caption fits at it;
/// otherwise gives the window the largest pixel size below it at which every caption fits
/// (6 px where none does), widens the blanks of the labels that a field lies over where they
/// need it, and sizes the labels marked SizedToText anew. Call once the controls carry their
/// captions.
void FitFontToCaptions(QWidget& window);

} // namespace tallomir
