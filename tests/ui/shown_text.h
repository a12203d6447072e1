#pragma once

#include <QtCore/QCoreApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

namespace mivolk::test {

// Names from the user's files and folders that look like markup or hold an ampersand; none of them may be read as
// markup or lose a character where Mivolk shows it. A folder can take every one but "<b>x</b>".
inline QStringList markupNames()
{
    return {QStringLiteral("<b>x</b>"), QStringLiteral("R&D"), QStringLiteral("a<b"), QStringLiteral("<i>web")};
}

inline QStringList markupFolderNames()
{
    return {QStringLiteral("R&D"), QStringLiteral("a<b"), QStringLiteral("<i>web")};
}

// A text as a label that reads it in the given format shows it: Qt takes an automatic format for rich text when
// Qt::mightBeRichText says so.
inline QString shownText(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) {
        return text;
    }
    QTextDocument document;
    if (format == Qt::MarkdownText) {
        document.setMarkdown(text);
    } else {
        document.setHtml(text);
    }
    return document.toPlainText();
}

inline QString shownText(const QLabel &label)
{
    return shownText(label.text(), label.textFormat());
}

// A tooltip as QToolTip shows it: in a label of automatic format.
inline QString shownToolTip(const QString &toolTip)
{
    return shownText(toolTip, Qt::AutoText);
}

// The tooltip a widget (an item view: its viewport) shows for a pointer resting at the point, as it reads; none
// when it shows none there.
inline QString shownToolTipAt(QWidget *widget, const QPoint &at)
{
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    // A tooltip that was fading out still answers QToolTip::text(): an event nobody took showed none.
    return event.isAccepted() ? shownToolTip(QToolTip::text()) : QString();
}

// The informative text of a message box as it shows.
inline QString shownInformativeText(const QMessageBox &box)
{
    const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    return label != nullptr ? shownText(*label) : QString();
}

// A button's text as it shows: "&&" is an ampersand, a single "&" marks the next letter as the shortcut and is not
// drawn.
inline QString shownButtonText(const QAbstractButton &button)
{
    const QString text = button.text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown.append(text.at(i));
    }
    return shown;
}

} // namespace mivolk::test
