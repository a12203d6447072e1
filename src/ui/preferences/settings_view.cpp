/*
 * Implements the settings tab host. The constructor walks the tabs in kTabOrder, skips any tab
 * without a factory, and adds an empty container for each remaining tab, so slot indices match tab
 * indices. buildPage makes a page the first time it is needed, either when its tab is shown or
 * when buildPages runs. The pageShown flag pairs every shown callback with exactly one hidden
 * callback. m_onScreen, set by viewShown and viewHidden, decides whether a tab change shows the
 * new page. m_currentIndex remembers the tab that was current before, because currentChanged
 * reports only the new index.
 */
#include "ui/preferences/settings_view.h"

#include "base/app_logger.h"
#include "ui/style/symbol_icons.h"

#include <QtCore/QEvent>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsView();
}

// This is the bar's order. Tabs are only added in this order and never removed, so m_slots[i]
// always belongs to bar index i.
constexpr SettingsTab kTabOrder[] = {SettingsTab::general, SettingsTab::providers, SettingsTab::projects,
                                     SettingsTab::about};

SettingsTabFactory &factoryFor(SettingsTabFactories &factories, SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return factories.general;
    case SettingsTab::providers:
        return factories.providers;
    case SettingsTab::projects:
        return factories.projects;
    case SettingsTab::about:
        return factories.about;
    }
    // Reached only with a value outside the enum.
    return factories.general;
}

} // namespace

SettingsView::SettingsView(SettingsTabFactories factories, QWidget *parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    tabBar()->setExpanding(false);
    tabBar()->setDrawBase(true);
    setIconSize(QSize(16, 16));
    for (SettingsTab tab : kTabOrder) {
        SettingsTabFactory &factory = factoryFor(factories, tab);
        // A tab without a factory is left out, and the later tabs move one place to the left.
        if (!factory) {
            continue;
        }
        auto slot = std::make_unique<Slot>();
        slot->tab = tab;
        slot->factory = std::move(factory);
        slot->container = new QWidget(this);
        auto *layout = new QVBoxLayout(slot->container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        addTab(slot->container, title(tab));
        m_slots.push_back(std::move(slot));
    }
    updateTabIcons();
    // Recorded before connecting, so the first currentChanged knows which slot to hide. The value
    // is 0 when there is any tab and -1 when there is none.
    m_currentIndex = currentIndex();
    connect(this, &QTabWidget::currentChanged, this, &SettingsView::onCurrentChanged);
}

SettingsView::~SettingsView()
{
    // The pages go while the host still stands: a page's hidden notification may reach back into it.
    disconnect(this, &QTabWidget::currentChanged, this, &SettingsView::onCurrentChanged);
    // hidePage calls hidden only for pages that are shown at the moment.
    for (auto &slot : m_slots) {
        hidePage(*slot);
    }
}

QString SettingsView::title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::providers:
        return QStringLiteral("Providers");
    case SettingsTab::projects:
        return QStringLiteral("Projects");
    case SettingsTab::about:
        return QStringLiteral("About");
    }
    return {};
}

QString SettingsView::symbolName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gear");
    case SettingsTab::providers:
        return QStringLiteral("square.grid.2x2");
    case SettingsTab::projects:
        return QStringLiteral("folder.badge.gearshape");
    case SettingsTab::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

bool SettingsView::hasTab(SettingsTab tab) const
{
    return slotFor(tab) != nullptr;
}

QWidget *SettingsView::page(SettingsTab tab) const
{
    const Slot *slot = slotFor(tab);
    return slot ? slot->page.widget.get() : nullptr;
}

std::optional<SettingsTab> SettingsView::currentTab() const
{
    const int index = currentIndex();
    // currentIndex() is -1 when the bar has no tabs.
    if (index < 0 || index >= int(m_slots.size())) {
        return std::nullopt;
    }
    return m_slots[std::size_t(index)]->tab;
}

void SettingsView::setCurrentTab(SettingsTab tab)
{
    if (Slot *slot = slotFor(tab)) {
        // A tab that is not in the bar is ignored. Choosing the current tab again sends no
        // currentChanged.
        setCurrentWidget(slot->container);
    }
}

SettingsView::Slot *SettingsView::slotAt(int index)
{
    if (index < 0 || index >= int(m_slots.size())) {
        return nullptr;
    }
    return m_slots[std::size_t(index)].get();
}

SettingsView::Slot *SettingsView::slotFor(SettingsTab tab)
{
    // Shares the lookup with the const overload instead of repeating it.
    return const_cast<Slot *>(std::as_const(*this).slotFor(tab));
}

const SettingsView::Slot *SettingsView::slotFor(SettingsTab tab) const
{
    for (const auto &slot : m_slots) {
        if (slot->tab == tab) {
            return slot.get();
        }
    }
    return nullptr;
}

void SettingsView::viewShown()
{
    // A repeated viewShown does nothing, so shown runs once for each appearance.
    if (m_onScreen) {
        return;
    }
    m_onScreen = true;
    qCDebug(log(), "Settings view appeared");
    if (Slot *slot = slotAt(currentIndex())) {
        showPage(*slot);
    }
}

void SettingsView::viewHidden()
{
    if (!m_onScreen) {
        return;
    }
    m_onScreen = false;
    // Uses m_currentIndex, the page shown last, which onCurrentChanged keeps in step with the bar.
    if (Slot *slot = slotAt(m_currentIndex)) {
        hidePage(*slot);
    }
}

void SettingsView::buildPages()
{
    for (auto &slot : m_slots) {
        buildPage(*slot);
    }
}

bool SettingsView::buildPage(Slot &slot)
{
    // The built flag means the factory is called at most once.
    if (slot.built) {
        return slot.page.widget != nullptr; // a factory that made nothing is not asked again
    }
    slot.built = true;
    slot.page = slot.factory();
    if (!slot.page.widget) {
        qCWarning(log(), "⚠️ The %s tab made no page", qUtf8Printable(title(slot.tab)));
        return false;
    }
    slot.container->layout()->addWidget(slot.page.widget.get());
    return true;
}

void SettingsView::showPage(Slot &slot)
{
    // Builds the page on demand. The pageShown check keeps a page from hearing shown twice in a
    // row.
    if (!buildPage(slot) || slot.pageShown) {
        return;
    }
    slot.pageShown = true;
    if (slot.page.shown) {
        slot.page.shown();
    }
}

void SettingsView::hidePage(Slot &slot)
{
    if (!slot.pageShown) {
        return;
    }
    slot.pageShown = false;
    if (slot.page.hidden) {
        slot.page.hidden();
    }
}

void SettingsView::onCurrentChanged(int index)
{
    // Hiding the previous page is harmless while off screen, because hidePage returns early for a
    // page that was not shown.
    if (Slot *previous = slotAt(m_currentIndex)) {
        hidePage(*previous);
    }
    m_currentIndex = index;
    // While off screen the new index is only remembered; viewShown shows that page later.
    if (!m_onScreen) {
        return;
    }
    if (Slot *current = slotAt(index)) {
        showPage(*current);
    }
}

void SettingsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        // The icons are tinted with WindowText, so a palette change has to redraw them.
        updateTabIcons();
    }
    QTabWidget::changeEvent(event);
}

void SettingsView::updateTabIcons()
{
    const QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < int(m_slots.size()); ++i) {
        setTabIcon(i, SymbolIcons::icon(symbolName(m_slots[std::size_t(i)]->tab), color));
    }
}

} // namespace mivolk
