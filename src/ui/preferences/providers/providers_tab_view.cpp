/*
 * Builds the Providers tab from its model and keeps it in step. Each model signal marks one part
 * of the form stale and queues a rebuild, which swaps in freshly built widgets for that part and
 * keeps the scroll position. Each provider section gets its own copy of an editor host whose
 * callbacks reach the model, guarded where they may run after it is gone. Sheets and confirmation
 * boxes are opened and closed to mirror the model's state, and closes made by the user are
 * reported back. A count of nested event loops holds a rebuild off until menus and folder panels
 * return.
 */
#include "ui/preferences/providers/providers_tab_view.h"

#include "ui/components/message_box_fit.h"
#include "ui/components/plain_text.h"
#include "ui/components/vertical_scroll_area.h"
#include "ui/preferences/providers/add_provider_sheet.h"
#include "ui/preferences/providers/model_provider_sheet.h"
#include "ui/preferences/providers/provider_section_view.h"
#include "ui/preferences/providers/providers_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;
using style::Tone;
using style::Weight;

namespace {

struct ToolbarEntry {
    const char *title;
    const char *symbol;
    const char *help;
};

// Order matches ToolbarAction, since toolbarButton indexes m_toolbar by the enum value and
// buildToolbar connects the buttons by the same indices.
constexpr ToolbarEntry kToolbar[] = {
    {"Add Provider", "plus", "Add a new provider"},
    {"Add Model Provider", "server.rack", "Add a new model provider"},
    {"Remove Invalid Paths", "trash", "Remove all invalid paths"},
    {"Reset to Defaults", "arrow.counterclockwise", "Reset provider configuration to defaults"},
};

// A flat, icon-only button; the name serves as both accessible name and tooltip, so the spoken and
// the hover text agree.
QToolButton *makeIconButton(const QString &symbol, const QColor &color, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(SymbolIcons::icon(symbol, color));
    button->setIconSize(QSize(14, 14));
    button->setAccessibleName(name);
    button->setToolTip(PlainText::toolTip(name));
    return button;
}

// Used as the footer of the empty Providers section, and otherwise as the single line of the
// overview.
const QString kInstructionText = QStringLiteral("Configure tool provider paths below.");

// "No providers configured", "No model providers configured": a row in the secondary colour and italic.
QWidget *italicRow(const QString &text, QWidget *parent)
{
    ToneLabel *label = style::toneLabel(text, 13, Tone::secondary, Weight::regular, parent);
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
    label->setContentsMargins(0, 8, 0, 8);
    return label;
}

// Replaces the widget a holder shows; the old one goes once the event loop is back, since the action that caused
// the rebuild may still be running inside it.
void replaceContent(QVBoxLayout *holder, QWidget *&current, QWidget *next)
{
    if (current) {
        current->hide();
        current->deleteLater();
    }
    // The holder appends the new widget; the old one is hidden, so the layout gives it no space
    // while it waits for deletion.
    current = next;
    holder->addWidget(next);
}

} // namespace

ProvidersTabView::ProvidersTabView(std::unique_ptr<ProvidersTabModel> model, FolderChooser chooseFolder,
                                   QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    // isMissing and detectSuggestions capture the raw pointer, so they rely on the view, which
    // owns the model, still existing when they run.
    ProvidersTabModel *tab = m_model.get();
    // Guarded: a menu's action or a chosen folder may arrive after a nested event loop, when the tab may be gone.
    const QPointer<ProvidersTabModel> guarded(tab);
    m_host.isMissing = [tab](const QString &path) { return tab->isPathMissing(path); };
    // createFolder and reveal check the guard and report false once the model is gone.
    m_host.createFolder = [guarded](const QString &path) { return guarded && guarded->createFolder(path); };
    m_host.reveal = [guarded](const QString &path) { return guarded && guarded->revealPath(path); };
    m_host.detectSuggestions = [tab](const QString &providerId) { return tab->detectSuggestions(providerId); };
    m_host.chooseFolder = std::move(chooseFolder);
    // Wraps a menu's or folder panel's nested loop: while the count is above zero rebuild()
    // returns early, and when the outermost loop ends a waiting rebuild is queued again. If the
    // view is already gone the loop still runs, just uncounted.
    m_host.runNested = [view = QPointer<ProvidersTabView>(this)](const std::function<void()> &loop) {
        if (!view) {
            loop();
            return;
        }
        ++view->m_nestedLoops;
        loop();
        // The view is checked again since the loop may have destroyed it; with two nested loops
        // only the second decrement, reaching 0, queues the rebuild. Passing false, false leaves
        // the stale flags as they are.
        if (view && --view->m_nestedLoops == 0 && view->rebuildPending()) {
            view->scheduleRebuild(false, false);
        }
    };
    // Each section's host starts as a copy of m_host, so every field set here reaches every
    // section built afterwards.
    m_host.homeDirectory = tab->homeDirectory();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar(layout);

    m_scroll = new VerticalScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(m_scroll);
    content->setMinimumSize(400, 300);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 16, 20, 20);
    contentLayout->setSpacing(20);
    // Two holders keep the providers part above the model part; each part is replaced whole inside
    // its own holder.
    m_providersHolder = new QVBoxLayout;
    m_providersHolder->setContentsMargins(0, 0, 0, 0);
    m_modelHolder = new QVBoxLayout;
    m_modelHolder->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(m_providersHolder);
    contentLayout->addLayout(m_modelHolder);
    // The stretch keeps the sections at the top when they are shorter than the viewport.
    contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);

    // Each list's signal marks only its own part stale, so a change to one list leaves the other's
    // widgets in place.
    connect(tab, &ProvidersTabModel::providersChanged, this, [this] { scheduleRebuild(true, false); });
    connect(tab, &ProvidersTabModel::modelProvidersChanged, this, [this] { scheduleRebuild(false, true); });
    connect(tab, &ProvidersTabModel::activeSheetChanged, this, &ProvidersTabView::syncSheet);
    connect(tab, &ProvidersTabModel::resetConfirmationChanged, this, &ProvidersTabView::syncResetConfirmation);
    connect(tab, &ProvidersTabModel::removeConfirmationChanged, this, &ProvidersTabView::syncRemoveConfirmation);

    // The first build runs at once rather than queued, so the tab has content from construction
    // on.
    rebuildProviders();
    rebuildModelProviders();
    updateToolbar();
}

ProvidersTabView::~ProvidersTabView()
{
    // The sheets and confirmations talk to the model: they go first.
    delete m_sheet.data();
    delete m_confirmation.data();
    // Members are destroyed after this body, m_model among them, and the QWidget base only after
    // that; disconnecting first keeps signals the model emits while it is being destroyed from
    // reaching this half-destroyed view.
    disconnect(m_model.get(), nullptr, this, nullptr);
}

void ProvidersTabView::tabShown()
{
    m_model->tabShown();
}

void ProvidersTabView::tabHidden() {}

void ProvidersTabView::buildToolbar(QVBoxLayout *layout)
{
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 6, 12, 6);
    barLayout->setSpacing(4);
    barLayout->addStretch(1);
    // Four buttons, one per kToolbar entry; their icons are set in updateToolbar so they can
    // follow palette changes.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(QString::fromLatin1(kToolbar[i].title));
        button->setToolTip(QString::fromLatin1(kToolbar[i].help));
        button->setAccessibleDescription(QString::fromLatin1(kToolbar[i].help));
        button->setIconSize(QSize(14, 14));
        barLayout->addWidget(button);
        m_toolbar[i] = button;
    }
    connect(m_toolbar[0], &QToolButton::clicked, m_model.get(), &ProvidersTabModel::openAddProviderSheet);
    connect(m_toolbar[1], &QToolButton::clicked, m_model.get(), &ProvidersTabModel::openAddModelProviderSheet);
    connect(m_toolbar[2], &QToolButton::clicked, m_model.get(), &ProvidersTabModel::removeAllInvalidPathsTapped);
    connect(m_toolbar[3], &QToolButton::clicked, m_model.get(), &ProvidersTabModel::requestReset);
    layout->addWidget(bar);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette linePalette = line->palette();
    // A plain one-pixel rule under the toolbar in a faint secondary colour.
    linePalette.setColor(QPalette::WindowText, WindowStyle::secondaryColor(palette(), 0.25));
    line->setPalette(linePalette);
    layout->addWidget(line);
}

void ProvidersTabView::updateToolbar()
{
    // Icons are drawn in the current button text colour, hence redone on each palette change; the
    // remove-invalid button is enabled only while the model says it can remove something.
    const QColor color = palette().color(QPalette::ButtonText);
    for (int i = 0; i < 4; ++i) {
        m_toolbar[i]->setIcon(SymbolIcons::icon(QString::fromLatin1(kToolbar[i].symbol), color));
    }
    m_toolbar[2]->setEnabled(m_model->canRemoveInvalidPaths());
}

QToolButton *ProvidersTabView::toolbarButton(ToolbarAction action) const
{
    // addProvider is 0 through resetToDefaults at 3, matching kToolbar and the array's four slots.
    return m_toolbar[static_cast<int>(action)];
}

QList<ProviderSectionView *> ProvidersTabView::providerSections() const
{
    // Empty before the first build. An old area waiting for deleteLater is no longer
    // m_providersArea, so its sections are not returned; findChildren searches recursively.
    return m_providersArea ? m_providersArea->findChildren<ProviderSectionView *>() : QList<ProviderSectionView *>{};
}

ProviderSectionView *ProvidersTabView::providerSection(const QString &providerId) const
{
    // Linear search by id; if two sections share an id, the first one found wins.
    for (ProviderSectionView *section : providerSections()) {
        if (section->providerId() == providerId) {
            return section;
        }
    }
    return nullptr;
}

void ProvidersTabView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Labels and icons take their colours when built, so a palette change redraws the toolbar and
    // rebuilds both parts.
    if (event->type() == QEvent::PaletteChange) {
        updateToolbar();
        scheduleRebuild(true, true);
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Back in the window, perhaps from a file manager: folders made or deleted meanwhile are marked as they are.
        m_model->refreshPathCache();
    }
}

bool ProvidersTabView::rebuildPending() const
{
    return m_rebuildQueued || m_providersStale || m_modelProvidersStale;
}

// The stale flags are OR-ed, so several signals before the queued call still run rebuild() once,
// covering every part asked for: providersChanged then modelProvidersChanged sets both flags and
// queues one call.
void ProvidersTabView::scheduleRebuild(bool providers, bool modelProviders)
{
    m_providersStale = m_providersStale || providers;
    m_modelProvidersStale = m_modelProvidersStale || modelProviders;
    if (m_rebuildQueued) {
        return;
    }
    m_rebuildQueued = true;
    // Once the event loop is back: the change may come from inside a widget the rebuild replaces.
    QMetaObject::invokeMethod(this, &ProvidersTabView::rebuild, Qt::QueuedConnection);
}

void ProvidersTabView::rebuild()
{
    // Cleared first, so a change made during the rebuild can queue another.
    m_rebuildQueued = false;
    // The stale flags stay set here, so when the nested loop ends runNested finds rebuildPending
    // true and queues this again.
    if (m_nestedLoops > 0) {
        // A menu or folder panel runs for a widget the rebuild would free; the rebuild follows once it returns.
        return;
    }
    // The offset is saved before the widgets change; activating the layout afterwards gives the
    // content its new height, so the restored value is not clamped against the old range.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (m_providersStale) {
        m_providersStale = false;
        rebuildProviders();
    }
    if (m_modelProvidersStale) {
        m_modelProvidersStale = false;
        rebuildModelProviders();
    }
    updateToolbar();
    m_scroll->widget()->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// The new area is built off-screen and swapped in at the end, so the old sections stay intact
// until replaceContent retires them.
void ProvidersTabView::rebuildProviders()
{
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    // The empty case is decided by providers(), while the sections come from
    // displayableProviders().
    if (m_model->providers().isEmpty()) {
        auto *section = new SettingsSection(QStringLiteral("Providers"), kInstructionText, area);
        section->group()->addRow(italicRow(QStringLiteral("No providers configured"), section->group()));
        section->footer()->setFont(ResultStyle::makeFont(12));
        layout->addWidget(section);
    } else {
        auto *overview = new SettingsSection(QStringLiteral("Overview"), QString(), area);
        ToneLabel *line = style::toneLabel(kInstructionText, 11, Tone::secondary, Weight::regular, overview->group());
        line->setContentsMargins(0, 8, 0, 8);
        overview->group()->addRow(line);
        layout->addWidget(overview);
        ProvidersTabModel *tab = m_model.get();
        const QPointer<ProvidersTabModel> guarded(tab);
        for (const ProviderConfig &provider : m_model->displayableProviders()) {
            // Each section's editor reaches the tab with its own provider's id.
            auto host = std::make_shared<PathEditorHost>(m_host);
            // The id is captured per section with the guarded pointer: an editor action arriving
            // after the model is gone does nothing.
            host->addPath = [guarded, id = provider.id](ToolCategory category, const QString &path) {
                if (guarded) {
                    guarded->addPath(path, id, category);
                }
            };
            host->removePath = [guarded, id = provider.id](ToolCategory category, const QString &path) {
                if (guarded) {
                    guarded->removePath(path, id, category);
                }
            };
            // Before the tab's first folder check the host has no isMissing, so the editor cannot
            // ask about missing folders, just as the section shows no count.
            if (!tab->hasPathCache()) {
                host->isMissing = {};
            }
            ProviderSectionView::Callbacks callbacks;
            // The provider is captured by value, so the callback hands the model the provider as
            // it was when this section was built.
            callbacks.onToggleEnabled = [tab, provider] { tab->toggleProviderEnabled(provider); };
            callbacks.onRemove = [tab, provider] { tab->requestRemoveProvider(provider); };
            // nullopt means not checked yet; a value of 0 means checked with nothing missing.
            const std::optional<qsizetype> invalid =
                tab->hasPathCache() ? std::optional(tab->invalidCount(provider)) : std::nullopt;
            layout->addWidget(new ProviderSectionView(provider, invalid, std::move(host), callbacks, area));
        }
    }
    replaceContent(m_providersHolder, m_providersArea, area);
}

// Rebuilt whole like the providers part; the heading and description always show, with an italic
// placeholder row when there are no endpoints.
void ProvidersTabView::rebuildModelProviders()
{
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(
        QStringLiteral("Model APIs"),
        QStringLiteral("Configure dynamically fetched model providers (like OpenRouter, 9Router)."), area);
    const QList<ProvidersTabModel::ModelProviderRow> rows = m_model->modelProviderRows();
    if (rows.isEmpty()) {
        section->group()->addRow(italicRow(QStringLiteral("No model providers configured"), section->group()));
    }
    ProvidersTabModel *tab = m_model.get();
    for (const ProvidersTabModel::ModelProviderRow &row : rows) {
        auto *rowWidget = new QWidget(section->group());
        // A row is named by its endpoint id and its buttons "edit" and "delete", so a row and its
        // actions can be found by name.
        rowWidget->setObjectName(row.id);
        auto *rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(style::toneLabel(row.name, 13, Tone::primary, Weight::semibold, rowWidget));
        column->addWidget(style::toneLabel(row.prefixLine, 10, Tone::primary, Weight::regular, rowWidget));
        column->addWidget(style::toneLabel(row.urlLine, 10, Tone::primary, Weight::regular, rowWidget));
        rowLayout->addLayout(column, 1);
        QToolButton *edit = makeIconButton(QStringLiteral("pencil"), SystemColors::named(QStringLiteral("blue")),
                                           QStringLiteral("Edit ") + row.name, rowWidget);
        edit->setObjectName(QStringLiteral("edit"));
        // The model is the connection's context, so the connection ends if the model goes first;
        // the id is captured by value.
        connect(edit, &QToolButton::clicked, tab, [tab, id = row.id] { tab->editModelProvider(id); });
        rowLayout->addWidget(edit);
        rowLayout->addSpacing(8);
        QToolButton *remove = makeIconButton(QStringLiteral("trash"), SystemColors::named(QStringLiteral("red")),
                                             QStringLiteral("Delete ") + row.name, rowWidget);
        remove->setObjectName(QStringLiteral("delete"));
        connect(remove, &QToolButton::clicked, tab, [tab, id = row.id] { tab->removeModelProvider(id); });
        rowLayout->addWidget(remove);
        section->group()->addRow(rowWidget);
    }
    layout->addWidget(section);
    replaceContent(m_modelHolder, m_modelArea, area);
}

void ProvidersTabView::syncSheet()
{
    // A sheet already open for the same id means nothing to do, so a repeated signal does not
    // reopen it.
    const std::optional<ProvidersTabModel::ActiveSheet> active = m_model->activeSheet();
    const QString id = active ? active->id() : QString();
    if (m_sheet && id == m_sheetId) {
        return;
    }
    if (m_sheet) {
        // Closed from the model (a confirmed sheet, or another one asked for): the sheet may still be in its own
        // handler, so it goes later.
        QDialog *old = m_sheet;
        m_sheet = nullptr;
        // Disconnected before closing, so its finished handler does not report to the model a
        // close the model itself caused.
        disconnect(old, nullptr, this, nullptr);
        old->close();
        old->deleteLater();
    }
    m_sheetId = id;
    if (!active) {
        return;
    }
    QDialog *sheet = nullptr;
    if (active->kind == ProvidersTabModel::SheetKind::addProvider) {
        ProvidersTabModel *tab = m_model.get();
        sheet = new AddProviderSheet(
            m_model->homeDirectory(), [tab](const ProviderConfig &config) { tab->addNewProvider(config); }, this);
    } else {
        sheet = new ModelProviderSheet(m_model->makeModelProviderSheetModel(), this);
    }
    // Qt::Sheet attaches it to the window where the platform supports sheets; WA_DeleteOnClose
    // frees it after a user close, and m_sheet, a QPointer, then reads null.
    sheet->setWindowFlag(Qt::Sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closed by the user (Escape, "Cancel", the confirm button of the endpoint sheet): the model hears of it.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the current sheet reports back; a sheet the model replaced was disconnected, so a
        // finished from it is ignored.
        if (m_sheet == sheet) {
            m_sheet = nullptr;
            m_sheetId.clear();
            m_model->closeSheet();
        }
    });
    m_sheet = sheet;
    // open() shows it window-modal and returns at once, so no nested loop runs here.
    sheet->open();
}

void ProvidersTabView::closeConfirmation()
{
    // Disconnected before closing, so the close is not reported to the model as a dismissal;
    // WA_DeleteOnClose frees the box.
    if (m_confirmation) {
        QMessageBox *old = m_confirmation;
        m_confirmation = nullptr;
        disconnect(old, nullptr, this, nullptr);
        old->close();
    }
}

void ProvidersTabView::syncConfirmation(const Confirmation &confirmation)
{
    // Only a box with this confirmation's name is closed, so the reset flag going false never
    // closes an open remove box, and the other way round.
    if (!confirmation.wanted) {
        if (m_confirmation && m_confirmation->objectName() == confirmation.name) {
            closeConfirmation();
        }
        return;
    }
    // A wanted confirmation replaces any box on show, even the other kind, without reporting that
    // one as dismissed.
    closeConfirmation();
    auto *box = new QMessageBox(this);
    box->setObjectName(confirmation.name);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Mivolk"));
    box->setText(confirmation.title);
    PlainText::setInformativeText(*box, confirmation.message);
    // The destructive action is the default button, so Enter confirms; Cancel, Escape or closing
    // the window count as a dismissal.
    QPushButton *destructive = box->addButton(confirmation.action, QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(destructive);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closed in any way but the destructive button: dismissed.
    connect(box, &QMessageBox::finished, this,
            [this, box, confirm = confirmation.confirm, dismiss = confirmation.dismiss] {
                // A box the model closed or replaced is no longer m_confirmation, so a late
                // finished from it does nothing.
                if (m_confirmation != box) {
                    return;
                }
                // Cleared before calling back: if the model's signal re-enters syncConfirmation,
                // it does not find this box as the one on show.
                m_confirmation = nullptr;
                if (box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole) {
                    confirm();
                } else {
                    dismiss();
                }
            });
    fitMessageBoxToText(*box);
    m_confirmation = box;
    box->open();
}

void ProvidersTabView::syncResetConfirmation()
{
    ProvidersTabModel *tab = m_model.get();
    // The name ties the box to this confirmation; whether it is wanted is read from the model each
    // time the signal fires.
    syncConfirmation(
        {QStringLiteral("reset"), tab->showsResetConfirmation(), QStringLiteral("Reset to Defaults?"),
         QStringLiteral("This will restore the default provider configuration. Any custom providers will be removed."),
         QStringLiteral("Reset"), [tab] { tab->confirmReset(); }, [tab] { tab->dismissResetConfirmation(); }});
}

void ProvidersTabView::syncRemoveConfirmation()
{
    ProvidersTabModel *tab = m_model.get();
    // Wanted exactly while the model holds a provider to remove; the message is read from the
    // model at that moment.
    syncConfirmation({QStringLiteral("remove"), tab->providerToRemove().has_value(), QStringLiteral("Remove Provider?"),
                      tab->removeProviderMessage(), QStringLiteral("Remove"), [tab] { tab->confirmRemoveProvider(); },
                      [tab] { tab->dismissRemoveConfirmation(); }});
}

} // namespace mivolk
