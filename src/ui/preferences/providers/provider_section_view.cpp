#include "ui/preferences/providers/provider_section_view.h"

#include "preferences/provider_display.h"
#include "ui/preferences/providers/form_section.h"
#include "ui/preferences/providers/provider_path_editor.h"
#include "ui/preferences/providers/providers_style.h"
#include "ui/preferences/providers/switch_button.h"
#include "ui/style/symbol_icons.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;

namespace {

// A rounded, tinted label: the orange "COMING SOON" and "Coming Soon" marks.
QLabel *makeBadge(const QString &text, const QFont &font, const QColor &color, qreal fillOpacity, int padX, int padY)
{
    auto *badge = style::makeLabel(text, font, color);
    QColor fill = color;
    fill.setAlphaF(fillOpacity);
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 4px; padding: %2px %3px; }")
                             .arg(fill.name(QColor::HexArgb))
                             .arg(padY)
                             .arg(padX));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// A row of the section: a title and a line under it on the left, controls on the right.
QHBoxLayout *makeRow(QWidget *row, const QString &title, QWidget *detail)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(style::makeLabel(title, style::systemFont(13)));
    column->addWidget(detail, 0, Qt::AlignLeft);
    layout->addLayout(column);
    layout->addStretch(1);
    return layout;
}

} // namespace

ProviderSectionView::ProviderSectionView(const ProviderConfig &provider, std::optional<qsizetype> invalidCount,
                                         std::shared_ptr<const PathEditorHost> host, Callbacks callbacks,
                                         QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_providerId(provider.id)
{
    const bool comingSoon = isComingSoon(provider);
    const QColor orange = style::namedColor("orange");

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(style::makeLabel(provider.name, style::systemFont(13, QFont::DemiBold)));
    if (comingSoon) {
        m_badge = makeBadge(QStringLiteral("COMING SOON"), style::systemFont(9, QFont::Bold), orange, 0.15, 4, 2);
        headerLayout->addWidget(m_badge);
    }
    headerLayout->addStretch(1);

    auto *section = new FormSection(header, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(section);

    // Status and switch.
    auto *statusRow = new QWidget(section);
    if (comingSoon) {
        m_status = makeBadge(QStringLiteral("Coming Soon"), style::systemFont(11, QFont::DemiBold), orange, 0.10, 6, 2);
    } else if (provider.isEnabled) {
        m_status = style::makeLabel(QStringLiteral("Enabled"), style::systemFont(11), style::namedColor("green"));
    } else {
        m_status = style::makeLabel(QStringLiteral("Disabled"), style::systemFont(11), style::secondaryColor(this));
    }
    QHBoxLayout *statusLayout = makeRow(statusRow, QStringLiteral("Provider Status"), m_status);
    const qsizetype missing = invalidCount.value_or(0);
    if (missing > 0) {
        m_invalid = style::makeLabel(invalidPathsText(missing), style::systemFont(11, QFont::DemiBold), orange);
        m_invalid->setContentsMargins(0, 0, 4, 0);
        statusLayout->addWidget(m_invalid);
    }
    m_switch = new SwitchButton(statusRow);
    m_switch->setChecked(provider.isEnabled);
    m_switch->setEnabled(!comingSoon);
    m_switch->setAccessibleName(provider.name);
    connect(m_switch, &SwitchButton::clicked, this, [onToggle = callbacks.onToggleEnabled] {
        if (onToggle) {
            onToggle();
        }
    });
    statusLayout->addWidget(m_switch);
    section->addRow(statusRow);

    // Folders, while the provider is on and usable.
    if (provider.isEnabled && !comingSoon) {
        m_editor = new ProviderPathEditor(provider, *m_host, section);
        section->addRow(m_editor);
    }

    // Removal.
    auto *removeRow = new QWidget(section);
    QHBoxLayout *removeLayout = makeRow(removeRow, QStringLiteral("Remove Provider"),
                                        style::makeLabel(QStringLiteral("Delete this provider and its configurations"),
                                                         style::systemFont(11), style::secondaryColor(this)));
    const QColor red = style::namedColor("red");
    QColor redFill = red;
    redFill.setAlphaF(0.10);
    m_remove = new QPushButton(SymbolIcons::icon(QStringLiteral("trash"), red), QStringLiteral("Remove"), removeRow);
    m_remove->setFont(style::systemFont(11));
    m_remove->setIconSize(QSize(11, 11));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; border-radius: 4px; "
                       "padding: 4px 8px; } QPushButton:pressed { background-color: %3; }")
            .arg(red.name(), redFill.name(QColor::HexArgb),
                 QColor(red.red(), red.green(), red.blue(), 60).name(QColor::HexArgb)));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + provider.name);
    connect(m_remove, &QPushButton::clicked, this, [onRemove = callbacks.onRemove] {
        if (onRemove) {
            onRemove();
        }
    });
    removeLayout->addWidget(m_remove);
    section->addRow(removeRow);
}

} // namespace mivolk
