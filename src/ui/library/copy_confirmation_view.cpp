/*
 * Builds the copy summary widget from a CopyConfirmationModel made from the operation results: a
 * header with symbol, title and counts, a collapsed block of the model's first rows and an
 * overflow line, a hidden scroll area for the full list, and a footer with Show Details and Done.
 * Each row is a QFrame made by makeRow. The full list's rows are built only the first time details
 * are shown and then kept. toggleDetails switches which block is visible, and the shownProjects,
 * shownDetails and detailLabels queries read whichever row list matches m_showDetails.
 */
#include "ui/library/copy_confirmation_view.h"

#include "ui/components/elided_label.h"
#include "ui/pickers/picker_keys.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

constexpr int kPadding = 12;
// Room for any error a copy reports; only a runaway text is cut.
constexpr int kDetailLines = 20;

} // namespace

CopyConfirmationView::CopyConfirmationView(const QList<ComponentOperationResult> &results, std::function<void()> onDone,
                                           QWidget *parent)
    : QWidget(parent), m_model(results), m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("CopyConfirmationView"));
    // Width is fixed here; the height is fixed once the whole layout exists, at the end of the
    // constructor.
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kPadding, 0, 0);
    layout->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(kPadding, 0, kPadding, 0);
    header->setSpacing(4);
    header->addWidget(PickerStyle::symbol(m_model.symbolName(), 22, SystemColors::named(m_model.symbolColor()), this),
                      0, Qt::AlignHCenter);
    m_title = PickerStyle::label(m_model.title(), Text::headline, Tone::primary, this);
    m_title->setObjectName(QStringLiteral("summaryTitle"));
    header->addWidget(m_title, 0, Qt::AlignHCenter);
    m_summary = PickerStyle::label(m_model.summaryText(), Text::caption, Tone::secondary, this);
    m_summary->setObjectName(QStringLiteral("summaryText"));
    header->addWidget(m_summary, 0, Qt::AlignHCenter);
    layout->addLayout(header);
    layout->addWidget(PickerStyle::divider(this));

    // Collapsed: at most five rows and the overflow line.
    m_collapsed = new QWidget(this);
    auto *collapsed = new QVBoxLayout(m_collapsed);
    collapsed->setContentsMargins(kPadding, 0, kPadding, 0);
    collapsed->setSpacing(8);
    for (int index = 0; index < m_model.collapsedRowCount(); ++index) {
        QWidget *row = makeRow(index, m_collapsed);
        collapsed->addWidget(row);
        m_collapsedRows.append(row);
    }
    m_overflow = PickerStyle::label(m_model.overflowText(), Text::caption, Tone::secondary, m_collapsed);
    m_overflow->setObjectName(QStringLiteral("overflowText"));
    // The overflow line is hidden when the model gives no overflow text.
    m_overflow->setVisible(!m_model.overflowText().isEmpty());
    collapsed->addWidget(m_overflow, 0, Qt::AlignHCenter);
    // The stretch keeps the collapsed rows at the top when the fixed height leaves spare room.
    collapsed->addStretch(1);
    layout->addWidget(m_collapsed, 1);

    // Full list: every row, built when first asked for.
    m_full = new QScrollArea(this);
    m_full->setWidgetResizable(true);
    m_full->setFrameShape(QFrame::NoFrame);
    m_full->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_full->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport paints no background of its own, so the view's background shows behind the full
    // list.
    m_full->viewport()->setAutoFillBackground(false);
    m_full->hide();
    layout->addWidget(m_full, 1);
    layout->addWidget(PickerStyle::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(kPadding, 0, kPadding, kPadding);
    m_details = new QPushButton(QStringLiteral("Show Details"), this);
    // Neither button becomes default on focus; Return is handled through the picker keys in
    // keyPressEvent.
    m_details->setAutoDefault(false);
    connect(m_details, &QPushButton::clicked, this, &CopyConfirmationView::toggleDetails);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &CopyConfirmationView::done);
    footer->addWidget(m_details);
    footer->addStretch(1);
    footer->addWidget(m_done);
    layout->addLayout(footer);
    // Focusing the view puts focus on Done.
    setFocusProxy(m_done);
    // 350 high, taller when five rows with their second lines need more room than that.
    setFixedHeight(std::max(kHeight, (layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth)
                                                                  : layout->totalSizeHint().height())));
}

QWidget *CopyConfirmationView::makeRow(int index, QWidget *parent)
{
    // The model decides each row's name, outcome and second line; index must be below the model's
    // total.
    const CopyConfirmationModel::Row row = m_model.row(index);
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("resultRow"));
    // The selector by object name limits the rounded background to the frame itself, not its child
    // labels; the colour is the view palette's Base written as #AARRGGBB.
    frame->setStyleSheet(QStringLiteral("#resultRow { background: %1; border-radius: 6px; }")
                             .arg(palette().color(QPalette::Base).name(QColor::HexArgb)));
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    line->addWidget(PickerStyle::symbol(row.succeeded ? QStringLiteral("checkmark.circle.fill")
                                                      : QStringLiteral("xmark.circle.fill"),
                                        16, SystemColors::named(row.succeeded ? "green" : "red"), frame));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *name = PickerStyle::label(row.projectName, Text::body, Tone::primary, frame);
    name->setObjectName(QStringLiteral("projectName"));
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    column->addWidget(name);
    // Rows without a second line get no detail label, so shownDetails reports an empty string for
    // them.
    if (!row.detail.isEmpty()) {
        // An error is read to its end: it wraps, at any character where a path leaves no word boundary.
        auto *detail = new ElidedLabel(row.detail, kDetailLines, frame);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setAccessibleName(row.detail);
        detail->setFont(PickerStyle::font(Text::caption, font()));
        // Error details are red; other details, such as an up-to-date note, use the secondary
        // tone.
        detail->setTextColor(row.detailIsError ? SystemColors::named(QStringLiteral("red"))
                                               : PickerStyle::color(Tone::secondary, palette()));
        column->addWidget(detail);
    }
    line->addLayout(column, 1);
    return frame;
}

void CopyConfirmationView::toggleDetails()
{
    m_showDetails = !m_showDetails;
    // Full rows are built only on the first show and only when there are results; with none, the
    // scroll area stays without content.
    if (m_showDetails && m_fullRows.isEmpty() && m_model.total() > 0) {
        auto *content = new QWidget(m_full);
        content->setAutoFillBackground(false);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(kPadding, 0, kPadding, 0);
        column->setSpacing(4);
        // These are separate widgets from the collapsed rows, so the first rows exist twice, once
        // in each block.
        for (int index = 0; index < m_model.total(); ++index) {
            QWidget *row = makeRow(index, content);
            column->addWidget(row);
            m_fullRows.append(row);
        }
        column->addStretch(1);
        m_full->setWidget(content);
    }
    // Exactly one of the two blocks is visible after every toggle.
    m_collapsed->setVisible(!m_showDetails);
    m_full->setVisible(m_showDetails);
}

QStringList CopyConfirmationView::shownProjects() const
{
    QStringList names;
    // Reads the list for the block on screen; with details shown and no results the list is empty
    // and so is the answer.
    for (QWidget *row : m_showDetails ? m_fullRows : m_collapsedRows) {
        // Every row made by makeRow has a projectName label, so the lookup finds one for each row.
        names.append(row->findChild<QLabel *>(QStringLiteral("projectName"))->text());
    }
    return names;
}

QStringList CopyConfirmationView::shownDetails() const
{
    QStringList details;
    for (QWidget *row : m_showDetails ? m_fullRows : m_collapsedRows) {
        const auto *detail = row->findChild<ElidedLabel *>(QStringLiteral("detail"));
        // An empty string stands in for a row without a detail, keeping the list aligned with
        // shownProjects.
        details.append(detail ? detail->text() : QString());
    }
    return details;
}

QList<ElidedLabel *> CopyConfirmationView::detailLabels() const
{
    QList<ElidedLabel *> labels;
    for (QWidget *row : m_showDetails ? m_fullRows : m_collapsedRows) {
        if (auto *detail = row->findChild<ElidedLabel *>(QStringLiteral("detail"))) {
            labels.append(detail);
        }
    }
    return labels;
}

void CopyConfirmationView::done()
{
    callPresenter(m_onDone);
}

void CopyConfirmationView::keyPressEvent(QKeyEvent *event)
{
    // Escape, where a host passes it on, ends the summary as Done does: there is nothing to cancel.
    if (!answerPickerKey(
            *event, [this] { done(); }, [this] { done(); })) {
        // Keys the picker handler does not take get QWidget's default handling.
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk
