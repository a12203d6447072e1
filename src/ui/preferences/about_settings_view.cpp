#include "ui/preferences/about_settings_view.h"

#include "ui/launcher/results/result_style.h"
#include "ui/style/window_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using ResultStyle::makeFont;
using ResultStyle::Weight;

constexpr AboutAlert kAlertOrder[] = {AboutAlert::onboardingReset, AboutAlert::cacheRefreshed,
                                      AboutAlert::usageDataCleared};

// A label in the secondary text colour of whatever palette it is shown in.
class SecondaryLabel final : public QLabel {
public:
    SecondaryLabel(const QString &text, const QFont &font, QWidget *parent) : QLabel(text, parent)
    {
        setFont(font);
        applyColor();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
            applyColor();
        }
    }

private:
    void applyColor()
    {
        if (m_applying) {
            return;
        }
        m_applying = true;
        QPalette palette = parentWidget() != nullptr ? parentWidget()->palette() : this->palette();
        palette.setColor(QPalette::WindowText, WindowStyle::secondaryColor(palette, 1.0));
        setPalette(palette);
        m_applying = false;
    }
    bool m_applying = false;
};

// The rounded group of a grouped form: its rows one under the other, a thin line between them.
class FormGroup final : public QWidget {
public:
    explicit FormGroup(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(12, 4, 12, 4);
        m_layout->setSpacing(0);
    }
    void addRow(QWidget *row)
    {
        if (!m_rows.isEmpty()) {
            auto *line = new QWidget(this);
            line->setFixedHeight(1);
            m_lines.append(line);
            m_layout->addWidget(line);
        }
        m_rows.append(row);
        m_layout->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &colors = palette();
        const bool dark = WindowStyle::isDark(colors);
        const QColor fill = dark ? colors.color(QPalette::Window).lighter(125) : colors.color(QPalette::Base);
        painter.setPen(QPen(WindowStyle::primaryColor(colors, 0.08), 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        for (QWidget *line : std::as_const(m_lines)) {
            painter.fillRect(line->geometry(), WindowStyle::primaryColor(colors, 0.08));
        }
    }

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_lines;
};

} // namespace

AboutSettingsView::AboutSettingsView(std::unique_ptr<AboutSettingsViewModel> model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("AboutSettingsView"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(8);

    // The identity: name, version and tagline, centred, 16 above and below.
    auto *identity = new FormGroup(this);
    auto *identityBox = new QWidget(identity);
    auto *identityColumn = new QVBoxLayout(identityBox);
    identityColumn->setContentsMargins(0, 16, 0, 16);
    identityColumn->setSpacing(8);
    auto *name = new QLabel(AboutSettingsViewModel::appName(), identityBox);
    name->setFont(makeFont(24, Weight::semibold));
    identityColumn->addWidget(name, 0, Qt::AlignHCenter);
    auto *version = new SecondaryLabel(AboutSettingsViewModel::versionText(), makeFont(13), identityBox);
    identityColumn->addWidget(version, 0, Qt::AlignHCenter);
    auto *tagline = new SecondaryLabel(AboutSettingsViewModel::tagline(), makeFont(11), identityBox);
    tagline->setWordWrap(true);
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setContentsMargins(40, 0, 40, 0);
    identityColumn->addWidget(tagline);
    identity->addRow(identityBox);
    page->addWidget(identity);
    page->addSpacing(12);

    auto *header = new QLabel(QStringLiteral("Data"), this);
    header->setFont(makeFont(13, Weight::semibold));
    header->setContentsMargins(4, 0, 0, 0);
    page->addWidget(header);

    auto *data = new FormGroup(this);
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
    for (const Row &row : rows) {
        auto *line = new QWidget(data);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *title = new QLabel(row.title, line);
        title->setFont(makeFont(13, Weight::medium));
        texts->addWidget(title);
        QLabel *second = nullptr;
        if (row.caption.isEmpty()) {
            // The path as it is, in a fixed-width font, for the user to select and copy.
            second = new SecondaryLabel(QString(), makeFont(11, Weight::regular, true), line);
            second->setTextFormat(Qt::PlainText);
            second->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            second->setWordWrap(true);
            m_dataPath = second;
        } else {
            second = new SecondaryLabel(row.caption, makeFont(11), line);
        }
        texts->addWidget(second);
        layout->addLayout(texts, 1);
        auto *button = new QPushButton(row.button, line);
        button->setFont(makeFont(11));
        button->setAccessibleDescription(row.title);
        connect(button, &QPushButton::clicked, this, [this, action = row.action] { ((*m_model).*action)(); });
        // The path may wrap over several lines: its row keeps its items at the top.
        const Qt::Alignment alignment = row.caption.isEmpty() ? Qt::AlignTop : Qt::AlignVCenter;
        layout->addWidget(button, 0, alignment);
        if (row.caption.isEmpty()) {
            layout->setAlignment(texts, Qt::AlignTop);
        }
        m_rowButtons.insert(row.title, button);
        data->addRow(line);
    }
    page->addWidget(data);
    page->addStretch(1);

    connect(m_model.get(), &AboutSettingsViewModel::dataPathChanged, this,
            [this] { m_dataPath->setText(m_model->dataPath()); });
    connect(m_model.get(), &AboutSettingsViewModel::alertsChanged, this, &AboutSettingsView::presentPendingAlert);
}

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
        connect(box, &QMessageBox::finished, this, [this, alert] {
            m_alert = nullptr;
            m_model->dismissAlert(alert);
            presentPendingAlert();
        });
        m_alert = box;
        box->open();
        return;
    }
}

} // namespace mivolk
