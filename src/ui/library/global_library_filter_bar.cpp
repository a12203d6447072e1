/*
 * Builds the library's filter bar and its capsule-shaped menu buttons. The constructor lays out a
 * search row and a row of pills, and wires each edit, click and menu entry straight to the
 * matching callback. Nothing here stores a chosen filter. setState() brings values back: it
 * updates the search text, the clear button and the pill labels, and rebuilds the provider menu
 * only when the provider list changed. filterMenu() builds every pill menu the same way, with a
 * clearing entry that passes nullopt first and then one entry per value.
 */
#include "ui/library/global_library_filter_bar.h"

#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using Tone = PickerStyle::Tone;

// Only inactive pills use this outline; active ones stroke with the accent instead.
QColor separatorColor(const QPalette &palette)
{
    return WindowStyle::primaryColor(palette, 0.2);
}

// A menu whose first entry clears the selection, then a divider, then one entry per value.
template <class Value>
QMenu *filterMenu(QWidget *parent, const QString &clearTitle, const QStringList &titles, const QList<Value> &values,
                  const std::function<void(const std::optional<Value> &)> &store)
{
    // Parented to the bar, so the menu is deleted with it unless rebuildProviderMenu() replaces it
    // first.
    auto *menu = new QMenu(parent);
    // Every entry checks `store`, because any Callbacks member may be left empty.
    QObject::connect(menu->addAction(clearTitle), &QAction::triggered, parent, [store] {
        if (store) {
            store(std::nullopt);
        }
    });
    menu->addSeparator();
    // Titles and values are paired by position, so `titles` needs at least values.size() entries.
    for (qsizetype index = 0; index < values.size(); ++index) {
        QAction *action = menu->addAction(titles.at(index));
        // Each lambda captures its own copy of the value, so the entry keeps it after the loop
        // moves on.
        const Value value = values.at(index);
        QObject::connect(action, &QAction::triggered, parent, [store, value] {
            if (store) {
                store(value);
            }
        });
    }
    return menu;
}

} // namespace

FilterPill::FilterPill(QWidget *parent) : QToolButton(parent)
{
    // InstantPopup opens the menu on any click, so the whole pill is the trigger.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets Tab reach the pill; paintEvent then draws a dotted ring around it.
    setFocusPolicy(Qt::StrongFocus);
}

QFont FilterPill::pillFont() const
{
    QFont pill = font();
    // Scales the font to 11/13 of the widget's size with an 8-point floor. For example, 13 pt
    // gives 11 pt, while 9 pt would give about 7.6 and is raised to 8. A font set in pixels
    // reports -1 here and also ends at 8.
    pill.setPointSizeF(std::max(8.0, font().pointSizeF() * 11.0 / 13.0));
    pill.setWeight(QFont::Medium);
    return pill;
}

void FilterPill::setState(const FilterPillState &state)
{
    m_state = state;
    setText(state.label);
    setAccessibleName(state.label);
    // The size hint depends on the label, so the layout is told before the repaint.
    updateGeometry();
    update();
}

QColor FilterPill::textColor() const
{
    if (!m_state.isActive) {
        return WindowStyle::primaryColor(palette(), 1.0);
    }
    // White on the accent reads poorly in the light appearance: black there.
    return WindowStyle::isDark(palette()) ? QColor(Qt::white) : QColor(Qt::black);
}

QSize FilterPill::sizeHint() const
{
    const QFontMetrics metrics(pillFont());
    // Adds 10 px each side and 4 px above and below, matching the text rect in paintEvent. A label
    // 40 px wide with a 16 px line height gives a 60×24 hint.
    return {metrics.horizontalAdvance(m_state.label) + 20, metrics.height() + 8};
}

void FilterPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px strokes from being clipped at the widget edges.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height turns both ends into full semicircles.
    const qreal radius = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    const QColor accent = palette().color(QPalette::Highlight);
    if (m_state.isActive) {
        painter.fillPath(capsule, accent);
        QColor outline = accent;
        outline.setAlphaF(0.8);
        painter.setPen(QPen(outline, 1.0));
    } else {
        painter.fillPath(capsule, palette().color(QPalette::Base));
        painter.setPen(QPen(separatorColor(palette()), 0.5));
    }
    painter.drawPath(capsule);
    // The focus ring is drawn over the normal outline rather than replacing it.
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1.0, Qt::DotLine));
        painter.drawPath(capsule);
    }
    painter.setFont(pillFont());
    painter.setPen(textColor());
    painter.drawText(rect().adjusted(10, 4, -10, -4), Qt::AlignCenter, m_state.label);
}

GlobalLibraryFilterBar::GlobalLibraryFilterBar(Callbacks callbacks, bool hideSourceKindFilter, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("GlobalLibraryFilterBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *firstRow = new QHBoxLayout;
    firstRow->setSpacing(10);
    auto *searchBox = new QFrame(this);
    searchBox->setObjectName(QStringLiteral("librarySearchBox"));
    // The background colour is read from the palette once, here; a later palette change does not
    // restyle the box.
    searchBox->setStyleSheet(QStringLiteral("#librarySearchBox { background: %1; border-radius: 8px; }")
                                 .arg(palette().color(QPalette::Base).name(QColor::HexArgb)));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->setSpacing(6);
    auto *glass = PickerStyle::symbol(QStringLiteral("magnifyingglass"), 14,
                                      PickerStyle::color(Tone::secondary, palette()), searchBox);
    glass->setFixedWidth(16);
    searchRow->addWidget(glass);
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search components..."));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textEdited fires only for user edits, not for setText() in setState(), so values handed back
    // do not echo into onSearchText.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        if (m_callbacks.onSearchText) {
            m_callbacks.onSearchText(text);
        }
    });
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(searchBox);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(
        SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), PickerStyle::color(Tone::secondary, palette())));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    // No taller than the field and its room kept while hidden: typing must not move the field or the pills.
    const int side = m_search->sizeHint().height();
    m_clear->setFixedSize(side, side);
    m_clear->setIconSize(QSize(14, 14));
    QSizePolicy keepRoom = m_clear->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keepRoom);
    m_clear->hide();
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // clear() does not emit textEdited, so the empty search is reported explicitly below.
        m_search->clear();
        m_clear->hide();
        if (m_callbacks.onSearchText) {
            m_callbacks.onSearchText(QString());
        }
    });
    searchRow->addWidget(m_clear);
    firstRow->addWidget(searchBox, 1);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(
        SymbolIcons::icon(QStringLiteral("arrow.clockwise"), PickerStyle::color(Tone::primary, palette())));
    m_refresh->setToolTip(QStringLiteral("Refresh project scan"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh project scan"));
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onRefresh) {
            m_callbacks.onRefresh();
        }
    });
    firstRow->addWidget(m_refresh);
    column->addLayout(firstRow);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    // When hidden, m_sourceKind stays nullptr, and setState() checks for that.
    if (!hideSourceKindFilter) {
        m_sourceKind = new FilterPill(this);
        m_sourceKind->setObjectName(QStringLiteral("sourceKindPill"));
        // The kinds are paired with sourceKindTitles() by position.
        const QList<LibrarySourceKindFilter> kinds(kAllLibrarySourceKindFilters.begin(),
                                                   kAllLibrarySourceKindFilters.end());
        m_sourceKind->setMenu(filterMenu<LibrarySourceKindFilter>(this, GlobalLibraryFilterMenus::allSources,
                                                                  GlobalLibraryFilterMenus::sourceKindTitles(), kinds,
                                                                  m_callbacks.onSourceKind));
        pills->addWidget(m_sourceKind);
    }
    // Its menu is built by rebuildProviderMenu(), since providers arrive only through setState().
    m_provider = new FilterPill(this);
    m_provider->setObjectName(QStringLiteral("providerPill"));
    pills->addWidget(m_provider);
    m_category = new FilterPill(this);
    m_category->setObjectName(QStringLiteral("categoryPill"));
    const QList<ToolCategory> categories(kAllToolCategories.begin(), kAllToolCategories.end());
    m_category->setMenu(filterMenu<ToolCategory>(this, GlobalLibraryFilterMenus::allCategories,
                                                 GlobalLibraryFilterMenus::categoryTitles(), categories,
                                                 m_callbacks.onCategory));
    pills->addWidget(m_category);
    // The stretch keeps the pills packed to the left.
    pills->addStretch(1);
    column->addLayout(pills);
    // With m_providers still empty, the first provider menu holds only its clearing entry.
    rebuildProviderMenu();
    // Gives every pill its label for the cleared selection before the presenter's first
    // setState().
    setState({}, {}, std::nullopt, std::nullopt, std::nullopt);
}

void GlobalLibraryFilterBar::rebuildProviderMenu()
{
    QMenu *old = m_provider->menu();
    m_provider->setMenu(filterMenu<QString>(this, GlobalLibraryFilterMenus::allProviders,
                                            GlobalLibraryFilterMenus::providerTitles(m_providers), m_providers,
                                            m_callbacks.onProvider));
    if (old != nullptr) {
        // deleteLater defers deletion to the event loop, so an action of the old menu still being
        // handled stays alive.
        old->deleteLater();
    }
}

void GlobalLibraryFilterBar::setState(const QString &searchText, const QStringList &providers,
                                      const std::optional<QString> &provider,
                                      const std::optional<ToolCategory> &category,
                                      const std::optional<LibrarySourceKindFilter> &sourceKind)
{
    // Setting equal text would move the cursor to the end while the user types, so only differing
    // text is applied.
    if (m_search->text() != searchText) {
        m_search->setText(searchText);
    }
    m_clear->setVisible(!searchText.isEmpty());
    // Comparing the lists avoids rebuilding the provider menu on every update.
    if (providers != m_providers) {
        m_providers = providers;
        rebuildProviderMenu();
    }
    if (m_sourceKind != nullptr) {
        m_sourceKind->setState(GlobalLibraryFilterMenus::sourceKindPill(sourceKind));
    }
    m_provider->setState(GlobalLibraryFilterMenus::providerPill(provider));
    m_category->setState(GlobalLibraryFilterMenus::categoryPill(category));
}

} // namespace mivolk
