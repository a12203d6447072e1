#include "ui/components/plain_text.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

namespace mivolk::PlainText {

QString toolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Kept on its lines as a plain tooltip is: Qt wraps a rich text tooltip otherwise.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString buttonText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void setInformativeText(QMessageBox &box, const QString &text)
{
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(text);
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
    }
}

} // namespace mivolk::PlainText
