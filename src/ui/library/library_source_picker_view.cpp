/*
 * Shows the entry's source choices as checkable rows and hands the marked one back. The view is
 * built empty: its LibrarySourcePickerModel, and with it the rows, is made on the first show, so
 * mark, refresh and continueWithChoice do nothing useful before then. A click on a row marks its
 * choice in the model, and refresh then sets every row's check and the Continue button's state
 * from the model alone. Continue asks the model for the source and the action and passes them to
 * the presenter. Keys go first to the shared picker keys; then Up and Down walk the enabled rows.
 */
#include "ui/library/library_source_picker_view.h"

#include "ui/pickers/picker_keys.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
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

// One choice: the check box, the action and the source's label, and "Missing" for a source that is gone. A plain
// button whose tinted rounded background marks the chosen row.
class SourceChoiceRow final : public QPushButton {
public:
    // A choice the model marks disabled gives a disabled row, which can neither be clicked nor
    // take the focus; it is still shown, with "Missing" at its end.
    SourceChoiceRow(const LibrarySourceActionChoice &choice, QWidget *parent) : QPushButton(parent)
    {
        setCheckable(true);
        setAutoDefault(false);
        setFlat(true);
        setFocusPolicy(Qt::StrongFocus);
        setEnabled(!choice.isDisabled);
        // A screen reader reads the action's label, a comma, then the source's label, since the
        // button has no text of its own.
        setAccessibleName(choice.displayLabel + QStringLiteral(", ") + choice.sourceDisplayLabel);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(10);
        m_box = new QLabel(this);
        row->addWidget(m_box);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *action = PickerStyle::label(choice.displayLabel, Text::body, Tone::primary, this);
        QFont medium = action->font();
        medium.setWeight(QFont::Medium);
        action->setFont(medium);
        column->addWidget(action);
        column->addWidget(PickerStyle::label(choice.sourceDisplayLabel, Text::caption, Tone::secondary, this));
        row->addLayout(column, 1);
        if (choice.isDisabled) {
            auto *missing = PickerStyle::label(QStringLiteral("Missing"), Text::caption2, Tone::primary, this);
            PickerStyle::setTextColor(missing, SystemColors::named(QStringLiteral("orange")));
            row->addWidget(missing);
        }
        // The button's height comes from the layout of its labels (see sizeHint); making it the
        // minimum keeps the scroll area's layout from squeezing the row.
        setMinimumHeight(sizeHint().height());
        updateBox();
    }

    // This is how refresh sets a row's state; the check a click toggles by itself is overwritten
    // by the refresh that follows it.
    void setMarked(bool marked)
    {
        setChecked(marked);
        updateBox();
        update();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // No button frame is drawn: a rounded tint of the highlight colour at 12% opacity when checked
    // (fully transparent otherwise), and a one-pixel highlight ring while the row has the focus.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(isChecked() ? 0.12 : 0.0);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawPath(shape);
        }
    }

private:
    // A filled check mark when checked, an empty square otherwise; a disabled row draws it in the
    // secondary text colour instead of the highlight colour.
    void updateBox()
    {
        const QColor color =
            isEnabled() ? palette().color(QPalette::Highlight) : PickerStyle::color(Tone::secondary, palette());
        m_box->setPixmap(
            SymbolIcons::pixmap(isChecked() ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 16,
                                color, devicePixelRatioF()));
    }

    QLabel *m_box;
};

} // namespace

LibrarySourcePickerView::LibrarySourcePickerView(const LibraryManagementItem &item, const ProviderTargetPaths &paths,
                                                 OnSelectSource onSelectSource, std::function<void()> onCancel,
                                                 QWidget *parent)
    : QWidget(parent), m_item(item), m_paths(paths), m_onSelectSource(std::move(onSelectSource)),
      m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("LibrarySourcePickerView"));
    // LibrarySheet sizes its dialog from this view's size hint and minimum size, so the fixed size
    // is also the sheet's size.
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(
        PickerHeader::make(this, QStringLiteral("Manage Library Item"),
                           QStringLiteral("Select source for \"") + item.matchKey.normalizedName + QLatin1Char('"'))
            .box);
    layout->addWidget(PickerStyle::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setSpacing(6);
    // Rows are inserted in front of this stretch (see buildRows), so they stack at the top and the
    // stretch takes the space left below them.
    m_list->addStretch(1);
    scroll->setWidget(content);
    // Neither the viewport nor the content paints a background, so the rows sit on the picker's
    // own background.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    layout->addWidget(PickerStyle::divider(this));

    const PickerFooter footer = PickerFooter::make(this, QStringLiteral("Continue"));
    m_cancel = footer.cancel;
    m_continue = footer.confirm;
    connect(m_cancel, &QPushButton::clicked, this, &LibrarySourcePickerView::cancel);
    connect(m_continue, &QPushButton::clicked, this, &LibrarySourcePickerView::continueWithChoice);
    layout->addWidget(footer.row);
    // No model exists yet at this point, so this only disables Continue.
    refresh();
}

LibrarySourcePickerView::~LibrarySourcePickerView() = default;

void LibrarySourcePickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_model) {
        // The choices are made when the picker comes on screen and kept from then on.
        m_model = std::make_unique<LibrarySourcePickerModel>(m_item, m_paths);
        buildRows();
        refresh();
        // With no enabled row, no focus proxy is set and the focus stays where the host put it.
        for (QPushButton *row : std::as_const(m_rows)) {
            if (row->isEnabled()) {
                // The host gives the picker the focus; it goes to the first row that can be marked.
                setFocusProxy(row);
                row->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void LibrarySourcePickerView::buildRows()
{
    const QList<LibrarySourceActionChoice> &choices = m_model->choices();
    for (int index = 0; index < choices.size(); ++index) {
        // Each row's place in m_rows matches its choice's place in the model's list, which mark,
        // refresh and the arrow keys rely on.
        auto *row = new SourceChoiceRow(choices.at(index), m_list->parentWidget());
        // The click goes through the model rather than trusting the button's own toggle.
        connect(row, &QPushButton::clicked, this, [this, index] { mark(index); });
        m_list->insertWidget(index, row);
        row->show(); // now: the focus may go to it at once
        m_rows.append(row);
    }
}

void LibrarySourcePickerView::mark(int row)
{
    // Ignored before the first show and for an index outside the choices.
    if (!m_model || row < 0 || row >= m_model->choices().size()) {
        return;
    }
    m_model->select(m_model->choices().at(row).id);
    refresh();
}

void LibrarySourcePickerView::refresh()
{
    // With no model, no row is marked and Continue stays disabled; a row is marked when its
    // choice's id equals the selected choice's id.
    const auto &selected = m_model ? m_model->selectedChoice() : std::nullopt;
    for (int index = 0; index < m_rows.size(); ++index) {
        static_cast<SourceChoiceRow *>(m_rows.at(index))
            ->setMarked(selected && selected->id == m_model->choices().at(index).id);
    }
    m_continue->setEnabled(m_model && m_model->canContinue());
}

void LibrarySourcePickerView::continueWithChoice()
{
    // When the model gives no choice, or before the first show, nothing is sent and the picker
    // stays open.
    const auto chosen = m_model ? m_model->continueChoice() : std::nullopt;
    if (!chosen) {
        return;
    }
    callPresenter(m_onSelectSource, chosen->first, chosen->second);
}

void LibrarySourcePickerView::cancel()
{
    callPresenter(m_onCancel);
}

void LibrarySourcePickerView::keyPressEvent(QKeyEvent *event)
{
    // Keys the shared picker handling answers (continue, cancel) stop here; the rest fall through
    // to the row navigation.
    if (answerPickerKey(
            *event, [this] { continueWithChoice(); }, [this] { cancel(); })) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // indexOf gives -1 when the focus is on no row, so Down then starts from row 0 and Up
        // finds nothing.
        const int current = int(m_rows.indexOf(static_cast<QPushButton *>(focusWidget())));
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        // Disabled rows are skipped: with rows 0 and 2 enabled and row 1 disabled, Down from row 0
        // lands on row 2. At either end the focus stays put, and the key is taken either way.
        for (int next = current + step; next >= 0 && next < m_rows.size(); next += step) {
            if (m_rows.at(next)->isEnabled()) {
                m_rows.at(next)->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return;
    }
    default:
        // Other keys go to QWidget, which passes them on to the parent.
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk
