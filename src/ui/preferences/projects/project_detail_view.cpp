/*
 * Shows the Projects tab's right pane from the model's state, switching between a placeholder page
 * and a scrolled project page held in a stack. The constructor builds both pages once and then
 * follows the model: project and selection changes rerun refreshProject, while library, filter and
 * tab changes rerun refreshLibrary. refreshProject fills the header, shows either the
 * missing-folder parts or the library controls, and ends by calling refreshLibrary. refreshLibrary
 * rebuilds the browser's items, filter and actions for the chosen tab. Clicks in the pane go back
 * to the model as calls; besides its widgets, the view keeps only the id of the project it last
 * showed.
 */
#include "ui/preferences/projects/project_detail_view.h"

#include "preferences/projects_tab_model.h"
#include "ui/components/elided_label.h"
#include "ui/components/plain_text.h"
#include "ui/components/vertical_scroll_area.h"
#include "ui/library/global_library_browser.h"
#include "ui/preferences/projects/projects_placeholders.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/window_style.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;
using Weight = ResultStyle::Weight;

ProjectDetailView::ProjectDetailView(ProjectsTabModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    // The order of the pages fixes their indexes: the placeholder is 0 and the project page is 1,
    // which showsPlaceholder and refreshProject depend on.
    m_stack->addWidget(makePlaceholder());
    m_stack->addWidget(makeProjectPage());
    layout->addWidget(m_stack);

    connect(&m_model, &ProjectsTabModel::projectsChanged, this, &ProjectDetailView::refreshProject);
    connect(&m_model, &ProjectsTabModel::selectionChanged, this, &ProjectDetailView::refreshProject);
    connect(&m_model, &ProjectsTabModel::libraryChanged, this, &ProjectDetailView::refreshLibrary);
    connect(&m_model, &ProjectsTabModel::libraryFiltersChanged, this, &ProjectDetailView::refreshLibrary);
    connect(&m_model, &ProjectsTabModel::selectedGlobalLibraryTabChanged, this, &ProjectDetailView::refreshLibrary);
    // The first refresh makes the pane match the model before any signal arrives.
    refreshProject();
}

QWidget *ProjectDetailView::makePlaceholder()
{
    auto *page = new QWidget(m_stack);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(new SymbolLabel(QStringLiteral("folder.badge.gearshape"), 42, QStringLiteral("secondary"), page),
                      0, Qt::AlignHCenter);
    // Both texts start empty; refreshProject chooses them depending on whether any project exists.
    m_placeholderTitle = label(QString(), kTitle3, Tone::primary, page, Weight::semibold);
    m_placeholderText = label(QString(), kBody, Tone::secondary, page);
    m_placeholderText->setAlignment(Qt::AlignHCenter);
    m_placeholderText->setWordWrap(true);
    m_placeholderAdd = new QPushButton(QStringLiteral("Add Project"), page);
    makeProminent(m_placeholderAdd);
    connect(m_placeholderAdd, &QPushButton::clicked, this, [this] { m_model.addProject(); });
    layout->addWidget(m_placeholderTitle, 0, Qt::AlignHCenter);
    layout->addWidget(m_placeholderText);
    layout->addWidget(m_placeholderAdd, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget *ProjectDetailView::makeProjectPage()
{
    m_scroll = new VerticalScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content widget has no parent here; setWidget at the end of this method makes the scroll
    // area take it.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_headerIcon = new SymbolLabel(QStringLiteral("folder.fill"), 24, QStringLiteral("blue"), content);
    header->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    // A long name takes a second line, then is shortened, so the header never pushes the pane wider than the window;
    // the tooltip holds the whole name.
    m_name = new ElidedLabel(QString(), 2, content);
    m_name->setFont(ResultStyle::makeFont(kTitle2, Weight::semibold));
    // Two lines at most, broken only between folders; what does not fit is shortened in the middle, and the
    // tooltip holds the whole path.
    m_path = new ElidedLabel(QString(), 2, content);
    m_path->setWrap(ElidedLabel::Wrap::pathSeparators);
    m_path->setFont(ResultStyle::makeFont(kCaption));
    titles->addWidget(m_name);
    titles->addWidget(m_path);
    header->addLayout(titles, 1);
    m_bulkCopy = new QPushButton(QStringLiteral("Copy All to Project\u2026"), content);
    m_bulkCopy->setIcon(
        ResultStyle::symbolIcon(QStringLiteral("doc.on.doc.fill"), palette().color(QPalette::Highlight)));
    m_bulkCopy->setToolTip(QStringLiteral("Copy all components from this project to another project"));
    // With no project selected the click does nothing, since there is no id to open the bulk-copy
    // sheet for.
    connect(m_bulkCopy, &QPushButton::clicked, this, [this] {
        if (const auto selected = m_model.selectedProject()) {
            m_model.openBulkCopySheet(selected->id);
        }
    });
    header->addWidget(m_bulkCopy, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // The first callback registers a new project; the second asks to remove the selected one, and
    // does nothing when none is selected.
    m_missingPanel = new MissingProjectPanel([this] { m_model.addProject(); },
                                             [this] {
                                                 if (const auto selected = m_model.selectedProject()) {
                                                     m_model.requestRemoveProject(selected->id);
                                                 }
                                             },
                                             content);
    layout->addWidget(m_missingPanel);
    layout->addWidget(new DividerLine(content));

    auto *library = new QWidget(content);
    // The minimum height keeps the library tall enough to use inside the scroll area, even when
    // the window is short.
    library->setMinimumHeight(500);
    auto *libraryLayout = new QVBoxLayout(library);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    libraryLayout->setSpacing(16);
    libraryLayout->addWidget(
        label(QStringLiteral("Global Library"), kHeadline, Tone::primary, library, Weight::semibold));
    m_missingLine = label(QStringLiteral("Project is missing"), kCaption, Tone::secondary, library);
    libraryLayout->addWidget(m_missingLine);

    m_libraryControls = new QWidget(library);
    auto *controls = new QVBoxLayout(m_libraryControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(16);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The group makes the two checkable buttons exclusive, so checking one from the model unchecks
    // the other.
    auto *group = new QButtonGroup(m_libraryControls);
    m_globalTab = new QPushButton(toString(GlobalLibraryTab::globalIntake), m_libraryControls);
    m_sharedTab = new QPushButton(toString(GlobalLibraryTab::sharedProject), m_libraryControls);
    // A segmented picker: one row of exclusive buttons, the chosen one in the accent colour.
    const QPalette &colors = palette();
    // %4 takes the rounded corners of one side and %5, the highlight colour, is used twice, for
    // the checked background and its border.
    const QString segment =
        QStringLiteral("QPushButton { border: 1px solid %1; background: %2; color: %3; padding: 4px 10px; %4 }"
                       "QPushButton:checked { background: %5; color: white; border-color: %5; }");
    const QString border = WindowStyle::primaryColor(colors, 0.2).name(QColor::HexArgb);
    const QString fill = WindowStyle::primaryColor(colors, 0.05).name(QColor::HexArgb);
    const QString text = WindowStyle::primaryColor(colors, 1.0).name(QColor::HexArgb);
    const QString accent = colors.color(QPalette::Highlight).name();
    // The left button gets rounded left corners and the right button rounded right ones, so
    // together the pair reads as one control with square inner edges.
    m_globalTab->setStyleSheet(segment.arg(
        border, fill, text, QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;"), accent));
    m_sharedTab->setStyleSheet(segment.arg(
        border, fill, text, QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;"), accent));
    for (QPushButton *button : {m_globalTab, m_sharedTab}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        group->addButton(button);
        segments->addWidget(button, 1);
    }
    // A click only tells the model; the checked state is set again from the model in
    // refreshLibrary, through the selectedGlobalLibraryTabChanged signal.
    connect(m_globalTab, &QPushButton::clicked, this,
            [this] { m_model.setSelectedGlobalLibraryTab(GlobalLibraryTab::globalIntake); });
    connect(m_sharedTab, &QPushButton::clicked, this,
            [this] { m_model.setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject); });
    // The 8-pixel bottom margin adds to the column's 16-pixel spacing, setting the picker further
    // apart from the filter bar.
    segments->setContentsMargins(0, 0, 0, 8);
    controls->addLayout(segments);
    GlobalLibraryFilterBar::Callbacks callbacks;
    callbacks.onSearchText = [this](const QString &text) { m_model.setSearchText(text); };
    callbacks.onProvider = [this](const std::optional<QString> &provider) { m_model.setSelectedProvider(provider); };
    callbacks.onCategory = [this](const std::optional<ToolCategory> &category) {
        m_model.setSelectedCategory(category);
    };
    callbacks.onRefresh = [this] { m_model.refreshProjectScan(); };
    // The tab fixes the source kind, so its menu is hidden.
    m_library = new GlobalLibraryBrowser(std::move(callbacks), true, m_model.paths(), m_libraryControls);
    controls->addWidget(m_library, 1);
    libraryLayout->addWidget(m_libraryControls, 1);
    libraryLayout->addStretch();
    layout->addWidget(library, 1);
    m_scroll->setWidget(content);
    return m_scroll;
}

GlobalLibraryFilterBar *ProjectDetailView::filterBar() const
{
    return m_library->filterBar();
}

GlobalLibrarySettingsListView *ProjectDetailView::libraryList() const
{
    return m_library->list();
}

bool ProjectDetailView::showsPlaceholder() const
{
    // Index 0 is the placeholder page added first in the constructor.
    return m_stack->currentIndex() == 0;
}

void ProjectDetailView::refreshProject()
{
    const auto selected = m_model.selectedProject();
    if (!selected) {
        // For example, an empty project list shows "Add a Project" together with the Add button,
        // while projects that exist with none selected show "Select a Project" and hide the
        // button.
        const bool none = m_model.projects().isEmpty();
        m_placeholderTitle->setText(none ? QStringLiteral("Add a Project") : QStringLiteral("Select a Project"));
        m_placeholderText->setText(
            none ? QStringLiteral("Global Library copy actions stay disabled until a Project is registered.")
                 : QStringLiteral("Choose a Project to inspect provider status and upcoming Global Library controls."));
        m_placeholderAdd->setVisible(none);
        m_stack->setCurrentIndex(0);
        return;
    }
    const bool missing = selected->status == ProjectStatus::missing;
    m_headerIcon->setSymbol(missing ? QStringLiteral("folder.badge.questionmark") : QStringLiteral("folder.fill"),
                            missing ? QStringLiteral("orange") : QStringLiteral("blue"));
    m_name->setText(selected->displayName);
    m_name->setToolTip(PlainText::toolTip(selected->displayName));
    m_name->setAccessibleName(selected->displayName);
    m_path->setText(selected->canonicalPath);
    m_path->setToolTip(PlainText::toolTip(selected->canonicalPath));
    m_path->setTextColor(WindowStyle::secondaryColor(palette(), 1.0));
    // Refreshing the same project keeps its scroll position; only a change of id scrolls back to
    // the top.
    if (selected->id != m_shownProjectId) {
        // Another project starts at its top.
        m_shownProjectId = selected->id;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // The model decides whether this project can be a bulk-copy source, and the button is hidden
    // rather than disabled when it cannot.
    m_bulkCopy->setVisible(m_model.canBulkCopyFrom(*selected));
    m_missingPanel->setVisible(missing);
    m_missingLine->setVisible(missing);
    // A missing project shows the panel and the "Project is missing" line in place of the tabs,
    // filter bar and list.
    m_libraryControls->setVisible(!missing);
    m_stack->setCurrentIndex(1);
    // refreshLibrary returns at once for a project that is not valid, so a missing one leaves the
    // hidden browser as it was.
    refreshLibrary();
}

void ProjectDetailView::refreshLibrary()
{
    const auto selected = m_model.selectedProject();
    // Without a selected valid project there is nothing to list, and the browser keeps whatever
    // content it had last.
    if (!selected || selected->status != ProjectStatus::valid) {
        return;
    }
    const GlobalLibraryTab tab = m_model.selectedGlobalLibraryTab();
    // Both buttons follow the model's tab, so a tab change made outside this view shows here as
    // well.
    m_globalTab->setChecked(tab == GlobalLibraryTab::globalIntake);
    m_sharedTab->setChecked(tab == GlobalLibraryTab::sharedProject);
    const auto &items = m_model.libraryItems(tab);
    // Until the tab's index is first built the bar shows without a list.
    m_library->list()->setVisible(items.has_value());
    const bool global = tab == GlobalLibraryTab::globalIntake;
    GlobalLibraryBrowserContent content;
    content.title = global ? QStringLiteral("Global Library") : QStringLiteral("Project Library");
    content.isLoading = m_model.isLoadingLibrary();
    // The filter starts with the shared-project source kind; the global tab clears it below and
    // filters the entries itself.
    content.filter = {LibrarySourceKindFilter::sharedProject, m_model.selectedProvider(), m_model.selectedCategory(),
                      m_model.searchText()};
    if (global) {
        // The global-intake entries and the combined ones (a global component the project holds too, managed
        // through the source picker): the filter takes one kind, so the entries are narrowed here.
        content.filter.sourceKind = std::nullopt;
        // Before the index exists, value_or gives an empty list, so the loop adds nothing.
        for (const LibraryManagementItem &item : items.value_or(QList<LibraryManagementItem>())) {
            const LibraryManagementItemState state = item.computedState();
            // Only global-intake and combined entries are kept; an entry in any other state is
            // left out of the Global Intake tab.
            if (state == LibraryManagementItemState::globalIntake || state == LibraryManagementItemState::combined) {
                content.items.append(item);
            }
        }
    } else {
        content.items = items.value_or(QList<LibraryManagementItem>());
    }
    content.providers = m_model.availableProviders();
    // The actions capture the model's address rather than this view, so they call the model
    // directly.
    ProjectsTabModel *model = &m_model;
    GlobalLibraryListActions actions;
    // The Global Intake tab offers only moving into the project; the Shared Project tab offers
    // copying and removal; both tabs can manage a combined item.
    if (global) {
        actions.onMoveToProject = [model](const LibraryManagementItem &item) { model->requestMove(item); };
    } else {
        actions.onCopyToProject = [model](const LibraryManagementItem &item) { model->requestCopy(item); };
        actions.onRemoveFromProject = [model](const LibraryManagementItem &item) {
            model->requestRemoveFromProject(item);
        };
    }
    actions.onManageCombinedItem = [model](const LibraryManagementItem &item) { model->requestManage(item); };
    m_library->setContent(content, std::move(actions));
}

} // namespace mivolk
