/*
 * Builds the About settings tab around a model it owns. The tab shows a headerless identity group
 * with the application's name, version and tagline, then a Data section of four rows. Each row's
 * button calls one model method through a member pointer. The row with an empty caption shows the
 * data path, which is filled in whenever the model emits dataPathChanged. When the model emits
 * alertsChanged, the first alert it still shows, in a fixed order, opens as a window-modal box.
 * Dismissing that box tells the model and opens the next one, so at most one box is up at a time.
 */
#include "ui/preferences/about_settings_view.h"

#include "ui/components/message_box_fit.h"
#include "ui/launcher/results/result_style.h"
#include "ui/preferences/settings_form.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using ResultStyle::makeFont;
using ResultStyle::Weight;

// The order in which pending alerts open when several are up at once. For example, with both the
// onboarding reset and the cleared usage data pending, the onboarding box opens first and the
// usage box opens after it is dismissed.
constexpr AboutAlert kAlertOrder[] = {AboutAlert::onboardingReset, AboutAlert::cacheRefreshed,
                                      AboutAlert::usageDataCleared};

} // namespace

AboutSettingsView::AboutSettingsView(std::unique_ptr<AboutSettingsViewModel> model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("AboutSettingsView"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(20);

    // The identity, in a section without a header: name, version and tagline, centred, 16 above and below.
    auto *identity = new SettingsGroup(this);
    auto *identityBox = new QWidget(identity);
    auto *identityColumn = new QVBoxLayout(identityBox);
    identityColumn->setContentsMargins(0, 16, 0, 16);
    identityColumn->setSpacing(8);
    auto *name = new ToneLabel(AboutSettingsViewModel::appName(), 24, ToneLabel::Tone::primary, identityBox);
    name->setFont(makeFont(24, Weight::semibold));
    identityColumn->addWidget(name, 0, Qt::AlignHCenter);
    auto *version = new ToneLabel(AboutSettingsViewModel::versionText(), 13, ToneLabel::Tone::secondary, identityBox);
    identityColumn->addWidget(version, 0, Qt::AlignHCenter);
    auto *tagline = new ToneLabel(AboutSettingsViewModel::tagline(), 11, ToneLabel::Tone::secondary, identityBox);
    tagline->setWordWrap(true);
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setContentsMargins(40, 0, 40, 0);
    identityColumn->addWidget(tagline);
    identity->addRow(identityBox);
    page->addWidget(identity);

    auto *data = new SettingsSection(QStringLiteral("Data"), QString(), this);
    struct Row {
        QString title;
        QString caption; // empty: the data path
        QString button;
        void (AboutSettingsViewModel::*action)();
    };
    const Row rows[] = {
        {QStringLiteral("Data Location"), QString(), QStringLiteral("Open"), &AboutSettingsViewModel::openDataFolder},
        {QStringLiteral("Application Cache"), QStringLiteral("Refresh discovered apps and icons"),
         QStringLiteral("Reload"), &AboutSettingsViewModel::refreshAppCache},
        {QStringLiteral("Reset Onboarding"), QStringLiteral("Show welcome tutorial on next app launch"),
         QStringLiteral("Reset"), &AboutSettingsViewModel::resetOnboarding},
        {QStringLiteral("Usage Data"), QStringLiteral("Clear app usage statistics and search history"),
         QStringLiteral("Reset"), &AboutSettingsViewModel::resetUsageData},
    };
    // Buttons are keyed by title in m_rowButtons, so the titles must stay distinct. A duplicate
    // title would overwrite the earlier entry that rowButton returns.
    for (const Row &row : rows) {
        auto *button = new QPushButton(row.button);
        button->setFont(makeFont(11));
        button->setAccessibleDescription(row.title);
        // The lambda captures the member pointer by value rather than the row, so the local rows
        // array can go away once the constructor returns.
        connect(button, &QPushButton::clicked, this, [this, action = row.action] { ((*m_model).*action)(); });
        auto *line = new SettingsRow(row.title, row.caption, button, data->group());
        line->title()->setFont(makeFont(SettingsFormStyle::kTitleSize, Weight::medium));
        if (row.caption.isEmpty()) {
            // The path as it is, in a fixed-width font, for the user to select and copy; it may wrap over several
            // lines, so its row keeps its button at the top.
            m_dataPath = line->caption();
            m_dataPath->setFont(makeFont(SettingsFormStyle::kCaptionSize, Weight::regular, true));
            m_dataPath->setTextFormat(Qt::PlainText);
            m_dataPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            line->layout()->setAlignment(button, Qt::AlignTop | Qt::AlignRight);
        }
        m_rowButtons.insert(row.title, button);
        data->group()->addRow(line);
    }
    page->addWidget(data);
    page->addStretch(1);

    // The path label starts empty. Its text comes only from this signal, so it shows nothing until
    // the model emits dataPathChanged.
    connect(m_model.get(), &AboutSettingsViewModel::dataPathChanged, this,
            [this] { m_dataPath->setText(m_model->dataPath()); });
    connect(m_model.get(), &AboutSettingsViewModel::alertsChanged, this, &AboutSettingsView::presentPendingAlert);
}

// m_alert is a QPointer, so it is already null once a box has closed and deleted itself. A box
// that is still open is cut off from this view's slots before it is deleted.
AboutSettingsView::~AboutSettingsView()
{
    // The alert's answer must not reach a model that is going.
    if (m_alert) {
        m_alert->disconnect(this);
        delete m_alert;
    }
}

void AboutSettingsView::viewShown()
{
    m_model->loadDebugInfo();
}

QPushButton *AboutSettingsView::rowButton(const QString &rowTitle) const
{
    return m_rowButtons.value(rowTitle);
}

// Opens a box for the first alert in kAlertOrder that the model still shows. It does nothing when
// no alert is pending or a box is already up.
void AboutSettingsView::presentPendingAlert()
{
    if (m_alert) {
        return; // one at a time: the next comes when this one is dismissed
    }
    for (AboutAlert alert : kAlertOrder) {
        if (!m_model->isShowingAlert(alert)) {
            continue;
        }
        auto *box = new QMessageBox(window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Information);
        box->setWindowTitle(AboutSettingsViewModel::alertTitle(alert));
        box->setText(AboutSettingsViewModel::alertTitle(alert));
        box->setInformativeText(AboutSettingsViewModel::alertMessage(alert));
        box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
        box->setWindowModality(Qt::WindowModal);
        // m_alert must be cleared before the recursive call. Otherwise the early return above
        // would stop the next pending alert from opening.
        connect(box, &QMessageBox::finished, this, [this, alert] {
            m_alert = nullptr;
            m_model->dismissAlert(alert);
            presentPendingAlert();
        });
        fitMessageBoxToText(*box);
        m_alert = box;
        box->open();
        return;
    }
}

} // namespace mivolk
