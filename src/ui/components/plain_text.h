#pragma once

#include <QtCore/QString>

class QMessageBox;

namespace mivolk {

// Texts that come from the user's files and folders (names, paths, messages holding them) shown as they stand, never
// read as markup or as a shortcut letter.
namespace PlainText {

// A tooltip: Qt reads one as rich text when it looks like markup ("<b>x</b>", "Edit <i>web"), so such a text is
// escaped into a paragraph that keeps its white space. Any other text is left alone: escaped, it would show its
// entities ("R&amp;D").
QString toolTip(const QString &text);

// A button's text: a single "&" would make the next letter a shortcut and vanish from the text.
QString buttonText(const QString &text);

// Sets the box's informative text, and shows it and the main text as plain text. The box's own text format reaches
// only its main text; the informative text's label is made by QMessageBox::setInformativeText, so it is set here.
void setInformativeText(QMessageBox &box, const QString &text);

} // namespace PlainText

} // namespace mivolk
