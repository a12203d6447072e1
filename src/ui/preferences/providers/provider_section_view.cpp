/*
 * Builds one provider's block in the settings form. It has an optional "COMING SOON" header badge
 * and a "Provider Status" row with the missing-folder count, a status caption and an on/off
 * switch. It also holds the path editor while the provider is enabled and usable, and a "Remove
 * Provider" row. Clicks on the switch and on Remove only call the callbacks copied from Callbacks;
 * everything shown comes from the ProviderConfig given at construction, and nothing here changes
 * it afterwards. The host is kept through a shared_ptr member, so the path editor's reference to
 * it stays valid for as long as this view exists.
 */
#include "ui/preferences/providers/provider_section_view.h"

#include "preferences/provider_display.h"
#include "ui/preferences/providers/provider_path_editor.h"
#include "ui/preferences/providers/providers_style.h"
#include "ui/preferences/settings_form.h"
#include "ui/style/symbol_icons.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;
using style::Tone;
using style::Weight;

namespace {

// The provider's switch shows what the tab's list says: a click only reports, it never flips the switch itself.
class ProviderSwitch final : public ToggleSwitch {
public:
    using ToggleSwitch::ToggleSwitch;

protected:
    // Left empty so a click never changes the check state set in the constructor; the clicked
    // signal still fires and reaches onToggleEnabled.
    void nextCheckState() override {}
};

// Tints a label's background as a rounded badge: the orange "COMING SOON" and "Coming Soon" marks.
void makeBadge(QLabel *label, qreal fillOpacity, int padX, int padY)
{
    // The fill alpha sets the badge's strength: 0.15 for the header badge and 0.10 for the status
    // caption. HexArgb keeps that alpha in the style sheet colour.
    QColor fill = SystemColors::named(QStringLiteral("orange"));
    fill.setAlphaF(fillOpacity);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 4px; padding: %2px %3px; }")
                             .arg(fill.name(QColor::HexArgb))
                             .arg(padY)
                             .arg(padX));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace

ProviderSectionView::ProviderSectionView(const ProviderConfig &provider, std::optional<qsizetype> invalidCount,
                                         std::shared_ptr<const PathEditorHost> host, Callbacks callbacks,
                                         QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_providerId(provider.id)
{
    const bool comingSoon = isComingSoon(provider);
    auto *section = new SettingsSection(provider.name, QString(), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(section);
    if (comingSoon) {
        m_badge = style::toneLabel(QStringLiteral("COMING SOON"), 9, Tone::orange, Weight::semibold);
        // The label's font is taken and made bold explicitly on top of the semibold weight given
        // to toneLabel.
        QFont bold = m_badge->font();
        bold.setBold(true);
        m_badge->setFont(bold);
        makeBadge(m_badge, 0.15, 4, 2);
        section->addHeaderAccessory(m_badge);
    }

    // Status, missing folders and switch.
    auto *controls = new QWidget;
    auto *controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(4);
    // No count at all (nullopt) is treated as zero, and no missing-folder label is added.
    const qsizetype missing = invalidCount.value_or(0);
    if (missing > 0) {
        m_invalid = style::toneLabel(invalidPathsText(missing), 11, Tone::orange, Weight::semibold, controls);
        m_invalid->setContentsMargins(0, 0, 4, 0);
        controlsLayout->addWidget(m_invalid);
    }
    m_switch = new ProviderSwitch(controls);
    m_switch->setChecked(provider.isEnabled);
    // A coming-soon provider shows its switch in the stored state, but the switch cannot be
    // clicked.
    m_switch->setEnabled(!comingSoon);
    m_switch->setAccessibleName(provider.name);
    // The callback is copied into the lambda, so it stays valid after the Callbacks argument is
    // gone.
    connect(m_switch, &ToggleSwitch::clicked, this, [onToggle = callbacks.onToggleEnabled] {
        if (onToggle) {
            onToggle();
        }
    });
    controlsLayout->addWidget(m_switch);
    auto *statusRow = new SettingsRow(QStringLiteral("Provider Status"), QString(), controls, section->group());
    auto *status = static_cast<ToneLabel *>(statusRow->caption());
    if (comingSoon) {
        status->setText(QStringLiteral("Coming Soon"));
        status->setTone(Tone::orange);
        status->setFont(ResultStyle::makeFont(11, Weight::semibold));
        makeBadge(status, 0.10, 6, 2);
    } else {
        // For a usable provider the caption reads "Enabled" in green or "Disabled" in the
        // secondary tone, following provider.isEnabled.
        status->setText(provider.isEnabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        status->setTone(provider.isEnabled ? Tone::green : Tone::secondary);
    }
    m_status = status;
    section->group()->addRow(statusRow);

    // Folders, while the provider is on and usable.
    if (provider.isEnabled && !comingSoon) {
        m_editor = new ProviderPathEditor(provider, *m_host, section->group());
        section->group()->addRow(m_editor);
    }

    // Removal.
    const QColor red = SystemColors::named(QStringLiteral("red"));
    // The Remove button uses three strengths of red: the text in full red, a 10% fill at rest and
    // a 22% fill while pressed.
    QColor fill = red;
    fill.setAlphaF(0.10);
    QColor pressed = red;
    pressed.setAlphaF(0.22);
    m_remove = new QPushButton(SymbolIcons::icon(QStringLiteral("trash"), red), QStringLiteral("Remove"));
    m_remove->setFont(ResultStyle::makeFont(11));
    m_remove->setIconSize(QSize(11, 11));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; "
                                           "border-radius: 4px; padding: 4px 8px; } "
                                           "QPushButton:pressed { background-color: %3; }")
                                .arg(red.name(), fill.name(QColor::HexArgb), pressed.name(QColor::HexArgb)));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + provider.name);
    // Like the switch, Remove only reports the click through the copied onRemove; nothing is
    // removed here.
    connect(m_remove, &QPushButton::clicked, this, [onRemove = callbacks.onRemove] {
        if (onRemove) {
            onRemove();
        }
    });
    section->group()->addRow(new SettingsRow(QStringLiteral("Remove Provider"),
                                             QStringLiteral("Delete this provider and its configurations"), m_remove,
                                             section->group()));
}

} // namespace mivolk
