/*
 * Builds the General settings page inside a vertical scroll area. Its Permissions, Startup,
 * Hotkey, Interface, API & Integrations and Settings Backup sections are each made by their own
 * method and laid out in the order they are built. The view owns a GeneralSettingsModel created
 * with the caller's dialogs, or with the view itself as the dialogs when none are given. The
 * person's edits go straight to model setters, and each changed signal runs sync, which rewrites
 * every control from the model. While sync runs, m_syncing is set so that the switch and combo-box
 * handlers ignore the echo. The GitHub token's entry ends on Return, when focus moves to another
 * control in the window, or when the person closes the window; event filters watch for the last
 * two.
 */
#include "ui/preferences/general_settings_view.h"

#include "ui/components/message_box_fit.h"
#include "ui/components/plain_text.h"
#include "ui/launcher/results/result_style.h"
#include "ui/preferences/settings_form.h"
#include "ui/preferences/shortcut_recorder_button.h"
#include "ui/style/symbol_icons.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using Tone = ToneLabel::Tone;
using SettingsFormStyle::kCaptionSize;

// A line of its own under a row: a text, right-aligned or left-aligned, shown only while it has something to say.
ToneLabel *makeNoteLine(Tone tone, QWidget *parent)
{
    // Starts hidden and without text. sync fills it and shows it only while the model's text for
    // it is non-empty.
    auto *label = new ToneLabel(QString(), kCaptionSize, tone, parent);
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 0, 6);
    label->hide();
    return label;
}

// A row holding only a link at its right edge ("Reset to Default").
QWidget *makeLinkRow(LinkButton *link, QWidget *parent)
{
    // The link is reparented into this row because sync hides the whole row through the link's
    // parentWidget().
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addStretch(1);
    link->setParent(row);
    layout->addWidget(link);
    return row;
}

QPushButton *makeBorderedButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Fixed in both directions, so the row's layout keeps the button at its size hint instead of
    // stretching it.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

GeneralSettingsView::GeneralSettingsView(GeneralSettingsModel::Services services, GeneralSettingsDialogs *dialogs,
                                         QWidget *parent)
    : VerticalScrollArea(parent)
{
    // Without dialogs, the view itself answers the model's prompts. The static_cast relies on the
    // view deriving from GeneralSettingsDialogs.
    GeneralSettingsDialogs &asker = dialogs != nullptr ? *dialogs : *static_cast<GeneralSettingsDialogs *>(this);
    // The model is made before any control because the shortcut recorders take a reference to it
    // while the sections are built.
    m_model = std::make_unique<GeneralSettingsModel>(std::move(services), asker);

    setObjectName(QStringLiteral("GeneralSettingsView"));
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("GeneralSettingsContent"));
    // A click on the page outside any control takes the keyboard from the field that had it: the person has left it.
    content->setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(20);
    buildPermissions(content);
    buildStartup(content);
    buildHotkeys(content);
    buildInterface(content);
    buildIntegrations(content);
    buildBackup(content);
    // Each build method appends its section, so the order of the build calls above fixes the order
    // of the sections on the page.
    for (SettingsSection *section : m_controls.sections) {
        layout->addWidget(section);
    }
    layout->addStretch(1);
    setWidget(content);
    // The form is drawn on the window's own colour, light or dark.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // The first sync fills every control from the model's current state; until it runs, the labels
    // and switches hold their defaults.
    connect(m_model.get(), &GeneralSettingsModel::changed, this, &GeneralSettingsView::sync);
    sync();
}

// Without this, the content widget would be deleted by the QWidget base destructor, which runs
// after the m_model member has already been destroyed.
GeneralSettingsView::~GeneralSettingsView()
{
    // The recorders listen to the model: they go first.
    delete takeWidget();
}

void GeneralSettingsView::buildPermissions(QWidget *content)
{
    auto *section =
        new SettingsSection(QStringLiteral("Permissions"),
                            QStringLiteral("These permissions help Mivolk work seamlessly with Linux."), content);
    m_controls.sections.append(section);

    // The permission row: its status on the right and, while it is missing, why.
    auto *status = new QWidget;
    auto *statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(4);
    statusLine->addStretch(1);
    m_statusIcon = new QLabel(status);
    statusLine->addWidget(m_statusIcon);
    m_controls.permissionStatus = new ToneLabel(QString(), kCaptionSize, Tone::orange, status);
    m_controls.permissionStatus->setFont(ResultStyle::makeFont(kCaptionSize, ResultStyle::Weight::medium));
    statusLine->addWidget(m_controls.permissionStatus);
    statusLayout->addLayout(statusLine);
    m_controls.permissionReason = new ToneLabel(QString(), kCaptionSize, Tone::secondary, status);
    m_controls.permissionReason->setWordWrap(true);
    m_controls.permissionReason->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_controls.permissionReason->setFixedWidth(300);
    statusLayout->addWidget(m_controls.permissionReason, 0, Qt::AlignRight);
    section->group()->addRow(new SettingsRow(QStringLiteral("Accessibility Access"),
                                             QStringLiteral("Required for window management and global hotkeys"),
                                             status, section->group()));

    auto *refreshLine = new QWidget(section->group());
    auto *refreshLayout = new QHBoxLayout(refreshLine);
    refreshLayout->setContentsMargins(0, 6, 0, 6);
    refreshLayout->addWidget(new ToneLabel(QStringLiteral("Permission status is checked automatically when this tab "
                                                          "opens."),
                                           kCaptionSize, Tone::secondary, refreshLine),
                             1);
    m_controls.refresh = makeBorderedButton(QStringLiteral("Refresh"), refreshLine);
    m_controls.refresh->setFont(ResultStyle::makeFont(kCaptionSize));
    m_controls.refresh->setIcon(
        SymbolIcons::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    m_controls.refresh->setIconSize(QSize(11, 11));
    refreshLayout->addWidget(m_controls.refresh);
    section->group()->addRow(refreshLine);
    // Refresh asks the model to check again. sync disables the button while the model reports a
    // check as running.
    connect(m_controls.refresh, &QPushButton::clicked, m_model.get(), &GeneralSettingsModel::checkPermissions);
}

void GeneralSettingsView::connectSwitch(ToggleSwitch *toggle, void (GeneralSettingsModel::*setter)(bool))
{
    // Only the user's changes go to the model, not the view catching up with it.
    connect(toggle, &ToggleSwitch::toggled, this, [this, setter](bool on) {
        // sync's setChecked emits toggled as well. Without this check, each sync would write every
        // switch's value straight back to the model.
        if (!m_syncing) {
            (m_model.get()->*setter)(on);
        }
    });
}

void GeneralSettingsView::buildStartup(QWidget *content)
{
    auto *section = new SettingsSection(QStringLiteral("Startup"), QString(), content);
    m_controls.sections.append(section);
    m_controls.launchAtLogin = new ToggleSwitch;
    m_controls.launchAtLogin->setAccessibleName(QStringLiteral("Launch at Login"));
    // The error line sits in the same block, under the switch row, and stays hidden until the
    // model reports an error.
    m_controls.launchAtLoginError = makeNoteLine(Tone::red, section->group());
    section->group()->addBlock(
        {new SettingsRow(QStringLiteral("Launch at Login"),
                         QStringLiteral("Start Mivolk when you log in to your computer"), m_controls.launchAtLogin),
         m_controls.launchAtLoginError});
    connectSwitch(m_controls.launchAtLogin, &GeneralSettingsModel::setLaunchAtLogin);
}

void GeneralSettingsView::buildHotkeys(QWidget *content)
{
    auto *section = new SettingsSection(QStringLiteral("Hotkey"), QString(), content);
    m_controls.sections.append(section);
    SettingsGroup *group = section->group();

    // Each recorder gets the model and its kind. Its error line and its reset link are shown or
    // hidden by sync, through recorderError and showsReset.
    m_controls.quickLaunch = new ShortcutRecorderButton(*m_model, ShortcutRecorderKind::quickLaunch);
    m_controls.quickLaunchError = makeNoteLine(Tone::red, group);
    m_controls.quickLaunchReset = new LinkButton(QStringLiteral("Reset to Default"), kCaptionSize);
    group->addBlock({new SettingsRow(QStringLiteral("Quick Launch"), QStringLiteral("Keyboard shortcut to open Mivolk"),
                                     m_controls.quickLaunch),
                     m_controls.quickLaunchError, makeLinkRow(m_controls.quickLaunchReset, group)});
    connect(m_controls.quickLaunchReset, &LinkButton::clicked, this,
            [this] { m_model->resetShortcut(ShortcutRecorderKind::quickLaunch); });

    m_controls.projectPicker = new ShortcutRecorderButton(*m_model, ShortcutRecorderKind::projectPicker);
    m_controls.projectPickerError = makeNoteLine(Tone::red, group);
    m_controls.projectPickerReset = new LinkButton(QStringLiteral("Reset Project Picker Shortcut"), kCaptionSize);
    group->addBlock({new SettingsRow(QStringLiteral("Project Picker"),
                                     QStringLiteral("Keyboard shortcut to choose project install targets from the "
                                                    "launcher"),
                                     m_controls.projectPicker),
                     m_controls.projectPickerError, makeLinkRow(m_controls.projectPickerReset, group)});
    connect(m_controls.projectPickerReset, &LinkButton::clicked, this,
            [this] { m_model->resetShortcut(ShortcutRecorderKind::projectPicker); });
}

void GeneralSettingsView::buildInterface(QWidget *content)
{
    auto *section = new SettingsSection(QStringLiteral("Interface"), QString(), content);
    m_controls.sections.append(section);
    SettingsGroup *group = section->group();

    m_controls.resultsLayout = new QComboBox;
    m_controls.resultsLayout->setFixedWidth(140);
    m_controls.resultsLayout->setAccessibleName(QStringLiteral("Results Layout"));
    // Every layout in kAllResultsLayouts gets one item, in that order, showing its display name
    // and carrying its string form as data.
    for (ResultsLayout layout : kAllResultsLayouts) {
        m_controls.resultsLayout->addItem(displayName(layout), toString(layout));
    }
    group->addRow(new SettingsRow(QStringLiteral("Results Layout"),
                                  QStringLiteral("Choose how search results are displayed"), m_controls.resultsLayout,
                                  group));
    // The item data is read back through resultsLayoutFromString, and data that does not parse
    // falls back to compact. An index of -1 means there is no current item, so nothing is written.
    connect(m_controls.resultsLayout, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_syncing && index >= 0) {
            const auto layout = resultsLayoutFromString(m_controls.resultsLayout->itemData(index).toString());
            m_model->setResultsLayout(layout.value_or(ResultsLayout::compact));
        }
    });

    m_controls.showMenuBarIcon = new ToggleSwitch;
    m_controls.showMenuBarIcon->setAccessibleName(QStringLiteral("Show Menu Bar Icon"));
    group->addRow(new SettingsRow(QStringLiteral("Show Menu Bar Icon"),
                                  QStringLiteral("Display Mivolk icon in the menu bar"), m_controls.showMenuBarIcon,
                                  group));
    connectSwitch(m_controls.showMenuBarIcon, &GeneralSettingsModel::setShowMenuBarIcon);

    m_controls.autoPaste = new ToggleSwitch;
    m_controls.autoPaste->setAccessibleName(QStringLiteral("Auto-Paste"));
    group->addRow(new SettingsRow(QStringLiteral("Auto-Paste"),
                                  QStringLiteral("Automatically paste after copying (requires Accessibility "
                                                 "permission)"),
                                  m_controls.autoPaste, group));
    connectSwitch(m_controls.autoPaste, &GeneralSettingsModel::setAutoPasteEnabled);
}

void GeneralSettingsView::buildIntegrations(QWidget *content)
{
    auto *section = new SettingsSection(QStringLiteral("API & Integrations"), QString(), content);
    m_controls.sections.append(section);
    SettingsGroup *group = section->group();

    auto *control = new QWidget;
    auto *stack = new QVBoxLayout(control);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_controls.githubToken = new QLineEdit(control);
    // Password echo keeps the token hidden on screen. The note under the field stays hidden until
    // the model gives a token note.
    m_controls.githubToken->setEchoMode(QLineEdit::Password);
    m_controls.githubToken->setFixedWidth(250);
    m_controls.githubToken->setPlaceholderText(QStringLiteral("ghp_..."));
    m_controls.githubToken->setAccessibleName(QStringLiteral("GitHub Access Token"));
    stack->addWidget(m_controls.githubToken, 0, Qt::AlignRight);
    m_controls.tokenNote = new ToneLabel(QString(), kCaptionSize, Tone::orange, control);
    m_controls.tokenNote->setWordWrap(true);
    m_controls.tokenNote->setFixedWidth(250);
    m_controls.tokenNote->hide();
    stack->addWidget(m_controls.tokenNote, 0, Qt::AlignRight);
    m_controls.createToken = new LinkButton(QStringLiteral("Create Token"), kCaptionSize, control);
    stack->addWidget(m_controls.createToken, 0, Qt::AlignRight);
    group->addRow(new SettingsRow(QStringLiteral("GitHub Access Token"),
                                  QStringLiteral("Provides a higher API rate limit (5,000 req/hr) for bulk installing "
                                                 "components. Requires no scopes for public repos."),
                                  control, group));
    // textEdited fires only for the person's edits, not for setText, so sync writing the model's
    // token back into the field never reaches setGithubToken.
    connect(m_controls.githubToken, &QLineEdit::textEdited, m_model.get(), &GeneralSettingsModel::setGithubToken);
    connect(m_controls.githubToken, &QLineEdit::returnPressed, m_model.get(),
            &GeneralSettingsModel::tokenEntryFinished);
    m_controls.githubToken->installEventFilter(this); // leaving the field
    connect(m_controls.createToken, &LinkButton::clicked, m_model.get(), &GeneralSettingsModel::createToken);
}

// The tab may be shown before it sits in a window, or after it has moved to another one, so the
// close watch is checked on each show and moved when window() changes. window() returns this while
// the view is top-level, and that case is not watched.
void GeneralSettingsView::showEvent(QShowEvent *event)
{
    VerticalScrollArea::showEvent(event);
    // The window that holds the tab, once it has one: its closing ends the token's entry too.
    if (QWidget *holder = window(); holder != this && holder != m_closeWatched) {
        if (m_closeWatched != nullptr) {
            m_closeWatched->removeEventFilter(this);
        }
        holder->installEventFilter(this);
        m_closeWatched = holder;
    }
}

bool GeneralSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_controls.githubToken && event->type() == QEvent::FocusOut) {
        // The keyboard went elsewhere in the window (Tab, a click). Another window taking it (to copy the rest of a
        // token), or the field's own menu opening, leaves the entry under way.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only these three reasons keep the entry open. Any other reason, such as TabFocusReason
        // or MouseFocusReason, ends it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason) {
            m_model->tokenEntryFinished();
        }
    } else if (watched == m_closeWatched && event->type() == QEvent::Close && event->spontaneous()) {
        // Closed by the person; a quit closes it too, but then nobody is there to answer a prompt.
        m_model->tokenEntryFinished();
    }
    // The event is never consumed here: both cases only notify the model, and the base class still
    // handles the event.
    return VerticalScrollArea::eventFilter(watched, event);
}

void GeneralSettingsView::buildBackup(QWidget *content)
{
    auto *section = new SettingsSection(QStringLiteral("Settings Backup"),
                                        QStringLiteral("Export includes hotkeys, quick links, model providers (without "
                                                       "API keys) and app preferences."),
                                        content);
    m_controls.sections.append(section);
    SettingsGroup *group = section->group();
    m_controls.exportButton = makeBorderedButton(QStringLiteral("Export..."), nullptr);
    group->addRow(new SettingsRow(QStringLiteral("Export Settings"),
                                  QStringLiteral("Save all your Mivolk settings to a file"), m_controls.exportButton,
                                  group));
    m_controls.importButton = makeBorderedButton(QStringLiteral("Import..."), nullptr);
    group->addRow(new SettingsRow(QStringLiteral("Import Settings"),
                                  QStringLiteral("Restore settings from a previously exported file"),
                                  m_controls.importButton, group));
    connect(m_controls.exportButton, &QPushButton::clicked, m_model.get(), &GeneralSettingsModel::exportSettings);
    connect(m_controls.importButton, &QPushButton::clicked, m_model.get(), &GeneralSettingsModel::importSettings);
}

// Rewrites every control from the model in one pass. It reads the model only through a const
// reference, so it cannot call a setter back.
void GeneralSettingsView::sync()
{
    m_syncing = true;
    const GeneralSettingsModel &model = *m_model;

    // The tone chosen here colours both the status text and the icon pixmap: green when access is
    // granted, orange otherwise.
    const bool granted = model.accessibilityEnabled();
    const Tone statusTone = granted ? Tone::green : Tone::orange;
    m_controls.permissionStatus->setText(granted ? QStringLiteral("Granted") : QStringLiteral("Not Granted"));
    m_controls.permissionStatus->setTone(statusTone);
    const QString symbol =
        granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
    // The pixmap is drawn at the widget's device pixel ratio so the 12-point symbol stays sharp on
    // scaled screens.
    m_statusIcon->setPixmap(
        SymbolIcons::pixmap(symbol, 12, SettingsFormStyle::toneColor(statusTone, palette()), devicePixelRatioF()));
    m_controls.permissionReason->setText(model.notTrustedReason());
    // The reason shows only while access is missing and the model gives one. If access is granted,
    // any leftover reason stays hidden.
    m_controls.permissionReason->setVisible(!granted && !model.notTrustedReason().isEmpty());
    m_controls.refresh->setEnabled(!model.checkingPermissions());

    m_controls.launchAtLogin->setChecked(model.launchAtLogin());
    m_controls.launchAtLoginError->setText(model.launchAtLoginError());
    m_controls.launchAtLoginError->setVisible(!model.launchAtLoginError().isEmpty());

    const std::pair<ToneLabel *, ShortcutRecorderKind> errors[] = {
        {m_controls.quickLaunchError, ShortcutRecorderKind::quickLaunch},
        {m_controls.projectPickerError, ShortcutRecorderKind::projectPicker}};
    for (const auto &[label, kind] : errors) {
        label->setText(model.recorderError(kind));
        label->setVisible(!model.recorderError(kind).isEmpty());
    }
    // The reset links are hidden through their parent rows from makeLinkRow, so the whole row goes
    // away, margins included.
    m_controls.quickLaunchReset->parentWidget()->setVisible(model.showsReset(ShortcutRecorderKind::quickLaunch));
    m_controls.projectPickerReset->parentWidget()->setVisible(model.showsReset(ShortcutRecorderKind::projectPicker));

    // findData returns -1 for a layout that has no item, and that clears the combo box. The
    // handler in buildInterface ignores that index.
    m_controls.resultsLayout->setCurrentIndex(m_controls.resultsLayout->findData(toString(model.resultsLayout())));
    m_controls.showMenuBarIcon->setChecked(model.showMenuBarIcon());
    m_controls.autoPaste->setChecked(model.autoPasteEnabled());
    // setText moves the cursor to the end and resets the undo history, so it is called only when
    // the two texts differ.
    if (m_controls.githubToken->text() != model.githubToken()) {
        m_controls.githubToken->setText(model.githubToken());
    }
    m_controls.tokenNote->setText(model.tokenNote());
    m_controls.tokenNote->setVisible(!model.tokenNote().isEmpty());
    m_syncing = false;
}

// Builds a window-modal box for the alert without showing it. It returns the box together with its
// buttons, in the alert's order, so that a click can be mapped back to an index.
GeneralSettingsView::AlertBox GeneralSettingsView::makeAlertBox(const SettingsAlert &alert, QWidget *parent)
{
    AlertBox made{std::make_unique<QMessageBox>(parent), {}};
    QMessageBox &box = *made.box;
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(alert.title);
    box.setText(alert.title);
    PlainText::setInformativeText(box, alert.message);
    QList<QPushButton *> &buttons = made.buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // Only the button at cancelButton gets RejectRole. For example, with buttons "Replace" and
        // "Cancel" and cancelButton 1, Cancel rejects and becomes the Escape button, while
        // Replace, being first, is the default.
        const QMessageBox::ButtonRole role =
            i == alert.cancelButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons.append(box.addButton(alert.buttons[i], role));
    }
    // A cancelButton that is negative or past the end leaves the box without an Escape button.
    if (alert.cancelButton >= 0 && alert.cancelButton < buttons.size()) {
        box.setEscapeButton(buttons[alert.cancelButton]);
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(buttons.first());
    }
    fitMessageBoxToText(box);
    // The unique_ptr owns the box, which also has parent as its Qt parent. Deleting it through the
    // pointer removes it from that parent.
    return made;
}

int GeneralSettingsView::runAlert(const SettingsAlert &alert)
{
    const AlertBox made = makeAlertBox(alert, window());
    // exec blocks in a local event loop until the box closes. The box is freed when made goes out
    // of scope.
    made.box->exec();
    // clickedButton is null when the box closes without a button press. indexOf then gives -1, so
    // the alert's cancelButton is returned instead, and that can itself be -1.
    const int pressed = int(made.buttons.indexOf(qobject_cast<QPushButton *>(made.box->clickedButton())));
    return pressed >= 0 ? pressed : alert.cancelButton;
}

QString GeneralSettingsView::chooseImportFile()
{
    // The dialog starts in the user's Documents folder with a JSON filter. An empty string means
    // the person cancelled.
    return QFileDialog::getOpenFileName(window(), QStringLiteral("Import Settings"),
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                        QStringLiteral("JSON (*.json)"));
}

} // namespace mivolk
