/*
 * Builds one grouped-form section as a vertical stack: an optional header row, a FormCard holding
 * the rows in its own layout, and any footers below. FormCard paints its rounded background and
 * then walks its layout to draw separators between the visible row widgets. Because of that walk,
 * separators follow rows added through addRow and rows that are hidden later, without any extra
 * bookkeeping.
 */
#include "ui/preferences/providers/form_section.h"

#include "ui/preferences/providers/providers_style.h"
#include "ui/style/window_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

// The card behind a section's rows, with a line between neighbouring rows.
class FormCard : public QWidget {
public:
    explicit FormCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = palette();
        const bool dark = WindowStyle::isDark(pal);
        // A dark palette lightens the window colour by 25 % so the card stands apart, while a
        // light palette uses the base colour; the border is stronger on dark, at 0.12 against
        // 0.08.
        const QColor fill = dark ? pal.color(QPalette::Window).lighter(125) : pal.color(QPalette::Base);
        painter.setPen(QPen(WindowStyle::primaryColor(pal, dark ? 0.12 : 0.08), 1));
        painter.setBrush(fill);
        // The half-pixel inset puts the one-pixel antialiased stroke on pixel centres inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

        const auto *rows = qobject_cast<QVBoxLayout *>(layout());
        if (!rows) {
            return;
        }
        // Antialiasing is turned off so the separators draw as crisp one-pixel lines.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(WindowStyle::primaryColor(pal, dark ? 0.12 : 0.08), 1));
        QWidget *previous = nullptr;
        for (int i = 0; i < rows->count(); ++i) {
            QWidget *row = rows->itemAt(i)->widget();
            // Items without a widget and hidden rows are skipped, so a hidden row never leaves two
            // separators next to each other.
            if (!row || row->isHidden()) {
                continue;
            }
            if (previous) {
                // The line sits in the middle of the gap: a previous bottom of 20 and a next top
                // of 30 give (20 + 30 + 1) / 2 = 25.
                const int y = (previous->geometry().bottom() + row->geometry().top() + 1) / 2;
                painter.drawLine(10, y, width() - 10, y);
            }
            previous = row;
        }
    }
};

} // namespace

FormSection::FormSection(const QString &header, QWidget *parent) : QWidget(parent)
{
    QLabel *label = nullptr;
    // An empty header string means the section gets no header row at all.
    if (!header.isEmpty()) {
        label = providers_style::makeLabel(header, providers_style::systemFont(13, QFont::DemiBold));
    }
    build(label);
}

FormSection::FormSection(QWidget *header, QWidget *parent) : QWidget(parent)
{
    build(header);
}

void FormSection::build(QWidget *header)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_header = header;
    // The header's 4-pixel side inset matches the footer's, so both line up inside the card's
    // edges.
    if (header) {
        auto *headerRow = new QWidget(this);
        auto *headerLayout = new QHBoxLayout(headerRow);
        headerLayout->setContentsMargins(4, 0, 4, 0);
        headerLayout->addWidget(header);
        m_layout->addWidget(headerRow);
    }
    m_card = new FormCard(this);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(9);
    m_layout->addWidget(m_card);
}

void FormSection::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

// The footer is added after the card in the outer stack, with the same 4-pixel side inset, and is
// returned so the caller can change its text later.
QLabel *FormSection::setFooter(const QString &text, const QFont &font)
{
    auto *footer = providers_style::makeLabel(text, font, providers_style::secondaryColor(this));
    footer->setWordWrap(true);
    footer->setContentsMargins(4, 0, 4, 0);
    m_layout->addWidget(footer);
    return footer;
}

} // namespace mivolk
