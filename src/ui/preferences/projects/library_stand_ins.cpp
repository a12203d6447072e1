// STAND-IN for the library's filter bar and list (see the header).
#include "ui/preferences/projects/library_stand_ins.h"

#include "projects/library_text.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/window_style.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mivolk {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;

namespace {

// Full height of each row; paint and editorEvent both cut 2 pixels off the top and the bottom, so
// the visible card is 36 pixels tall with a 4-pixel gap between cards.
constexpr int kRowHeight = 40;
// Height of every action button, which is centred vertically on the card.
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;

// The button caption. buttonRects also measures it to size the button, so a changed title moves
// every button's painted area and its click area. Any value not listed gives an empty string.
QString actionTitle(LibraryRowAction action)
{
    switch (action) {
    case LibraryRowAction::move:
        return QStringLiteral("Move");
    case LibraryRowAction::copy:
        return QStringLiteral("Copy");
    case LibraryRowAction::manage:
        return QStringLiteral("Manage");
    case LibraryRowAction::remove:
        return QStringLiteral("Remove");
    }
    return {};
}

// Decides which buttons a row gets from the item's computed state and the callbacks that are set.
// An unset callback or an empty item gives no button. The list order is the left-to-right order,
// so a shared-project row shows Copy, then Remove. paint, editorEvent, actions and actionRect all
// call this, so the drawn buttons and the clickable ones stay the same.
QList<LibraryRowAction> rowActions(const LibraryManagementItem &item, const LibraryListActions &actions)
{
    QList<LibraryRowAction> offered;
    switch (item.computedState()) {
    case LibraryManagementItemState::globalIntake:
        if (actions.onMoveToProject) {
            offered.append(LibraryRowAction::move);
        }
        break;
    case LibraryManagementItemState::sharedProject:
        if (actions.onCopyToProject) {
            offered.append(LibraryRowAction::copy);
        }
        if (actions.onRemoveFromProject) {
            offered.append(LibraryRowAction::remove);
        }
        break;
    case LibraryManagementItemState::combined:
        if (actions.onManageCombinedItem) {
            offered.append(LibraryRowAction::manage);
        }
        break;
    case LibraryManagementItemState::empty:
        break;
    }
    return offered;
}

// Lays the buttons out from right to left, starting 8 pixels inside the row's right edge. Each is
// its title width plus 18 wide, with kButtonGap between them, and is prepended so the result
// follows the actions order. Example: right edge 499, "Copy" 30 px and "Remove" 46 px wide. Remove
// is 64 wide and spans x 428..491; right becomes 421. Copy is 48 wide and spans 374..421.
QList<QRect> buttonRects(const QRect &row, const QList<LibraryRowAction> &actions, const QFontMetrics &metrics)
{
    QList<QRect> rects;
    int right = row.right() - 8;
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        const int width = metrics.horizontalAdvance(actionTitle(actions.at(i))) + 18;
        rects.prepend(QRect(right - width + 1, row.center().y() - kButtonHeight / 2, width, kButtonHeight));
        right -= width + kButtonGap;
    }
    return rects;
}

// An item passes only if its computed state equals sourceKind exactly and, when a provider or
// category filter is set, it matches that too. query must already be lowercase, because rebuild
// lowers it once. An empty query lets every item through that got past the filters. Otherwise a
// substring of the name, provider id, provider display name or category name is enough.
bool passes(const LibraryManagementItem &item, const LibraryListContent &content, const QString &query)
{
    if (item.computedState() != content.sourceKind) {
        return false;
    }
    if (content.provider && item.matchKey.providerID != *content.provider) {
        return false;
    }
    if (content.category && item.matchKey.category != *content.category) {
        return false;
    }
    if (query.isEmpty()) {
        return true;
    }
    return item.matchKey.normalizedName.toLower().contains(query) ||
           item.matchKey.providerID.toLower().contains(query) ||
           providerDisplayName(item.matchKey.providerID).toLower().contains(query) ||
           displayName(item.matchKey.category).toLower().contains(query);
}

} // namespace

// MARK: filter bar

LibraryFilterBarStandIn::LibraryFilterBarStandIn(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search components..."));
    m_search->setClearButtonEnabled(true);
    m_providers = new QComboBox(this);
    m_categories = new QComboBox(this);
    // Index 0 carries no data; the activated handler maps it to nullopt. Every other entry stores
    // toString(category) as its data, which toolCategoryFromString turns back into a category.
    m_categories->addItem(QStringLiteral("All Categories"));
    for (const ToolCategory category : kAllToolCategories) {
        m_categories->addItem(displayName(category), toString(category));
    }
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(
        ResultStyle::symbolIcon(QStringLiteral("arrow.clockwise"), WindowStyle::secondaryColor(palette(), 1.0)));
    m_refresh->setToolTip(QStringLiteral("Refresh project scan"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh project scan"));
    m_refresh->setAutoRaise(true);
    layout->addWidget(m_search, 1);
    layout->addWidget(m_providers);
    layout->addWidget(m_categories);
    layout->addWidget(m_refresh);
    // textEdited fires only on a user's edit, so setState's setText does not call onSearchText
    // back.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_callbacks.onSearchText(text); });
    // activated fires on a user's choice but not on setCurrentIndex, so setState can rebuild this
    // menu without causing callbacks. Index 0 is "All Providers".
    connect(m_providers, &QComboBox::activated, this, [this](int index) {
        const QString id = m_providers->itemData(index).toString();
        m_callbacks.onProvider(index == 0 ? std::nullopt : std::optional<QString>(id));
    });
    connect(m_categories, &QComboBox::activated, this, [this](int index) {
        m_callbacks.onCategory(index == 0 ? std::nullopt
                                          : toolCategoryFromString(m_categories->itemData(index).toString()));
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_callbacks.onRefresh(); });
}

void LibraryFilterBarStandIn::setState(const QString &searchText, const QStringList &providers,
                                       const std::optional<QString> &provider,
                                       const std::optional<ToolCategory> &category)
{
    // Setting the same text again is skipped, so a round trip of what the user typed does not
    // reset the field's cursor.
    if (m_search->text() != searchText) {
        m_search->setText(searchText);
    }
    // The provider menu is rebuilt on every call, from the providers the caller passes.
    m_providers->clear();
    m_providers->addItem(QStringLiteral("All Providers"));
    for (const QString &id : providers) {
        m_providers->addItem(providerDisplayName(id), id);
    }
    // A selected provider that is no longer in the list still gets an entry of its own, so
    // findData finds it and the menu keeps showing the choice.
    if (provider && !providers.contains(*provider)) {
        m_providers->addItem(providerDisplayName(*provider), *provider);
    }
    m_providers->setCurrentIndex(provider ? m_providers->findData(*provider) : 0);
    // The category is found by its string data, the same key the constructor stored.
    m_categories->setCurrentIndex(category ? m_categories->findData(toString(*category)) : 0);
}

// MARK: list

class LibraryListStandIn::RowDelegate final : public QStyledItemDelegate {
public:
    // Fonts and their metrics are built once per delegate. The metrics are initialised from the
    // fonts, so the fonts must stay declared before them.
    explicit RowDelegate(LibraryListStandIn *owner)
        : QStyledItemDelegate(owner), m_owner(owner),
          m_nameFont(ResultStyle::makeFont(kBody, ResultStyle::Weight::medium)),
          m_captionFont(ResultStyle::makeFont(kCaption)),
          m_buttonFont(ResultStyle::makeFont(kCaption, ResultStyle::Weight::medium)), m_nameMetrics(m_nameFont),
          m_captionMetrics(m_captionFont), m_buttonMetrics(m_buttonFont)
    {
    }

    // Only the height counts: the list keeps uniform item sizes, and each row takes the full
    // viewport width.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // As wide as the list shows; the rows are laid out to the width they get.
        return {1, kRowHeight};
    }

    // The list items are blank; each row is drawn from the owner's m_displayItems at the same
    // index.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        // Ignores a row index that no longer has an item behind it.
        if (row < 0 || row >= m_owner->m_displayItems.size()) {
            return;
        }
        const LibraryManagementItem &item = m_owner->m_displayItems.at(row);
        const QPalette &palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect.adjusted(0, 2, 0, -2);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect), 6, 6);
        painter->fillPath(card, WindowStyle::primaryColor(palette, 0.04));

        const QList<LibraryRowAction> actions = rowActions(item, m_owner->m_actions);
        const QList<QRect> buttons = buttonRects(rect, actions, m_buttonMetrics);
        // The text ends 8 pixels left of the first button, or of the card when there are no
        // buttons.
        const int textRight = buttons.isEmpty() ? rect.right() - 8 : buttons.first().left() - 8;
        // Text block with 10 px left padding and 3 px above and below. The name sits at the bottom
        // of the upper half; the caption starts 1 px below the middle.
        const QRect text(rect.left() + 10, rect.top() + 3, textRight - rect.left() - 10, rect.height() - 6);
        painter->setFont(m_nameFont);
        painter->setPen(WindowStyle::primaryColor(palette, 1.0));
        painter->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                          m_nameMetrics.elidedText(item.matchKey.normalizedName, Qt::ElideRight, text.width()));
        // The caption is the first source's label, or empty for an item without sources.
        const QString place = item.sources.isEmpty() ? QString() : item.sources.first().displayLabel();
        painter->setFont(m_captionFont);
        painter->setPen(WindowStyle::secondaryColor(palette, 1.0));
        painter->drawText(text.adjusted(0, text.height() / 2 + 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          m_captionMetrics.elidedText(place, Qt::ElideRight, text.width()));

        painter->setFont(m_buttonFont);
        for (qsizetype i = 0; i < actions.size(); ++i) {
            // Remove is drawn in red; every other action uses the highlight colour.
            const bool destructive = actions.at(i) == LibraryRowAction::remove;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(buttons.at(i)), 5, 5);
            painter->fillPath(shape, WindowStyle::primaryColor(palette, 0.08));
            painter->setPen(destructive ? SymbolLabel::color(QStringLiteral("red"), palette)
                                        : palette.color(QPalette::Highlight));
            painter->drawText(buttons.at(i), Qt::AlignCenter, actionTitle(actions.at(i)));
        }
        painter->restore();
    }

    // Acts on mouse release only. Returning true takes the event, so the click does not reach the
    // view's own handling.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = index.row();
        if (row < 0 || row >= m_owner->m_displayItems.size()) {
            return false;
        }
        const QList<LibraryRowAction> actions = rowActions(m_owner->m_displayItems.at(row), m_owner->m_actions);
        // Rebuilds the same font and inset that paint uses, so a click lands on the button exactly
        // where it was drawn.
        const QList<QRect> buttons =
            buttonRects(option.rect.adjusted(0, 2, 0, -2), actions,
                        QFontMetrics(ResultStyle::makeFont(kCaption, ResultStyle::Weight::medium)));
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            if (buttons.at(i).contains(mouse->position().toPoint())) {
                m_owner->run(row, actions.at(i));
                return true;
            }
        }
        return false;
    }

private:
    LibraryListStandIn *m_owner;
    QFont m_nameFont;
    QFont m_captionFont;
    QFont m_buttonFont;
    QFontMetrics m_nameMetrics;
    QFontMetrics m_captionMetrics;
    QFontMetrics m_buttonMetrics;
};

LibraryListStandIn::LibraryListStandIn(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    m_title = label(QString(), kHeadline, Tone::primary, this, ResultStyle::Weight::semibold);
    m_count = label(QString(), kCaption, Tone::secondary, this);
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_count);
    layout->addLayout(header);

    // Page order matters: 0 is loading, 1 is empty and 2 is the entries; rebuild and shownNames
    // use these indices.
    m_stack = new QStackedWidget(this);
    auto *loading = label(QStringLiteral("Loading library..."), kCaption, Tone::secondary, m_stack);
    loading->setAlignment(Qt::AlignCenter);
    auto *empty = new QWidget(m_stack);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(new SymbolLabel(QStringLiteral("tray"), 34, QStringLiteral("secondary"), empty), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(
        label(QStringLiteral("No components found"), kSubheadline, Tone::primary, empty, ResultStyle::Weight::medium),
        0, Qt::AlignHCenter);
    ToneLabel *emptyText = label(QStringLiteral("Global Intake and Shared Projects contain no matching items."),
                                 kCaption, Tone::secondary, empty);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();

    auto *entries = new QWidget(m_stack);
    auto *entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(0, 0, 0, 0);
    entriesLayout->setSpacing(8);
    m_list = new QListWidget(entries);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Every row is kRowHeight, so the view can size all rows from a single hint.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no background, so the panel behind it shows between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_delegate = new RowDelegate(this);
    m_list->setItemDelegate(m_delegate);
    m_loadNext = new QPushButton(entries);
    // Each click opens one more page; rebuild then appends only the rows that are now in range.
    connect(m_loadNext, &QPushButton::clicked, this, [this] {
        m_visibleLimit += kPageSize;
        rebuild();
    });
    entriesLayout->addWidget(m_list, 1);
    entriesLayout->addWidget(m_loadNext, 0, Qt::AlignHCenter);
    m_stack->addWidget(loading);
    m_stack->addWidget(empty);
    m_stack->addWidget(entries);
    layout->addWidget(m_stack, 1);
    setMinimumHeight(320);
}

LibraryListStandIn::~LibraryListStandIn() = default;

QLabel *LibraryListStandIn::countLabel() const
{
    return m_count;
}

// The page limit goes back to one page only when the source or a filter changes. New items or a
// loading flip under the same filters keep the pages already opened.
void LibraryListStandIn::setContent(LibraryListContent content, LibraryListActions actions)
{
    if (content.provider != m_content.provider || content.category != m_content.category ||
        content.searchText != m_content.searchText || content.sourceKind != m_content.sourceKind) {
        m_visibleLimit = kPageSize;
    }
    m_content = std::move(content);
    m_actions = std::move(actions);
    rebuild();
}

void LibraryListStandIn::rebuild()
{
    // Lowercased once here for every call to passes.
    const QString query = m_content.searchText.toLower();
    m_displayItems.clear();
    for (const LibraryManagementItem &item : m_content.items) {
        if (passes(item, m_content, query)) {
            m_displayItems.append(item);
        }
    }
    // stable_sort keeps the input order among equal names. QString's operator< compares code
    // units, so the order is case-sensitive: "Zeta" comes before "alpha".
    std::stable_sort(m_displayItems.begin(), m_displayItems.end(), [](const auto &a, const auto &b) {
        return a.matchKey.normalizedName < b.matchKey.normalizedName;
    });
    m_title->setText(m_content.title);
    // The count covers every matching item, not just the rows of the open pages.
    m_count->setText(m_displayItems.isEmpty() ? QString() : QStringLiteral("%1 items").arg(m_displayItems.size()));
    m_count->setVisible(!m_displayItems.isEmpty());
    // Loading wins over the items that are already there. The title and count are still updated
    // first.
    if (m_content.isLoading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_displayItems.isEmpty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    // Example: 250 matches with a limit of 100 gives 100 rows and the button "Load next 100". At
    // limit 200, 50 remain and it reads "Load next 50". At 300, all 250 are shown and the button
    // hides.
    const int shown = std::min<int>(m_visibleLimit, int(m_displayItems.size()));
    // Rows are only trimmed from or added to the end, with repainting paused. The viewport is then
    // repainted in full, because rows that were kept may now stand for different items.
    m_list->setUpdatesEnabled(false);
    while (m_list->count() > shown) {
        delete m_list->takeItem(m_list->count() - 1);
    }
    while (m_list->count() < shown) {
        m_list->addItem(QString());
    }
    m_list->setUpdatesEnabled(true);
    m_list->viewport()->update();
    const qsizetype remaining = m_displayItems.size() - shown;
    m_loadNext->setVisible(remaining > 0);
    m_loadNext->setText(QStringLiteral("Load next %1").arg(std::min<qsizetype>(remaining, kPageSize)));
}

void LibraryListStandIn::run(int row, LibraryRowAction action)
{
    // The item is copied, so a callback that calls setContent, and with it rebuilds
    // m_displayItems, still gets a valid item.
    const LibraryManagementItem item = m_displayItems.at(row);
    // Any action other than move, copy or manage maps to the remove callback.
    const auto &call = action == LibraryRowAction::move     ? m_actions.onMoveToProject
                       : action == LibraryRowAction::copy   ? m_actions.onCopyToProject
                       : action == LibraryRowAction::manage ? m_actions.onManageCombinedItem
                                                            : m_actions.onRemoveFromProject;
    // An unset callback makes the click do nothing.
    if (call) {
        call(item);
    }
}

// Empty unless the entries page is current; otherwise the names of the rows built, in display
// order.
QStringList LibraryListStandIn::shownNames() const
{
    QStringList names;
    if (m_stack->currentIndex() != 2) {
        return names;
    }
    for (int row = 0; row < m_list->count(); ++row) {
        names.append(m_displayItems.at(row).matchKey.normalizedName);
    }
    return names;
}

// row must be a valid index into the displayed items.
QList<LibraryRowAction> LibraryListStandIn::actions(int row) const
{
    return rowActions(m_displayItems.at(row), m_actions);
}

// Returns an empty rect when the row does not offer the action. Otherwise it repeats paint's inset
// and font on the row's visual rect, so the result is in viewport coordinates and matches what is
// drawn.
QRect LibraryListStandIn::actionRect(int row, LibraryRowAction action) const
{
    const QList<LibraryRowAction> offered = actions(row);
    const qsizetype at = offered.indexOf(action);
    if (at < 0) {
        return {};
    }
    const QRect rowRect = m_list->visualItemRect(m_list->item(row)).adjusted(0, 2, 0, -2);
    return buttonRects(rowRect, offered, QFontMetrics(ResultStyle::makeFont(kCaption, ResultStyle::Weight::medium)))
        .at(at);
}

} // namespace mivolk
