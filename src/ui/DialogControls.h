// SPDX-License-Identifier: GPL-3.0-or-later
// Small builders of the controls the filter windows lay out by hand.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace dialogcontrols {

/// A one-line plain-text label at the place.
QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect place);
/// A push button that is never the default one, so Return does not press it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect place);
/// True (and the key taken) for Return, Enter and Escape, which a window
/// without default or cancel button leaves alone.
bool swallowReturnAndEscape(QKeyEvent* event);

/// A label or button captioned with a language text, and what follows the text.
struct LanguageCaption {
    QWidget* control;
    int text;
    QString suffix = {};
};
/// The width a label or button needs to show its caption (text number and suffix)
/// whole in every one of the four languages; 0 when the texts cannot be read.
int widthForEveryLanguage(QWidget* control, int text, const QString& suffix = {});
/// Captions each control with its text in the language chosen, and widens it
/// where needed to show its caption whole in every one of the four languages,
/// so that its width does not depend on the one chosen.
void caption(const QList<LanguageCaption>& captions);

}  // namespace dialogcontrols
