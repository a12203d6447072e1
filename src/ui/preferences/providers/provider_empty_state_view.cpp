/*
 * Builds the placeholder shown for a provider that has no folders yet: a heading, a message naming
 * the provider, a "Suggested paths" block of chip buttons kept in a flow layout, and a "Browse..."
 * button. Each time the view is shown it asks the host's detectSuggestions for the provider's
 * folders and rebuilds the chips. A chip click takes its suggestion out of m_detected, drops its
 * button and hands the path to the host's addPath. Browse goes through chooseFolderFor with the
 * category that browseTargetCategory picks. The view keeps a reference to the host, so the host
 * has to outlive it.
 */
#include "ui/preferences/providers/provider_empty_state_view.h"

#include "ui/components/plain_text.h"
#include "ui/preferences/providers/flow_layout.h"
#include "ui/preferences/providers/provider_path_editor.h"
#include "ui/preferences/providers/providers_style.h"
#include "ui/style/symbol_icons.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;
using style::Tone;
using style::Weight;

ProviderEmptyStateView::ProviderEmptyStateView(ProviderConfig provider, const PathEditorHost &host, QWidget *parent)
    : QWidget(parent), m_provider(std::move(provider)), m_host(host)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(
        style::toneLabel(QStringLiteral("No paths configured"), 11, Tone::secondary, Weight::semibold, this));
    QLabel *message = style::toneLabel(QStringLiteral("Add folders where Mivolk should search for ") + m_provider.name +
                                           QStringLiteral(" items."),
                                       10, Tone::secondary, Weight::regular, this);
    message->setWordWrap(true);
    layout->addWidget(message);

    m_suggestions = new QWidget(this);
    auto *suggestionsLayout = new QVBoxLayout(m_suggestions);
    suggestionsLayout->setContentsMargins(0, 0, 0, 0);
    suggestionsLayout->setSpacing(4);
    suggestionsLayout->addWidget(
        style::toneLabel(QStringLiteral("Suggested paths"), 9, Tone::secondary, Weight::medium, m_suggestions));
    m_chipArea = new QWidget(m_suggestions);
    new FlowLayout(6, m_chipArea);
    suggestionsLayout->addWidget(m_chipArea);
    // The block stays hidden until rebuildChips finds at least one detected suggestion.
    m_suggestions->hide();
    layout->addWidget(m_suggestions);

    m_browse =
        new QPushButton(SymbolIcons::icon(QStringLiteral("folder.badge.plus"), palette().color(QPalette::ButtonText)),
                        QStringLiteral("Browse..."), this);
    m_browse->setFont(ResultStyle::makeFont(10));
    m_browse->setIconSize(QSize(11, 11));
    m_browse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_browse, &QPushButton::clicked, this, &ProviderEmptyStateView::browse);
    layout->addWidget(m_browse, 0, Qt::AlignLeft);
}

QList<QPushButton *> ProviderEmptyStateView::chips() const
{
    // Buttons already hidden by addSuggested stay children until deleteLater runs, so they are
    // filtered out here. Only direct children of the chip area count.
    QList<QPushButton *> shown = m_chipArea->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    shown.removeIf([](const QPushButton *chip) { return chip->isHidden(); });
    return shown;
}

void ProviderEmptyStateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadDetectedPaths();
}

void ProviderEmptyStateView::loadDetectedPaths()
{
    // With no detectSuggestions callback the suggestions are empty, and rebuildChips then hides
    // the whole block.
    m_detected = m_host.detectSuggestions ? m_host.detectSuggestions(m_provider.id) : ProviderSuggestions{};
    rebuildChips();
}

void ProviderEmptyStateView::rebuildChips()
{
    // The old chips are deleted at once, before the new ones are made, so repeated shows never
    // stack up duplicate buttons.
    qDeleteAll(m_chipArea->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly));
    auto *flow = static_cast<FlowLayout *>(m_chipArea->layout());
    for (const ProviderSuggestions::Chip &chip : m_detected.chips()) {
        auto *button = new QPushButton(PlainText::buttonText(chip.label), m_chipArea);
        button->setFont(ResultStyle::makeFont(9));
        // The object name carries the category, which lets addSuggested find this chip's button
        // again.
        button->setObjectName(toString(chip.category));
        button->setToolTip(PlainText::toolTip(chip.path));
        // Only the category is captured. A click looks the suggestion up again in m_detected, so a
        // stale button does nothing.
        connect(button, &QPushButton::clicked, this, [this, category = chip.category] { addSuggested(category); });
        flow->addWidget(button);
    }
    m_suggestions->setVisible(!m_detected.isEmpty());
}

void ProviderEmptyStateView::addSuggested(ToolCategory category)
{
    // take removes the suggestion from m_detected. A second click for the same category, made
    // before the button is gone, finds nothing and returns early.
    const std::optional<ProviderSuggestions::Chip> chip = m_detected.take(category);
    if (!chip) {
        return;
    }
    // hide makes the button vanish at once. deleteLater is used because the clicked button's own
    // signal is still being delivered.
    for (QPushButton *button : chips()) {
        if (button->objectName() == toString(category)) {
            button->hide();
            button->deleteLater();
        }
    }
    m_suggestions->setVisible(!m_detected.isEmpty());
    // addPath is called last, after this view's chips and visibility are already settled.
    if (m_host.addPath) {
        m_host.addPath(category, chip->path);
    }
}

void ProviderEmptyStateView::browse()
{
    chooseFolderFor(m_host, this, folderPanelMessage(m_provider.name), browseTargetCategory(m_provider));
}

} // namespace mivolk
