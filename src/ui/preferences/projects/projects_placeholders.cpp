/*
 * Two placeholder widgets for the Projects tab that hold no model; each button just calls a
 * callback passed in at construction. NoProjectsView centres an icon, a headline, a wrapping
 * caption and a prominent add button between two stretches, and it fills the sidebar while the
 * registry is empty. MissingProjectPanel offers locating the folder again or removing the entry,
 * on a background it paints itself.
 */
#include "ui/preferences/projects/projects_placeholders.h"

#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/symbol_icons.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;

NoProjectsView::NoProjectsView(std::function<void()> onAddProject, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    // A stretch above and one below keep the contents centred vertically.
    layout->addStretch();
    layout->addWidget(new SymbolLabel(QStringLiteral("folder.badge.plus"), 34, QStringLiteral("secondary"), this), 0,
                      Qt::AlignHCenter);
    layout->addWidget(
        label(QStringLiteral("No Projects yet"), kHeadline, Tone::primary, this, ResultStyle::Weight::semibold), 0,
        Qt::AlignHCenter);
    ToneLabel *caption =
        label(QStringLiteral("Register a local folder to enable Project-specific Global Library installs."), kCaption,
              Tone::secondary, this);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    m_add = new QPushButton(QStringLiteral("Add Project"), this);
    makeProminent(m_add);
    // The callback is copied into the lambda and runs on every click.
    connect(m_add, &QPushButton::clicked, this, [onAddProject] { onAddProject(); });
    layout->addWidget(m_add, 0, Qt::AlignHCenter);
    layout->addStretch();
}

MissingProjectPanel::MissingProjectPanel(std::function<void()> onLocate, std::function<void()> onRemove,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("Project folder is missing"), kHeadline, Tone::primary, this,
                            ResultStyle::Weight::semibold));
    // The caption wraps, so the long text follows the panel's width.
    ToneLabel *caption = label(QStringLiteral("The registry entry is preserved. Locate the moved folder by adding it "
                                              "again, or remove this registry entry without deleting files."),
                               kCaption, Tone::secondary, this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto *buttons = new QHBoxLayout;
    m_locate = new QPushButton(QStringLiteral("Locate Folder\u2026"), this);
    m_remove = new QPushButton(QStringLiteral("Remove from Projects"), this);
    // The remove button's text is set to the system's named red through a style sheet.
    m_remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(SystemColors::named("red").name()));
    connect(m_locate, &QPushButton::clicked, this, [onLocate] { onLocate(); });
    connect(m_remove, &QPushButton::clicked, this, [onRemove] { onRemove(); });
    buttons->addWidget(m_locate);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    layout->addLayout(buttons);
}

// Replaces the default painting with an orange-tinted panel drawn by paintTintedPanel.
void MissingProjectPanel::paintEvent(QPaintEvent *)
{
    paintTintedPanel(this, QStringLiteral("orange"), 0.12, 10);
}

} // namespace mivolk
