/*
 * Shows a fixed-size panel listing the registered projects that hold one library item. A header
 * holds the title and the item's elided name, and a footer holds Done. Between them, reload
 * rebuilds the middle area from loadInstalledProjects. It runs when the panel is built and again
 * each time it is shown. reload tears down the old content and builds either an empty state or a
 * scrolling list of rows, each with a Remove button. The buttons only run the host's callbacks,
 * and the Tab order runs from Done through the Remove buttons in list order.
 */
#include "ui/pickers/installed_projects_popup_view.h"

#include "projects/project_registry_store.h"
#include "providers/project_install_status_repository.h"
#include "ui/components/elided_label.h"
#include "ui/components/plain_text.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

// Used for the header and footer margins and subtracted twice from the width the item name is
// elided to.
constexpr int kPadding = 12;

// A project row on the control background in a rounded rectangle.
class ProjectRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills a rounded rectangle of radius 8 with the palette's Base colour, with no border.
    // Leaving out the base paint keeps the row's corners see-through.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, palette().color(QPalette::Base));
    }
};

} // namespace

InstalledProjectsPopupView::InstalledProjectsPopupView(const GlobalLibraryItem &item, Callbacks callbacks,
                                                       const ProjectRegistryStore &registry,
                                                       ProjectInstallStatusRepository &installStatus, QWidget *parent)
    : QWidget(parent), m_item(item), m_callbacks(std::move(callbacks)), m_registry(registry),
      m_installStatus(installStatus)
{
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    headerLayout->setSpacing(4);
    auto *title = PickerStyle::label(QStringLiteral("Installed Projects"), Text::headline, Tone::primary, header);
    title->setAlignment(Qt::AlignHCenter);
    // One centred line, cut with an ellipsis when the name is longer than the panel is wide.
    auto *name = PickerStyle::label({}, Text::caption, Tone::secondary, header);
    // The elision width is the panel width less both side paddings: 440 − 2 × 12 = 416 pixels.
    name->setText(name->fontMetrics().elidedText(item.displayName, Qt::ElideRight, kWidth - 2 * kPadding));
    name->setToolTip(PlainText::toolTip(item.displayName));
    name->setAlignment(Qt::AlignHCenter);
    headerLayout->addWidget(title);
    headerLayout->addWidget(name);
    layout->addWidget(header);
    layout->addWidget(PickerStyle::divider(this));

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content, 1);
    layout->addWidget(PickerStyle::divider(this));

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    footerLayout->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), footer);
    // Done is drawn as the default button but does not take Return by itself. Return, Enter and
    // Escape are routed to it by keyPressEvent.
    m_done->setDefault(true);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (const auto onCancel = m_callbacks.onCancel) { // the host may release the panel from inside
            onCancel();
        }
    });
    footerLayout->addWidget(m_done);
    layout->addWidget(footer);
    setFocusProxy(m_done); // focusing the panel lands on its default button
    // Built once here so the content exists before the first show. showEvent builds it again, so
    // the first show loads the list twice.
    reload();
}

QList<Project> InstalledProjectsPopupView::loadInstalledProjects(const GlobalLibraryItem &item,
                                                                 const ProjectRegistryStore &registry,
                                                                 ProjectInstallStatusRepository &installStatus)
{
    // The shared pointer keeps this index alive for the whole filter, even if the repository moves
    // on to a newer one.
    const std::shared_ptr<const ProjectInstallStatusIndex> index = installStatus.getIndex();
    QList<Project> projects = registry.validateAllProjectStatuses();
    projects.removeIf([&](const Project &project) {
        // The short-circuit consults the index only for valid projects. A match needs the provider
        // id, category, display name and project id together, and removeIf keeps registry order
        // for the projects that remain.
        return project.status != ProjectStatus::valid ||
               !index->componentExists(item.providerId, item.category, item.displayName, project.id);
    });
    return projects;
}

void InstalledProjectsPopupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload(); // every time the panel is shown
}

void InstalledProjectsPopupView::reload()
{
    m_installedProjects = loadInstalledProjects(m_item, m_registry, m_installStatus);
    // The button pointers are dropped before their widgets are scheduled for deletion, so
    // removeButtons() never hands out a button about to be deleted.
    m_removeButtons.clear();
    // Takes items from the front until the layout is empty. Widgets are hidden at once so the old
    // content stops drawing while deleteLater waits for the event loop; the layout item itself is
    // deleted directly.
    while (QLayoutItem *old = m_contentLayout->takeAt(0)) {
        if (QWidget *widget = old->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }

    if (m_installedProjects.isEmpty()) {
        auto *empty = new QWidget(m_content);
        auto *stack = new QVBoxLayout(empty);
        stack->setSpacing(8);
        stack->addStretch(1);
        // Twice the title2 point size. With a 10 pt base font, title2 is 16 pt, so the tray symbol
        // is 32.
        const int size = PickerStyle::font(Text::title2, font()).pointSize() * 2;
        auto *icon = new QLabel(empty);
        icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("tray"), size,
                                            PickerStyle::color(Tone::secondary, palette()), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignHCenter);
        stack->addWidget(icon);
        auto *text = PickerStyle::label(QStringLiteral("Not installed in any registered Project"), Text::subheadline,
                                        Tone::secondary, empty);
        text->setAlignment(Qt::AlignHCenter);
        stack->addWidget(text);
        stack->addStretch(1);
        m_contentLayout->addWidget(empty);
        setTabOrder(m_done, m_done);
        return;
    }

    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always-visible vertical bar keeps the rows the same width whether or not the list
    // overflows the panel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes no focus, so Tab and Up/Down land only on the buttons.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(6);
    const QColor secondary = PickerStyle::color(Tone::secondary, palette());
    // as_const keeps the implicitly shared list from detaching while it is iterated.
    for (const Project &project : std::as_const(m_installedProjects)) {
        auto *row = new ProjectRow(list);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 8, 8, 8);
        rowLayout->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new ElidedLabel(project.displayName, 1, row);
        QFont nameFont = PickerStyle::font(Text::body, font());
        nameFont.setWeight(QFont::Medium);
        name->setFont(nameFont);
        auto *path = new ElidedLabel(project.canonicalPath, 1, row);
        path->setFont(PickerStyle::font(Text::caption, font()));
        path->setTextColor(secondary);
        texts->addWidget(name);
        texts->addWidget(path);
        rowLayout->addLayout(texts, 1);
        auto *remove = new QPushButton(SymbolIcons::icon(QStringLiteral("trash"), PickerStyle::named("red")),
                                       QStringLiteral("Remove"), row);
        remove->setFlat(true);
        remove->setAutoDefault(false);
        remove->setAccessibleName(QStringLiteral("Remove from ") + project.displayName);
        PickerStyle::setTextColor(remove, PickerStyle::named("red"));
        // The project is captured by value, so the callback gets this row's project even after a
        // later reload replaces m_installedProjects.
        connect(remove, &QPushButton::clicked, this, [this, project] {
            // The callback is copied before it runs, as Done does, so it stays valid if the host
            // releases the panel from inside it.
            if (const auto onRemove = m_callbacks.onRemove) {
                onRemove(project);
            }
        });
        rowLayout->addWidget(remove, 0, Qt::AlignVCenter);
        rows->addWidget(row);
        m_removeButtons.append(remove);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    m_contentLayout->addWidget(scroll);
    // Chains the Tab order from Done through each Remove button. With three buttons this sets
    // Done→R0, R0→R1 and R1→R2.
    for (qsizetype i = 0; i < m_removeButtons.size(); ++i) {
        setTabOrder(i == 0 ? static_cast<QWidget *>(m_done) : m_removeButtons.at(i - 1), m_removeButtons.at(i));
    }
}

void InstalledProjectsPopupView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Return, Enter and Escape all end the panel the same way, through Done's click handler
        // and so through onCancel.
        m_done->click(); // Done is the default action
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Down moves forward along the focus chain and Up moves back, which follows the Tab order
        // reload sets.
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk
