#include "ui/library/global_library_list_view.h"

#include "ui/components/elided_label.h"
#include "ui/components/plain_text.h"
#include "ui/library/global_library_list_accessible.h"
#include "ui/library/library_sheet.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

constexpr int kRowGap = 6;        // between rows
constexpr int kSourceIndent = 38; // source lines, from the card's leading edge
constexpr int kButtonPadding = 8; // left and right of a button's title

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// Where everything of one row is drawn, worked out from its presentation and the row's width.
struct RowGeometry {
    struct Source {
        QRect icon;
        QRect path;
        QRect warning;
    };
    QRect card;
    QRect icon;
    QRect name;
    QRect badge;
    QList<std::pair<LibraryEntryAction, QRect>> buttons;
    QList<Source> sources;
    // Every text, as drawn.
    QList<GlobalLibraryRowText> texts;
    // The row's whole height, the gaps to the rows next to it included.
    int height = 0;
};

struct RowFonts {
    QFont name;
    QFont meta;
    QFont badge;
    QFont button;
    QFont sourceLabel;
    QFont sourcePath;

    explicit RowFonts(const QFont &base)
        : name(weighted(PickerStyle::font(Text::body, base), QFont::Medium)),
          meta(weighted(PickerStyle::font(Text::caption, base), QFont::Medium)),
          badge(weighted(PickerStyle::font(Text::caption2, base), QFont::Medium)),
          button(PickerStyle::font(Text::caption, base)), sourceLabel(meta),
          sourcePath(PickerStyle::font(Text::caption, base))
    {
    }
};

int buttonHeight(const RowFonts &fonts)
{
    return QFontMetrics(fonts.button).height() + 8;
}

int sourceLineHeight(const RowFonts &fonts)
{
    return std::max({QFontMetrics(fonts.sourcePath).height(), QFontMetrics(fonts.sourceLabel).height(), 14});
}

// The width a line of text is drawn in: a little slack over the measured width, so that the last glyph never turns
// into an ellipsis.
int drawnWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text) + 2;
}

// Lines of a text that is shown whole, broken between words where it must. A hyphenated name such as a project's
// stays whole on a line where it fits: the lines break at spaces, inside a word only when it is wider than a line.
QStringList wholeLines(const QString &text, const QFont &font, int width)
{
    const QChar hyphen(u'-');
    const QChar unbreakable(0x2011);
    QString unbroken = text;
    unbroken.replace(hyphen, unbreakable);
    QStringList lines = ElidedLabel::linesOf(unbroken, font, std::max(1, width), std::numeric_limits<int>::max(),
                                             ElidedLabel::Wrap::words);
    for (QString &line : lines) {
        line.replace(unbreakable, hyphen);
    }
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

// Lays a row out in the width of `rect` from its top: a row takes the height its texts need at that width.
RowGeometry layoutRow(const QRect &rect, const RowFonts &fonts, const LibraryEntryRowPresentation &row)
{
    using Part = GlobalLibraryRowText::Part;
    RowGeometry g;
    const int cardTop = rect.top() + kRowGap / 2;
    const int innerLeft = rect.left() + 12;
    const int innerRight = rect.right() - 12;
    const int innerTop = cardTop + 8;

    // The buttons, from the trailing edge, 6 apart.
    int right = innerRight;
    const int height = buttonHeight(fonts);
    QList<std::pair<LibraryEntryAction, QRect>> buttons;
    for (auto action = row.actions.crbegin(); action != row.actions.crend(); ++action) {
        const int width = QFontMetrics(fonts.button).horizontalAdvance(buttonTitle(*action)) + 2 * kButtonPadding;
        buttons.prepend({*action, QRect(right - width + 1, innerTop, width, height)});
        right -= width + 6;
    }
    g.buttons = buttons;
    const int textRight = (buttons.isEmpty() ? innerRight : buttons.first().second.left() - 8);

    g.icon = QRect(innerLeft, innerTop, 24, QFontMetrics(fonts.name).height());
    const int textLeft = g.icon.right() + 1 + 10;
    g.name = QRect(textLeft, innerTop, textRight - textLeft, QFontMetrics(fonts.name).height());
    g.texts.append({Part::name, -1,
                    QFontMetrics(fonts.name).elidedText(row.name, Qt::ElideRight, std::max(0, g.name.width())), g.name,
                    fonts.name});

    // The provider and category read whole, over as many lines as they need, with the badge after the last one, or
    // under it when there is no room beside it.
    const int badgeWidth = QFontMetrics(fonts.badge).horizontalAdvance(row.badge.text) + 12;
    const int badgeHeight = QFontMetrics(fonts.badge).height() + 4;
    const int metaLineHeight = QFontMetrics(fonts.meta).height();
    const QStringList metaLines = wholeLines(row.primaryMetadata, fonts.meta, g.name.width() - 2);
    int top = g.name.bottom() + 1 + 4;
    for (qsizetype i = 0; i < metaLines.size(); ++i) {
        QRect line(textLeft, top, drawnWidth(fonts.meta, metaLines.at(i)), metaLineHeight);
        if (i == metaLines.size() - 1) {
            const bool beside = line.right() + 6 + badgeWidth <= textRight;
            if (beside) {
                line.setHeight(std::max(metaLineHeight, badgeHeight));
            }
            g.badge = beside ? QRect(line.right() + 1 + 6, line.top() + (line.height() - badgeHeight) / 2, badgeWidth,
                                     badgeHeight)
                             : QRect(textLeft, line.bottom() + 1 + 4, badgeWidth, badgeHeight);
        }
        g.texts.append({Part::metadata, -1, metaLines.at(i), line, fonts.meta});
        top = line.bottom() + 1;
    }
    top = std::max(top, g.badge.bottom() + 1);
    g.texts.append({Part::badge, -1, row.badge.text, g.badge, fonts.badge});
    top = std::max(top, innerTop + height);

    const int lineHeight = sourceLineHeight(fonts);
    for (qsizetype i = 0; i < row.sources.size(); ++i) {
        const LibraryEntryRowPresentation::SourceLine &source = row.sources.at(i);
        top += 8;
        RowGeometry::Source s;
        s.icon = QRect(rect.left() + kSourceIndent, top, 14, lineHeight);
        const int left = s.icon.right() + 1 + 8;
        int lineRight = innerRight;
        if (source.isMissing) {
            s.warning = QRect(innerRight - 13, top, 14, lineHeight);
            lineRight = s.warning.left() - 8;
        }
        const int available = std::max(1, lineRight - left + 1);
        // The place reads whole; its path follows on the same line when it shows there with its file name and the
        // folder holding it, else on a line of its own under it.
        const QStringList labelLines = wholeLines(source.label, fonts.sourceLabel, available - 2);
        int labelRight = left - 1;
        for (qsizetype l = 0; l < labelLines.size(); ++l) {
            const QRect line(left, top + int(l) * lineHeight, drawnWidth(fonts.sourceLabel, labelLines.at(l)),
                             lineHeight);
            g.texts.append({Part::sourceLabel, int(i), labelLines.at(l), line, fonts.sourceLabel});
            labelRight = line.right();
        }
        const int besideLeft = labelRight + 1 + 8;
        const bool beside =
            labelLines.size() == 1 &&
            lineRight - besideLeft + 1 >= ElidedLabel::shortenedPathMinimumWidth(source.path, fonts.sourcePath);
        const int labelBottom = top + int(labelLines.size()) * lineHeight;
        s.path = beside ? QRect(besideLeft, top, lineRight - besideLeft + 1, lineHeight)
                        : QRect(left, labelBottom, available, lineHeight);
        g.texts.append({Part::sourcePath, int(i),
                        ElidedLabel::shortenedPath(source.path, fonts.sourcePath, s.path.width()), s.path,
                        fonts.sourcePath});
        g.sources.append(s);
        top = s.path.bottom() + 1;
    }
    g.card = QRect(rect.left(), cardTop, rect.width(), top + 8 - cardTop);
    g.height = g.card.bottom() + 1 + kRowGap / 2 - rect.top();
    return g;
}

void drawSymbol(QPainter *painter, const QString &name, int size, const QColor &color, const QRect &frame)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = SymbolIcons::pixmap(name, size, color, ratio);
    painter->drawPixmap(QPoint(frame.center().x() - size / 2, frame.center().y() - size / 2), pixmap);
}

} // namespace

// Draws a row from its presentation and runs its buttons.
class GlobalLibrarySettingsListView::RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(GlobalLibrarySettingsListView &view, QObject *parent) : QStyledItemDelegate(parent), m_view(view) {}

    RowGeometry geometry(const QRect &rect, int row) const
    {
        return layoutRow(rect, RowFonts(m_view.m_list->font()), m_view.m_model->presentationAt(row));
    }

    // How tall a row is at the given width.
    int height(int row, int width) const { return geometry(QRect(0, 0, width, 0), row).height; }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // A row spans the list: the view lays its rows out afresh whenever its width changes.
        const int width = m_view.m_list->viewport()->width();
        return {width, height(index.row(), width)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using Part = GlobalLibraryRowText::Part;
        const LibraryEntryRowPresentation &row = m_view.m_model->presentationAt(index.row());
        const RowFonts fonts(option.font);
        const RowGeometry g = layoutRow(option.rect, fonts, row);
        // The list itself is see-through (a style sheet): the rows take the view's own colours.
        const QPalette &palette = m_view.palette();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(g.card), 8, 8);
        painter->fillPath(card, palette.color(QPalette::Base));
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            // The row the keyboard is on, inside the card so the gap to the next row keeps it whole.
            painter->setPen(QPen(WindowStyle::focusRingColor(palette, palette.color(QPalette::Base)), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 7, 7);
        }

        drawSymbol(painter, row.categorySymbol, 14, SystemColors::named(row.categoryColor), g.icon);
        QPainterPath badge;
        badge.addRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
        painter->fillPath(badge, libraryColor(row.badge.colorName, palette));
        const QColor blue = SystemColors::named(QStringLiteral("blue"));
        for (const GlobalLibraryRowText &text : g.texts) {
            QColor color = PickerStyle::color(Tone::secondary, palette);
            switch (text.part) {
            case Part::name:
                color = PickerStyle::color(Tone::primary, palette);
                break;
            case Part::badge:
                color = Qt::white;
                break;
            case Part::sourceLabel:
                color = row.sources.at(text.source).isGlobal ? blue : PickerStyle::color(Tone::primary, palette);
                break;
            case Part::metadata:
            case Part::sourcePath:
                break;
            }
            painter->setFont(text.font);
            painter->setPen(color);
            painter->drawText(
                text.rect, (text.part == Part::badge ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter), text.text);
        }

        // The button that has the keyboard: only the current row's, while the list has the focus.
        const int focused = option.state.testFlag(QStyle::State_HasFocus) ? m_view.m_list->focusedActionIndex() : -1;
        for (qsizetype i = 0; i < g.buttons.size(); ++i) {
            const auto &[action, rect] = g.buttons.at(i);
            QStyleOptionButton button;
            button.rect = rect;
            button.text = buttonTitle(action);
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            if (i == focused) {
                button.state |= QStyle::State_HasFocus;
            }
            button.palette = palette;
            if (action == LibraryEntryAction::remove) {
                button.palette.setColor(QPalette::ButtonText, SystemColors::named(QStringLiteral("red")));
            }
            button.fontMetrics = QFontMetrics(fonts.button);
            painter->setFont(fonts.button);
            m_view.style()->drawControl(QStyle::CE_PushButton, &button, painter, &m_view);
            if (i == focused) {
                // A ring outside the button, on the card: what a style draws for focus is too faint to rely on.
                painter->setPen(QPen(WindowStyle::focusRingColor(palette, palette.color(QPalette::Base)), 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(QRectF(rect).adjusted(-1, -1, 1, 1), 4, 4);
            }
        }

        for (qsizetype i = 0; i < row.sources.size(); ++i) {
            const auto &source = row.sources.at(i);
            const auto &s = g.sources.at(i);
            drawSymbol(painter, source.isGlobal ? QStringLiteral("globe") : QStringLiteral("folder"), 10,
                       source.isGlobal ? blue : SystemColors::named(QStringLiteral("green")), s.icon);
            if (source.isMissing) {
                drawSymbol(painter, QStringLiteral("exclamationmark.triangle"), 10,
                           SystemColors::named(QStringLiteral("orange")), s.warning);
            }
        }
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const RowGeometry g =
            layoutRow(option.rect, RowFonts(option.font), m_view.m_model->presentationAt(index.row()));
        for (const auto &[action, rect] : g.buttons) {
            if (rect.contains(mouse->position().toPoint())) {
                m_view.trigger(index.row(), action);
                return true;
            }
        }
        return false;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const LibraryEntryRowPresentation &row = m_view.m_model->presentationAt(index.row());
        const RowGeometry g = layoutRow(option.rect, RowFonts(option.font), row);
        if (g.name.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), PlainText::toolTip(row.name), view);
            return true;
        }
        for (qsizetype i = 0; i < g.sources.size(); ++i) {
            if (g.sources.at(i).path.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), PlainText::toolTip(row.sources.at(i).path), view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    GlobalLibrarySettingsListView &m_view;
};

GlobalLibraryRowsView::GlobalLibraryRowsView(GlobalLibrarySettingsListView &owner, QWidget *parent)
    : QListView(parent), m_owner(owner)
{
    installGlobalLibraryRowsAccessibility();
    setFocusPolicy(Qt::StrongFocus);
}

int GlobalLibraryRowsView::focusedActionIndex() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.row() >= m_owner.model().rowCount()) {
        return -1;
    }
    // The buttons follow the entry and the actions offered, which may change under a kept place.
    const auto count = int(m_owner.model().presentationAt(current.row()).actions.size());
    return count == 0 ? -1 : std::min(m_focusedAction, count - 1);
}

void GlobalLibraryRowsView::keyPressEvent(QKeyEvent *event)
{
    const int focused = focusedActionIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The rows stack top to bottom: sideways only ever means the buttons.
            if (focused >= 0) {
                focusAction(focused + (event->key() == Qt::Key_Left ? -1 : 1));
            }
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (focused >= 0) {
                const int row = currentIndex().row();
                m_owner.trigger(row, m_owner.model().presentationAt(row).actions.at(focused));
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void GlobalLibraryRowsView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Each row starts at its first button.
    m_focusedAction = 0;
    QListView::currentChanged(current, previous);
}

void GlobalLibraryRowsView::rowsChanged()
{
    m_rowsHeight = {-1, 0};
    updateGeometry();
}

QSize GlobalLibraryRowsView::sizeHint() const
{
    const int width = QListView::sizeHint().width();
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

int GlobalLibraryRowsView::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const int rowsWidth = width - frame;
    if (m_rowsHeight.first != rowsWidth) {
        int height = 0;
        for (int row = 0; row < m_owner.model().rowCount(); ++row) {
            height += m_owner.rowHeight(row, rowsWidth);
        }
        m_rowsHeight = {rowsWidth, height};
    }
    return m_rowsHeight.second + frame;
}

void GlobalLibraryRowsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QListView::scrollTo(index, hint);
    for (QWidget *ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        auto *pane = qobject_cast<QScrollArea *>(ancestor);
        if (pane == nullptr || pane->widget() == nullptr || !pane->widget()->isAncestorOf(this)) {
            continue;
        }
        const QRect row = visualRect(index);
        if (!row.isEmpty()) {
            const QPoint centre = viewport()->mapTo(pane->widget(), row.center());
            // Margins of half the row and a pixel from its centre take in its last line of pixels too.
            pane->ensureVisible(centre.x(), centre.y(), row.width() / 2, row.height() / 2 + 1);
        }
        return;
    }
}

void GlobalLibraryRowsView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The rows' heights follow the width (their texts wrap), and they span it: lay them out again at once, or they
    // would keep the width they had and run past the edge.
    if (event->size().width() != event->oldSize().width()) {
        doItemsLayout();
    }
}

void GlobalLibraryRowsView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        rowsChanged();
        doItemsLayout();
    }
}

void GlobalLibraryRowsView::focusAction(int index)
{
    const int row = currentIndex().row();
    const auto count = int(m_owner.model().presentationAt(row).actions.size());
    index = std::clamp(index, 0, count - 1);
    if (index == focusedActionIndex()) {
        return;
    }
    m_focusedAction = index;
    update(currentIndex());
    announceFocusedRowButton(*this, row, index);
}

GlobalLibrarySettingsListView::GlobalLibrarySettingsListView(ProviderTargetPaths paths, QWidget *parent)
    : QWidget(parent), m_model(new GlobalLibraryListModel(std::move(paths), GlobalLibraryListModel::kPageSize,
                                                          GlobalLibraryListModel::kPageSize, this))
{
    setObjectName(QStringLiteral("GlobalLibrarySettingsListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    m_title = PickerStyle::label(QString(), Text::headline, Tone::primary, this);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    header->addWidget(m_title);
    header->addStretch(1);
    m_count = PickerStyle::label(QString(), Text::caption, Tone::secondary, this);
    m_count->setObjectName(QStringLiteral("libraryCount"));
    header->addWidget(m_count);
    column->addLayout(header);

    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(12);
    loadingColumn->addStretch(1);
    auto *spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(96, 8);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(
        PickerStyle::label(QStringLiteral("Loading library..."), Text::caption, Tone::secondary, loading), 0,
        Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);

    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        PickerStyle::symbol(QStringLiteral("tray"), 34, PickerStyle::color(Tone::secondary, palette()), empty), 0,
        Qt::AlignHCenter);
    auto *emptyTitle =
        PickerStyle::label(QStringLiteral("No components found"), Text::subheadline, Tone::primary, empty);
    emptyTitle->setFont(weighted(emptyTitle->font(), QFont::Medium));
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto *emptyText = PickerStyle::label(QStringLiteral("Global Intake and Shared Projects contain no matching items."),
                                         Text::caption, Tone::secondary, empty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    auto *listPage = new QWidget(m_stack);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    m_list = new GlobalLibraryRowsView(*this, listPage);
    m_list->setObjectName(QStringLiteral("libraryRows"));
    m_list->setModel(m_model);
    m_delegate = new RowDelegate(*this, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listColumn->addWidget(m_list);
    m_loadNext = new QPushButton(listPage);
    m_loadNext->setObjectName(QStringLiteral("loadNextButton"));
    m_loadNext->setAutoDefault(false);
    connect(m_loadNext, &QPushButton::clicked, m_model, &GlobalLibraryListModel::loadNext);
    listColumn->addWidget(m_loadNext, 0, Qt::AlignHCenter);
    listColumn->addStretch(1);
    m_stack->addWidget(listPage);
    connect(m_model, &GlobalLibraryListModel::modelReset, m_list, &GlobalLibraryRowsView::rowsChanged);
    connect(m_model, &GlobalLibraryListModel::rowsInserted, m_list, &GlobalLibraryRowsView::rowsChanged);
    connect(m_model, &GlobalLibraryListModel::rowsRemoved, m_list, &GlobalLibraryRowsView::rowsChanged);
    connect(m_model, &GlobalLibraryListModel::dataChanged, m_list, &GlobalLibraryRowsView::rowsChanged);
    column->addWidget(m_stack, 1);

    connect(m_model, &GlobalLibraryListModel::stateChanged, this, &GlobalLibrarySettingsListView::refresh);
    refresh();
}

GlobalLibrarySettingsListView::~GlobalLibrarySettingsListView() = default;

void GlobalLibrarySettingsListView::setTitle(const QString &title)
{
    m_title->setText(title);
}

void GlobalLibrarySettingsListView::setItems(const QList<LibraryManagementItem> &items)
{
    m_model->setItems(items);
}

void GlobalLibrarySettingsListView::setLoading(bool loading)
{
    m_model->setLoading(loading);
}

void GlobalLibrarySettingsListView::setFilter(const GlobalLibraryListFilter &filter)
{
    m_model->setFilter(filter);
}

void GlobalLibrarySettingsListView::setActions(GlobalLibraryListActions actions)
{
    m_actions = std::move(actions);
    m_model->setActionsOffered({bool(m_actions.onMoveToProject), bool(m_actions.onCopyToProject),
                                bool(m_actions.onRemoveFromProject), bool(m_actions.onManageCombinedItem)});
    m_list->rowsChanged();
    m_list->doItemsLayout();
}

GlobalLibrarySettingsListView::Page GlobalLibrarySettingsListView::page() const
{
    return Page(m_stack->currentIndex());
}

QStringList GlobalLibrarySettingsListView::shownNames() const
{
    QStringList names;
    if (page() != Page::list) {
        return names;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        names.append(m_model->itemAt(row).matchKey.normalizedName);
    }
    return names;
}

void GlobalLibrarySettingsListView::refresh()
{
    const int count = m_model->displayCount();
    m_count->setText(QStringLiteral("%1 items").arg(count));
    m_count->setVisible(count > 0);
    if (m_model->isLoading()) {
        m_stack->setCurrentIndex(int(Page::loading));
    } else {
        m_stack->setCurrentIndex(int(count == 0 ? Page::empty : Page::list));
    }
    const int next = m_model->loadNextCount();
    m_loadNext->setText(QStringLiteral("Load next %1").arg(next));
    m_loadNext->setVisible(next > 0);
}

QRect GlobalLibrarySettingsListView::actionRect(int row, LibraryEntryAction action) const
{
    const QRect rect = m_list->visualRect(m_model->index(row));
    for (const auto &[shown, area] : m_delegate->geometry(rect, row).buttons) {
        if (shown == action) {
            return area;
        }
    }
    return {};
}

int GlobalLibrarySettingsListView::rowHeight(int row, int width) const
{
    return m_delegate->height(row, width);
}

QRect GlobalLibrarySettingsListView::sourcePathRect(int row, int source) const
{
    return m_delegate->geometry(m_list->visualRect(m_model->index(row)), row).sources.value(source).path;
}

QList<GlobalLibraryRowText> GlobalLibrarySettingsListView::shownTexts(int row) const
{
    return m_delegate->geometry(m_list->visualRect(m_model->index(row)), row).texts;
}

QString GlobalLibrarySettingsListView::shownSourcePath(int row, int source) const
{
    for (const GlobalLibraryRowText &text : shownTexts(row)) {
        if (text.part == GlobalLibraryRowText::Part::sourcePath && text.source == source) {
            return text.text;
        }
    }
    return {};
}

std::optional<LibraryEntryAction> GlobalLibrarySettingsListView::focusedAction() const
{
    const int focused = m_list->focusedActionIndex();
    if (focused < 0) {
        return std::nullopt;
    }
    return m_model->presentationAt(m_list->currentIndex().row()).actions.at(focused);
}

void GlobalLibrarySettingsListView::trigger(int row, LibraryEntryAction action)
{
    const LibraryManagementItem item = m_model->itemAt(row);
    QMetaObject::invokeMethod(
        this, [this, item, action] { run(item, action); }, Qt::QueuedConnection);
}

void GlobalLibrarySettingsListView::run(const LibraryManagementItem &item, LibraryEntryAction action)
{
    std::function<void(const LibraryManagementItem &)> run;
    switch (action) {
    case LibraryEntryAction::move:
        run = m_actions.onMoveToProject;
        break;
    case LibraryEntryAction::copy:
        run = m_actions.onCopyToProject;
        break;
    case LibraryEntryAction::remove:
        run = m_actions.onRemoveFromProject;
        break;
    case LibraryEntryAction::manage:
        run = m_actions.onManageCombinedItem;
        break;
    }
    if (run) {
        run(item);
    }
}

} // namespace mivolk
