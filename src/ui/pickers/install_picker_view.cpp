/*
 * Builds the install picker: a header with the source line, editable install name, confidence
 * badge, warnings and, for Antigravity, the target path box; then the target tree over an
 * InstallPickerViewModel; then a footer with Cancel and Install. The view model holds the install
 * name and the selection, and its selectionChanged signal drives the confirm button's label and
 * enabled state. Choosing a root folder queues the host's re-resolve callback, and the new targets
 * come back through setTargets(). confirm() and cancel() pass results to the host's callbacks.
 */
#include "ui/pickers/install_picker_view.h"

#include "config/settings_manager.h"
#include "install/install_picker_view_model.h"
#include "ui/components/elided_label.h"
#include "ui/pickers/antigravity_target_path_toggle.h"
#include "ui/pickers/install_target_tree.h"
#include "ui/pickers/picker_keys.h"
#include "ui/pickers/picker_style.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

constexpr int kPadding = 12; // the platform's standard padding

// high maps to green and medium to orange; low, ambiguous and any value outside the switch fall
// through to red.
QColor badgeColor(ClassificationConfidence confidence)
{
    switch (confidence) {
    case ClassificationConfidence::high:
        return PickerStyle::named("green");
    case ClassificationConfidence::medium:
        return PickerStyle::named("orange");
    case ClassificationConfidence::low:
    case ClassificationConfidence::ambiguous:
        break;
    }
    return PickerStyle::named("red");
}

} // namespace

// The view model is parented to the view and is deleted with it. m_targets keeps a copy so that
// setTargets() can detect an unchanged list.
InstallPickerView::InstallPickerView(const InstallReadyData &data, Callbacks callbacks, SettingsManager &settings,
                                     QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_settings(settings),
      m_viewModel(new InstallPickerViewModel(data.summary, data.targets, this)), m_targets(data.targets)
{
    setFixedSize(kWidth, kHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader(data.summary));
    layout->addWidget(PickerStyle::divider(this));
    // The tree sits in a padded holder whose stretch 1 gives it all the height between the two
    // dividers.
    m_tree = new InstallTargetTree(*m_viewModel, this);
    auto *treeHolder = new QWidget(this);
    auto *treeLayout = new QVBoxLayout(treeHolder);
    treeLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    treeLayout->addWidget(m_tree);
    layout->addWidget(treeHolder, 1);
    layout->addWidget(PickerStyle::divider(this));
    layout->addWidget(makeFooter());

    // The footer is connected before its first refresh, and the first refresh sets the label for
    // whatever selection the view model starts with.
    connect(m_viewModel, &InstallPickerViewModel::selectionChanged, this, &InstallPickerView::refreshFooter);
    refreshFooter();
    // Focusing the picker (as its host does on showing it) puts the cursor in the name field, where Tab starts.
    setFocusProxy(m_nameField);
    m_nameField->setFocus(Qt::OtherFocusReason);
}

InstallPickerView::~InstallPickerView() = default;

// For example, 0 gives "Install" (the button is disabled then), 1 gives "Install to 1 Target" and
// 3 gives "Install to 3 Targets".
QString InstallPickerView::confirmLabel(int selectedCount)
{
    if (selectedCount == 0) {
        return QStringLiteral("Install");
    }
    if (selectedCount == 1) {
        return QStringLiteral("Install to 1 Target");
    }
    return QStringLiteral("Install to ") + QString::number(selectedCount) + QStringLiteral(" Targets");
}

// ambiguous, and any value outside the switch, read "?".
QString InstallPickerView::confidenceLabel(ClassificationConfidence confidence)
{
    switch (confidence) {
    case ClassificationConfidence::high:
        return QStringLiteral("High");
    case ClassificationConfidence::medium:
        return QStringLiteral("Medium");
    case ClassificationConfidence::low:
        return QStringLiteral("Low");
    case ClassificationConfidence::ambiguous:
        break;
    }
    return QStringLiteral("?");
}

QWidget *InstallPickerView::makeHeader(const InstallPickerSummary &summary)
{
    auto *header = new QWidget(this);
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    rows->setSpacing(8);

    // Source line: provider · category · source, the source cut to one line.
    auto *source = new QHBoxLayout;
    source->setSpacing(6);
    // This makes a new label on each call, since one widget can hold only one place in a layout.
    const auto separator = [header] {
        return PickerStyle::label(QStringLiteral("·"), Text::body, Tone::tertiary, header);
    };
    source->addWidget(PickerStyle::label(summary.providerDisplayName, Text::caption, Tone::secondary, header));
    // The category is optional; without it the line reads provider · source with a single
    // separator.
    if (summary.categoryDisplay) {
        source->addWidget(separator());
        source->addWidget(PickerStyle::label(*summary.categoryDisplay, Text::caption, Tone::secondary, header));
    }
    source->addWidget(separator());
    // One line with stretch 1: the source takes the width left on the line and is cut when it does
    // not fit.
    auto *address = new ElidedLabel(summary.sourceURLSummary, 1, header);
    address->setObjectName(QStringLiteral("sourceSummary"));
    address->setFont(PickerStyle::font(Text::caption, font()));
    address->setTextColor(PickerStyle::color(Tone::secondary, palette()));
    source->addWidget(address, 1);
    rows->addLayout(source);

    // Name line: the editable install name and the confidence badge.
    auto *name = new QHBoxLayout;
    m_nameField = new QLineEdit(summary.installName, header);
    m_nameField->setPlaceholderText(QStringLiteral("Install name"));
    m_nameField->setFrame(false);
    m_nameField->setFont(PickerStyle::font(Text::headline, font()));
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_nameField->setAccessibleName(QStringLiteral("Install name"));
    // Every edit goes to the view model at once, so it always holds the name as typed.
    connect(m_nameField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_viewModel->updateInstallName(text); });
    name->addWidget(m_nameField, 1);
    const QColor colour = badgeColor(summary.confidence);
    QColor tint = colour;
    // The badge text is in the full colour, on the same colour at 15 % opacity.
    tint.setAlphaF(0.15);
    m_badge = new QLabel(confidenceLabel(summary.confidence), header);
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setFont(PickerStyle::font(Text::caption2, font()));
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; }")
                               .arg(PickerStyle::css(colour), PickerStyle::css(tint)));
    name->addWidget(m_badge, 0, Qt::AlignVCenter);
    rows->addLayout(name);

    // The warning rows are added only when there are warnings, one wrapped row per warning with an
    // orange symbol.
    if (!summary.warnings.isEmpty()) {
        auto *warnings = new QVBoxLayout;
        warnings->setSpacing(2);
        for (const ClassificationWarning &warning : summary.warnings) {
            auto *row = new QHBoxLayout;
            row->setSpacing(4);
            row->addWidget(PickerStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 11,
                                               PickerStyle::named("orange"), header));
            auto *text = PickerStyle::label(warning.description(), Text::caption, Tone::secondary, header);
            text->setObjectName(QStringLiteral("warning"));
            text->setWordWrap(true);
            row->addWidget(text, 1);
            warnings->addLayout(row);
        }
        rows->addLayout(warnings);
    }

    // The root toggle is built only for this provider id; for any other provider m_rootSegments
    // stays empty.
    if (summary.providerId == QLatin1String("antigravity")) {
        rows->addSpacing(4);
        rows->addWidget(PickerStyle::divider(header));
        rows->addWidget(makeRootToggle());
    }
    return header;
}

QWidget *InstallPickerView::makeRootToggle()
{
    auto *box = new AntigravityTargetPathBox(
        m_settings, QStringLiteral("Select the directory for installing Antigravity components."), this);
    // The segments are kept so that rootSegments() can expose them.
    m_rootSegments = box->toggle()->segments();
    // chosen is emitted only after the new root is stored.
    connect(box->toggle(), &AntigravityTargetPathToggle::chosen, this, &InstallPickerView::chooseRoot);
    return box;
}

QWidget *InstallPickerView::makeFooter()
{
    const PickerFooter footer = PickerFooter::make(this);
    m_cancel = footer.cancel;
    m_confirm = footer.confirm;
    connect(m_cancel, &QPushButton::clicked, this, &InstallPickerView::cancel);
    connect(m_confirm, &QPushButton::clicked, this, &InstallPickerView::confirm);
    return footer.row;
}

void InstallPickerView::refreshFooter()
{
    const int count = m_viewModel->selectedCount();
    m_confirm->setText(confirmLabel(count));
    // The button is enabled only with at least one target selected.
    m_confirm->setEnabled(count > 0);
}

void InstallPickerView::chooseRoot()
{
    // An empty callback means the changed root is only saved.
    if (m_callbacks.onReResolve) {
        // Started, not awaited: the targets come back through setTargets().
        QMetaObject::invokeMethod(
            this, [reResolve = m_callbacks.onReResolve] { reResolve(); }, Qt::QueuedConnection);
    }
}

void InstallPickerView::setTargets(const QList<InstallTargetOption> &targets)
{
    // An identical list leaves the view model untouched.
    if (targets == m_targets) {
        return;
    }
    m_targets = targets;
    m_viewModel->updateTargets(targets);
}

void InstallPickerView::confirm()
{
    // Return can arrive here with nothing selected even though the button is disabled, so the
    // count is checked again.
    if (m_viewModel->selectedCount() == 0) {
        return;
    }
    callPresenter(m_callbacks.onConfirm, m_viewModel->resultForCaller());
}

void InstallPickerView::cancel()
{
    // The view model is told to cancel before the host's callback runs.
    m_viewModel->cancel();
    callPresenter(m_callbacks.onCancel);
}

void InstallPickerView::keyPressEvent(QKeyEvent *event)
{
    // Keys that answerPickerKey does not take, such as Tab and the arrows, go on to QWidget.
    if (!answerPickerKey(
            *event, [this] { confirm(); }, [this] { cancel(); })) {
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk
