/*
 * Builds the two-segment control for the Antigravity root folder and the framed box that holds it
 * with a title and a hint. The toggle marks the segment whose text equals the stored setting and
 * reads the setting again on every settingsChanged from SettingsManager. A click stores the
 * choice, refreshes the segments and then emits chosen. The box only lays out the toggle and
 * exposes it.
 */
#include "ui/pickers/antigravity_target_path_toggle.h"

#include "config/settings_manager.h"
#include "ui/pickers/picker_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

// The width is fixed; each segment gets stretch 1, so the two split it equally.
AntigravityTargetPathToggle::AntigravityTargetPathToggle(SettingsManager &settings, int width, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("AntigravityTargetPathToggle"));
    setAccessibleName(QStringLiteral("Target Path"));
    setFixedWidth(width);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Two joined segments; the chosen one in the accent colour, the focused one with an accent border.
    const QString border = PickerStyle::css(PickerStyle::color(PickerStyle::Tone::secondary, palette(), 0.6));
    const QString accent = PickerStyle::css(palette().color(QPalette::Highlight));
    const QString onAccent = PickerStyle::css(palette().color(QPalette::HighlightedText));
    // The first segment is rounded on the left, the second on the right and has no left border, so
    // the two share one 1px line. index walks these two entries in step with the two kChoices.
    const QString corners[] = {QStringLiteral("border-top-left-radius: 5px; border-bottom-left-radius: 5px;"),
                               QStringLiteral("border-top-right-radius: 5px; border-bottom-right-radius: 5px;"
                                              " border-left: none;")};
    int index = 0;
    for (const QString &choice : kChoices) {
        auto *segment = new QPushButton(choice, this);
        segment->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; %2 padding: 3px 6px;"
                                              " background: transparent; }"
                                              " QPushButton:checked { background: %3; color: %4; }"
                                              " QPushButton:focus { border: 1px solid %3; }")
                                   .arg(border, corners[index++], accent, onAccent));
        segment->setCheckable(true);
        segment->setAutoExclusive(false); // a value that is neither choice shows no segment chosen
        segment->setAutoDefault(false);
        segment->setFocusPolicy(Qt::StrongFocus);
        // The choice is captured by value, so each segment stores its own text.
        connect(segment, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    // Following settingsChanged keeps the segments in step when the setting is changed anywhere
    // else, such as by another picker's toggle.
    connect(&m_settings, &SettingsManager::settingsChanged, this, &AntigravityTargetPathToggle::refresh);
    refresh();
}

void AntigravityTargetPathToggle::refresh()
{
    // The match is an exact text comparison; a stored value that equals neither choice leaves both
    // segments unchecked.
    const QString current = m_settings.settings().antigravityRootName;
    for (QPushButton *segment : std::as_const(m_segments)) {
        segment->setChecked(segment->text() == current);
    }
}

void AntigravityTargetPathToggle::choose(const QString &rootName)
{
    // Clicking a checkable button flips it, so clicking the already chosen segment unchecks it.
    // Storing the value and then refreshing checks it again, and chosen is emitted only after the
    // value is stored.
    m_settings.updateAntigravityRootName(rootName);
    refresh();
    Q_EMIT chosen(rootName);
}

AntigravityTargetPathBox::AntigravityTargetPathBox(SettingsManager &settings, const QString &hint, QWidget *parent)
    : QFrame(parent)
{
    using Text = PickerStyle::Text;
    using Tone = PickerStyle::Tone;
    setObjectName(QStringLiteral("antigravityRootBox"));
    // The box sits on the palette's base colour at half opacity, with a rounded, lightly tinted
    // border.
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.5);
    setStyleSheet(QStringLiteral("#antigravityRootBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(PickerStyle::css(background),
                           PickerStyle::css(PickerStyle::color(Tone::secondary, palette(), 0.2 / 0.6))));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->addWidget(PickerStyle::symbol(QStringLiteral("folder.badge.gearshape"), 14,
                                       PickerStyle::color(Tone::primary, palette()), this));
    auto *title = PickerStyle::label(QStringLiteral("Target Path"), Text::subheadline, Tone::primary, this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    top->addWidget(title);
    top->addStretch(1);
    // The toggle is 150 wide, pushed to the right of the title by the stretch.
    m_toggle = new AntigravityTargetPathToggle(settings, 150, this);
    top->addWidget(m_toggle);
    stack->addLayout(top);
    stack->addWidget(PickerStyle::label(hint, Text::caption, Tone::secondary, this));
}

} // namespace mivolk
