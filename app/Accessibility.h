#pragma once

// What a screen reader announces for the program's controls. Every focusable control gets
// a name: the text of the label that leads to it (its buddy) where one is shown, otherwise
// the name the window gives it. A control's "What's This?" text becomes its description,
// and labels that open an address are announced as links that can be pressed.

#include <QString>

class QLabel;
class QWidget;

// Names the controls under root that have none yet: the buddy of a label gets the label's
// text without its mnemonic and final colon; a button whose caption has blanks around it
// (the tool bar's) gets the caption without them; a control with a "What's This?" text and
// no description gets that text as its description. Run it once the window's controls and
// texts are in place; names set before are kept.
void ApplyAccessibleNames(QWidget* root);

// Announces the label (a text with an address, or a clickable picture) as a link named
// name; pressing it through the screen reader does what a click does. An empty name keeps
// the label's own text.
void MarkAsLink(QLabel* label, const QString& name = QString());

// The text a screen reader would read for a caption: mnemonics removed ("&&" stays one
// "&"), blanks and a final colon trimmed.
QString AccessibleCaption(const QString& caption);
