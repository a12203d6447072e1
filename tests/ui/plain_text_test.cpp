// The conversions that show a name from the user's files as it stands, read the way Qt reads them.
#include "shown_text.h"
#include "ui/components/plain_text.h"

#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

TEST(PlainText, ATooltipShowsTheTextAsItStands)
{
    const QStringList texts =
        markupNames() +
        QStringList{QStringLiteral("/home/u/<i>web/.claude/skills"), QStringLiteral("Edit <b>x</b>"),
                    QStringLiteral("two  blanks <b>x</b>"),          QStringLiteral("<b>x</b>\nsecond line"),
                    QStringLiteral("first line\n<b>x</b>"),          QStringLiteral("plain name")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(shownToolTip(PlainText::toolTip(text)), text);
    }
    // A text that is no markup stays as it is, so its tooltip is a plain one.
    EXPECT_EQ(PlainText::toolTip(QStringLiteral("R&D")), QStringLiteral("R&D"));

    // And so QToolTip shows it.
    QWidget widget;
    widget.resize(40, 20);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        widget.setToolTip(PlainText::toolTip(text));
        EXPECT_EQ(shownToolTipAt(&widget, QPoint(10, 10)), text);
    }
}

TEST(PlainText, AButtonShowsEveryAmpersandAndTakesNoShortcutFromIt)
{
    for (const QString &name : markupNames() + QStringList{QStringLiteral("Skill: ~/.r&d/skills")}) {
        SCOPED_TRACE(name.toStdString());
        QPushButton button(PlainText::buttonText(name));
        EXPECT_EQ(shownButtonText(button), name);
        EXPECT_TRUE(button.shortcut().isEmpty());
    }
}

TEST(PlainText, AMessageBoxShowsItsTextAndInformativeTextAsTheyStand)
{
    for (const QString &name : markupNames()) {
        SCOPED_TRACE(name.toStdString());
        QMessageBox box;
        box.setText(name);
        const QString message = QStringLiteral("Mivolk will remove ") + name + QStringLiteral(" from the registry.");
        PlainText::setInformativeText(box, message);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.informativeText(), message);
        EXPECT_EQ(shownInformativeText(box), message);
        const auto *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(shownText(*text), name);
    }
}

} // namespace
} // namespace mivolk::test
