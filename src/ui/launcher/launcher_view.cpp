#include "ui/launcher/launcher_view.h"

#include "base/app_logger.h"
#include "ui/launcher/launcher_search_field.h"
#include "ui/style/window_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

// Room around the card for its shadow: the blur plus the downward offset.
constexpr int kCardShadowMargin = int(WindowStyle::kShadowRadius + WindowStyle::kShadowOffsetY);

// The panel: the material and the surface colour under the two sections.
class LauncherPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        WindowStyle::paintPanelBackground(painter, QRectF(rect()), palette());
    }
};

} // namespace

// Over the panel: the dimming while a picker is open (which also keeps clicks off the panel), and the border,
// drawn last so that no section covers it.
class LauncherPanelOverlay final : public QWidget {
public:
    explicit LauncherPanelOverlay(QWidget *panel) : QWidget(panel)
    {
        setObjectName(QStringLiteral("LauncherPanelOverlay"));
        setDimmed(false);
    }
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed)
    {
        // Called on every change of the view-model: repainting the whole panel each time would cost every keystroke a
        // full repaint.
        if (dimmed == m_dimmed && m_initialised) {
            return;
        }
        m_initialised = true;
        m_dimmed = dimmed;
        setAttribute(Qt::WA_TransparentForMouseEvents, !dimmed);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_dimmed) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), WindowStyle::kCornerRadius, WindowStyle::kCornerRadius);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, QColor(0, 0, 0, 102)); // black at 40 %
        }
        WindowStyle::paintPanelBorder(painter, QRectF(rect()), palette());
    }

private:
    bool m_dimmed = false;
    bool m_initialised = false;
};

// The card a picker opens in, styled like the panel; the widget is larger than the card by the shadow's room.
class LauncherModalCard final : public QWidget {
public:
    explicit LauncherModalCard(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("LauncherModalCard"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(kCardShadowMargin, kCardShadowMargin, kCardShadowMargin, kCardShadowMargin);
        m_layout->setSpacing(0);
    }
    void setContent(QWidget *content)
    {
        if (m_content != nullptr) {
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = content;
        if (content != nullptr) {
            m_layout->addWidget(content);
        }
    }
    QWidget *content() const { return m_content; }
    QRect cardRect() const
    {
        return rect().adjusted(kCardShadowMargin, kCardShadowMargin, -kCardShadowMargin, -kCardShadowMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF card(cardRect());
        WindowStyle::paintPanelShadow(painter, card, palette());
        WindowStyle::paintPanelBackground(painter, card, palette());
        WindowStyle::paintPanelBorder(painter, card, palette());
    }

private:
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

std::optional<LauncherKeyPress> launcherKeyPress(const QKeyEvent &event)
{
    LauncherKeyPress press;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Command, Option and Control map to Ctrl, Alt and Meta, as everywhere else in the application.
    press.command = modifiers.testFlag(Qt::ControlModifier);
    press.shift = modifiers.testFlag(Qt::ShiftModifier);
    press.option = modifiers.testFlag(Qt::AltModifier);
    press.control = modifiers.testFlag(Qt::MetaModifier);
    press.isRepeat = event.isAutoRepeat();
    switch (event.key()) {
    case Qt::Key_Escape:
        press.key = LauncherKey::escape;
        return press;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press.key = LauncherKey::returnKey;
        return press;
    case Qt::Key_Up:
        press.key = LauncherKey::upArrow;
        return press;
    case Qt::Key_Down:
        press.key = LauncherKey::downArrow;
        return press;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        press.key = LauncherKey::tab;
        return press;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
        return std::nullopt;
    default:
        break;
    }
    press.key = LauncherKey::other;
    // With Ctrl held the event's text is a control character: the key itself names the character then.
    const int key = event.key();
    if (key >= 0x20 && key < 0x7f) {
        press.character = QChar(key).toLower();
    } else if (event.text().size() == 1 && event.text().at(0).isPrint()) {
        press.character = event.text();
    }
    return press;
}

LauncherView::LauncherView(LauncherViewModel &viewModel, QWidget *parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("LauncherView"));
    setAttribute(Qt::WA_TranslucentBackground, WindowStyle::compositingAvailable());

    m_panel = new LauncherPanel(this);
    m_panel->setObjectName(QStringLiteral("LauncherPanel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_searchField = new LauncherSearchField(viewModel, m_panel);
    column->addWidget(m_searchField);
    column->addStretch(0);
    m_searchField->lineEdit()->installEventFilter(this);

    m_overlay = new LauncherPanelOverlay(m_panel);
    m_card = new LauncherModalCard(this);
    m_card->hide();

    connect(&m_viewModel, &LauncherViewModel::changed, this, &LauncherView::syncModal);
    syncModal();
    relayout();
}

LauncherView::~LauncherView() = default;

void LauncherView::setResultsSection(QWidget *section)
{
    auto *column = static_cast<QVBoxLayout *>(m_panel->layout());
    if (m_results != nullptr) {
        column->removeWidget(m_results);
        m_results->deleteLater();
    }
    m_results = section;
    if (section != nullptr) {
        section->setParent(m_panel);
        column->insertWidget(1, section);
        section->show();
    }
    m_overlay->raise();
    relayout();
}

void LauncherView::setPickerFactory(PickerFactory factory)
{
    m_pickerFactory = std::move(factory);
}

QWidget *LauncherView::modalCard() const
{
    return m_card->isVisibleTo(const_cast<LauncherView *>(this)) ? m_card : nullptr;
}

bool LauncherView::isDimmed() const
{
    return m_overlay->dimmed();
}

int LauncherView::panelHeight() const
{
    int height = LauncherSearchField::kHeight;
    if (m_results != nullptr && !m_results->isHidden()) {
        // The section's wish, within the limits it set itself.
        const int hint = std::max(m_results->sizeHint().height(), m_results->minimumHeight());
        height += std::min(hint, m_results->maximumHeight());
    }
    return height;
}

QSize LauncherView::pickerSize() const
{
    QWidget *picker = m_card->isHidden() ? nullptr : m_card->content();
    if (picker == nullptr) {
        return {};
    }
    // The picker's wish, within the limits it set itself.
    return picker->sizeHint().expandedTo(picker->minimumSize()).boundedTo(picker->maximumSize());
}

int LauncherView::idealHeight() const
{
    return std::max(panelHeight(), pickerSize().height()) + 2 * kMargin;
}

QRegion LauncherView::paintedRegion() const
{
    QRegion region = WindowStyle::roundedRegion(m_panel->geometry());
    if (modalCard() != nullptr) {
        region += WindowStyle::roundedRegion(m_card->cardRect().translated(m_card->pos()));
    }
    return region;
}

void LauncherView::relayout()
{
    const int panelH = panelHeight();
    const QRect inset = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Centred in the margins on both axes; a panel taller than the room left starts at the top margin.
    const int x = (width() - kPanelWidth) / 2;
    const int y = inset.top() + std::max(0, (inset.height() - panelH) / 2);
    m_panel->setGeometry(x, y, kPanelWidth, panelH);
    m_overlay->setGeometry(m_panel->rect());
    m_overlay->raise();
    // Sections that paint to their edges stay inside the rounded corners.
    m_panel->setMask(WindowStyle::roundedRegion(m_panel->rect()));

    if (!m_card->isHidden()) {
        const QSize outer = pickerSize() + QSize(2 * kCardShadowMargin, 2 * kCardShadowMargin);
        const QPoint centre = m_panel->geometry().center();
        m_card->setGeometry(QRect(QPoint(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2), outer));
        m_card->raise();
    }

    const int ideal = idealHeight();
    if (ideal != m_lastIdealHeight) {
        m_lastIdealHeight = ideal;
        Q_EMIT idealHeightChanged(ideal);
    }
    // A section asks for a layout pass on every keystroke (its footer, its list); when nothing moved, the sections
    // repaint what changed themselves, and repainting the whole view (and reshaping the window) would only redo the
    // panel under them.
    const std::pair<QRect, QRect> placed{m_panel->geometry(), m_card->isHidden() ? QRect() : m_card->geometry()};
    if (m_placed && *m_placed == placed) {
        return;
    }
    m_placed = placed;
    Q_EMIT paintedRegionChanged();
    update();
}

QString LauncherView::pickerKey() const
{
    const quint64 serial = m_viewModel.activePickerSerial();
    return serial == 0 ? QString() : QString::number(serial);
}

void LauncherView::syncModal()
{
    const QString key = pickerKey();
    const bool active = !key.isEmpty();
    m_overlay->setDimmed(active);
    m_searchField->setFocusRequestsBlocked(active);
    if (key == m_shownPickerKey) {
        return;
    }
    m_shownPickerKey = key;
    if (!active) {
        m_card->setContent(nullptr);
        m_card->hide();
        relayout();
        m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Every opening starts the picker afresh.
    QWidget *picker = m_pickerFactory ? m_pickerFactory(m_viewModel.activePicker(), m_viewModel, m_card) : nullptr;
    if (picker == nullptr) {
        // A picker nothing can draw would leave the launcher dimmed with nothing to answer: it closes again.
        qCWarning(AppLogger::logger(QStringLiteral("LauncherView")), "⚠️ No view for the picker %d",
                  int(m_viewModel.activePicker()));
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                if (m_shownPickerKey == key) {
                    m_viewModel.cancelActivePicker();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    m_card->setContent(picker);
    m_card->show();
    relayout();
    picker->setFocus(Qt::OtherFocusReason);
}

bool LauncherView::event(QEvent *event)
{
    // A section asked for a new size: the panel follows it, and the window with it.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
    }
    return QWidget::event(event);
}

bool LauncherView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<LauncherKeyPress> press = launcherKeyPress(*key);
        if (!press) {
            return false;
        }
        if (m_viewModel.handleKey(*press)) {
            return true;
        }
        if (press->key == LauncherKey::escape && m_viewModel.hasActiveModal()) {
            m_viewModel.cancelActivePicker();
            return true;
        }
        // Tab stays in the launcher: focus does not wander to the clear button.
        return press->key == LauncherKey::tab;
    }
    return QWidget::eventFilter(watched, event);
}

void LauncherView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    WindowStyle::paintPanelShadow(painter, QRectF(m_panel->geometry()), palette());
}

void LauncherView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void LauncherView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_viewModel.viewDidAppear();
    // The catalog of the components already known shows at once; the scan that every opening starts refreshes it
    // when it ends, instead of the panel staying bare until then.
    if (m_viewModel.searchText().isEmpty() && m_viewModel.catalogSections().isEmpty()) {
        m_viewModel.loadCatalog();
    }
}

void LauncherView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_viewModel.viewDidDisappear();
}

} // namespace mivolk
