/*
 * Builds the Add Provider dialog over an AddProviderSheetModel. The name field and the template
 * buttons write into the model, and every change calls refresh, which rebuilds the path preview,
 * enables Add from canAdd and refits the dialog's size. Confirming asks the model for a provider;
 * only when it yields one is the provider passed to the callback and the dialog accepted. The home
 * directory given to the model is also used to shorten the paths shown in the preview.
 */
#include "ui/preferences/providers/add_provider_sheet.h"

#include "preferences/provider_display.h"
#include "ui/preferences/providers/providers_style.h"
#include "ui/style/window_style.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;
using style::Tone;
using style::Weight;

AddProviderSheet::AddProviderSheet(QString homeDirectory, std::function<void(const ProviderConfig &)> onConfirm,
                                   QWidget *parent)
    : QDialog(parent), m_model(std::move(homeDirectory)), m_onConfirm(std::move(onConfirm))
{
    setWindowTitle(QStringLiteral("Add Provider"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    layout->addWidget(style::toneLabel(QStringLiteral("Add Provider"), 14, Tone::primary, Weight::semibold, this));

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Provider name"));
    m_name->setAccessibleName(QStringLiteral("Provider name"));
    // Every keystroke stores the name and rebuilds the preview, because the listed paths and Add's
    // state follow the name.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model.providerName = text;
        refresh();
    });
    layout->addWidget(m_name);

    // The template picker: a row of exclusive buttons, one per template.
    auto *picker = new QWidget(this);
    picker->setAccessibleName(QStringLiteral("Template"));
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // A segmented control: the chosen segment in the accent colour.
    const QPalette &pal = palette();
    // The palette colours are read once here, when the style sheet is built.
    picker->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; background: %2; color: %3; padding: 3px 6px; }"
                       "QToolButton:checked { background: %4; color: %5; }")
            .arg(WindowStyle::secondaryColor(pal, 0.35).name(QColor::HexArgb), pal.color(QPalette::Button).name(),
                 pal.color(QPalette::ButtonText).name(), pal.color(QPalette::Highlight).name(),
                 pal.color(QPalette::HighlightedText).name()));
    auto *group = new QButtonGroup(picker);
    // In an exclusive group, checking one button unchecks the previous one, which also emits
    // toggled(false); the handler below acts only on the newly checked button.
    group->setExclusive(true);
    for (ProviderTemplate providerTemplate : kAllProviderTemplates) {
        auto *button = new QToolButton(picker);
        button->setText(toString(providerTemplate));
        button->setCheckable(true);
        button->setFont(ResultStyle::makeFont(11));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // This initial check happens before the toggled connection is made, so it triggers no
        // refresh; the constructor's final refresh covers the starting state.
        button->setChecked(providerTemplate == m_model.selectedTemplate);
        group->addButton(button);
        pickerLayout->addWidget(button);
        // Kept so templateButton can look up the button for a template.
        m_templates[providerTemplate] = button;
        connect(button, &QToolButton::toggled, this, [this, providerTemplate](bool checked) {
            if (checked) {
                m_model.selectedTemplate = providerTemplate;
                refresh();
            }
        });
    }
    layout->addWidget(picker);

    m_preview = new QWidget(this);
    m_previewLayout = new QVBoxLayout(m_preview);
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewLayout->setSpacing(2);
    layout->addWidget(m_preview);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Return should reach Add, the default button, rather than Cancel after Cancel has taken
    // focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &AddProviderSheet::confirm);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    // The first refresh fills the preview and sizes the sheet before it is shown.
    refresh();
}

QAbstractButton *AddProviderSheet::templateButton(ProviderTemplate providerTemplate) const
{
    const auto it = m_templates.find(providerTemplate);
    // Answers nullptr for a template that has no button.
    return it == m_templates.end() ? nullptr : it->second;
}

QStringList AddProviderSheet::previewLines() const
{
    QStringList lines;
    // Only direct children of the preview are read, which are the labels refresh added, in their
    // creation order.
    for (const QLabel *label : m_preview->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        lines.append(label->text());
    }
    return lines;
}

void AddProviderSheet::refresh()
{
    // Empties the preview layout and deletes the old labels; otherwise they would stay children of
    // the preview and still be listed by previewLines.
    while (QLayoutItem *item = m_previewLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<AddProviderSheetModel::PreviewItem> items = m_model.previewItems();
    // There are three outcomes: paths give a heading plus one monospaced line per path, no paths
    // with the model's note flag give an italic note, and otherwise the preview stays empty.
    if (!items.isEmpty()) {
        m_previewLayout->addWidget(
            style::toneLabel(QStringLiteral("Paths to create:"), 10, Tone::secondary, Weight::medium, m_preview));
        for (const AddProviderSheetModel::PreviewItem &item : items) {
            ToneLabel *line = style::toneLabel(abbreviatePath(item.path, m_model.homeDirectory()), 9, Tone::secondary,
                                               Weight::regular, m_preview);
            line->setFont(ResultStyle::makeFont(9, Weight::regular, /*monospaced=*/true));
            m_previewLayout->addWidget(line);
        }
    } else if (m_model.showsEmptyProviderNote()) {
        ToneLabel *note = style::toneLabel(QStringLiteral("No paths (empty provider)"), 10, Tone::secondary,
                                           Weight::regular, m_preview);
        QFont italic = note->font();
        italic.setItalic(true);
        note->setFont(italic);
        m_previewLayout->addWidget(note);
    }
    // Labels are shown at once so the layout counts them in its size hint below.
    for (QLabel *line : m_preview->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        line->show(); // now, not once the event loop comes back: the sheet's size depends on it
    }
    m_add->setEnabled(m_model.canAdd());
    // The design's 300 x 200, grown where the preview needs more room than that.
    m_previewLayout->invalidate();
    layout()->invalidate();
    layout()->activate();
    setFixedSize(layout()->sizeHint().expandedTo(QSize(kWidth, kHeight)));
}

void AddProviderSheet::confirm()
{
    const std::optional<ProviderConfig> provider = m_model.makeProvider();
    // When the model yields no provider, nothing is handed on and the sheet stays open.
    if (!provider) {
        return;
    }
    // The callback may be empty; the sheet is still accepted.
    if (m_onConfirm) {
        m_onConfirm(*provider);
    }
    accept();
}

} // namespace mivolk
