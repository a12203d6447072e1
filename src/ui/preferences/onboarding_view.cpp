#include "ui/preferences/onboarding_view.h"

#include "preferences/onboarding_view_model.h"
#include "ui/launcher/results/result_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPauseAnimation>
#include <QtCore/QSequentialAnimationGroup>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWindow>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mivolk {

namespace {

using ResultStyle::makeFont;
using ResultStyle::Weight;

// A spring of damping fraction z overshoots its target by exp(-z*pi/sqrt(1-z^2)); an OutBack curve with overshoot s
// peaks 4s^3/(27(s+1)^2) past it. Each curve takes the s of its spring, and the spring's response as its duration.
QEasingCurve springCurve(qreal overshoot)
{
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot(overshoot);
    return curve;
}
constexpr int kDotsResponseMs = 400;    // response 0.4 s, damping 0.825
constexpr qreal kDotsOvershoot = 0.548; //
constexpr int kIconResponseMs = 600;    // response 0.6 s, damping 0.7
constexpr qreal kIconOvershoot = 1.116; //
constexpr int kIconDelayMs = 100;       // the entrance waits 0.1 s
constexpr int kStepChangeMs = 300;      // ease-in-out 0.3 s
constexpr qreal kDotSize = 8;
constexpr qreal kDotSpacing = 8;
constexpr int kIconSize = 64;
// The symbols fill about three quarters of their square: a shorter box leaves room for the rest of the step.
constexpr int kIconBoxHeight = 52;
constexpr int kTextWidth = 400;             // the description and the hot-key block
constexpr int kContentWidth = 500 - 2 * 32; // inside the step's insets
constexpr qreal kCapsScale = 1.2;
// The hot-key step's lines read as one sentence around the caps, with its note a little apart, close enough to leave
// the step clear of the buttons.
constexpr int kHotkeyLineSpacing = 12;
constexpr int kHotkeyNoteSpacing = 16;
constexpr qreal kButtonRadius = 6;
constexpr qreal kFocusRingGap = 2;   // panel showing between the button's fill and its ring
constexpr qreal kFocusRingWidth = 2; // its stroke
constexpr int kButtonRowGap = 8;     // the least panel between the step and the button row's focus ring

qreal clamp01(qreal value)
{
    return std::clamp<qreal>(value, 0.0, 1.0);
}

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    const qreal u = clamp01(t);
    return QColor::fromRgbF(
        from.redF() + (to.redF() - from.redF()) * u, from.greenF() + (to.greenF() - from.greenF()) * u,
        from.blueF() + (to.blueF() - from.blueF()) * u, from.alphaF() + (to.alphaF() - from.alphaF()) * u);
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A text whose lines are centred, wrapped at the given width.
QLabel *makeLabel(const QString &text, const QFont &font, int width, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    return label;
}

} // namespace

// The progress dots: at a step change each moves from the state of the step before to the current one along the
// dots' spring.
class OnboardingDotsRow final : public QWidget {
public:
    explicit OnboardingDotsRow(OnboardingViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        const int count = static_cast<int>(m_model.steps().size());
        setFixedSize(qCeil(count * kDotSize * 1.2 + (count - 1) * kDotSpacing) + 2, qCeil(kDotSize * 1.2) + 2);
        m_from = m_to = m_model.dots();
        m_fromColor = m_toColor = stepColor();
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(kDotsResponseMs);
        m_animation->setEasingCurve(springCurve(kDotsOvershoot));
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void stepChanged()
    {
        m_from = m_to;
        m_fromColor = m_toColor;
        m_to = m_model.dots();
        m_toColor = stepColor();
        m_animation->start();
    }
    qreal progress() const
    {
        return m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toReal() : 1.0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal t = progress();
        const QColor secondary = WindowStyle::secondaryColor(palette(), 0.3);
        // Dots sit at fixed centres; only their size and colour move.
        const qreal totalWidth = m_to.size() * kDotSize + (m_to.size() - 1) * kDotSpacing;
        qreal x = (width() - totalWidth) / 2 + kDotSize / 2;
        for (int i = 0; i < m_to.size(); ++i) {
            const OnboardingDot &from = m_from.at(i);
            const OnboardingDot &to = m_to.at(i);
            const QColor fromColor = from.filled ? m_fromColor : secondary;
            const QColor toColor = to.filled ? m_toColor : secondary;
            const qreal radius = kDotSize * (from.scale + (to.scale - from.scale) * t) / 2;
            painter.setBrush(mix(fromColor, toColor, t));
            painter.drawEllipse(QPointF(x, height() / 2.0), radius, radius);
            x += kDotSize + kDotSpacing;
        }
    }

private:
    QColor stepColor() const { return SystemColors::named(m_model.step().primaryColor); }

    OnboardingViewModel &m_model;
    QList<OnboardingDot> m_from;
    QList<OnboardingDot> m_to;
    QColor m_fromColor;
    QColor m_toColor;
    QVariantAnimation *m_animation = nullptr;
};

// The step's symbol in its colour, coming in from 0.8 of its size at 0.6 opacity.
class OnboardingStepIcon final : public QWidget {
public:
    explicit OnboardingStepIcon(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kIconSize + 16, kIconBoxHeight);
        m_entrance = new QVariantAnimation(this);
        m_entrance->setStartValue(0.0);
        m_entrance->setEndValue(1.0);
        m_entrance->setDuration(kIconResponseMs);
        m_entrance->setEasingCurve(springCurve(kIconOvershoot));
        connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        m_sequence = new QSequentialAnimationGroup(this);
        m_sequence->addPause(kIconDelayMs);
        m_sequence->addAnimation(m_entrance);
    }

    void setSymbol(const QString &name, const QColor &color)
    {
        if (name == m_name && color == m_color && !m_pixmap.isNull()) {
            return;
        }
        m_name = name;
        m_color = color;
        m_pixmap = SymbolIcons::pixmap(name, kIconSize, color, devicePixelRatioF());
        update();
    }
    // Back to the waiting state, then in along the spring after the delay.
    void replayEntrance()
    {
        m_sequence->stop();
        m_progress = 0;
        update();
        m_sequence->start();
    }
    qreal progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_pixmap.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal scale = 0.8 + 0.2 * m_progress;
        painter.setOpacity(clamp01(0.6 + 0.4 * m_progress));
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.drawPixmap(QRectF(-kIconSize / 2.0, -kIconSize / 2.0, kIconSize, kIconSize), m_pixmap,
                           QRectF(m_pixmap.rect()));
    }

private:
    QString m_name;
    QColor m_color;
    QPixmap m_pixmap;
    qreal m_progress = 0;
    QVariantAnimation *m_entrance = nullptr;
    QSequentialAnimationGroup *m_sequence = nullptr;
};

// The launcher key as caps, one per key, drawn at 1.2 times their normal size.
class OnboardingKeyCaps final : public QWidget {
public:
    OnboardingKeyCaps(const QStringList &keys, QWidget *parent) : QWidget(parent), m_keys(keys)
    {
        const qreal width = ResultStyle::keyCapsWidth(m_keys, KeyCaps::Size::normal);
        const qreal height = ResultStyle::keyCapsHeight(KeyCaps::Size::normal);
        m_capsSize = QSizeF(width, height);
        setFixedSize(qCeil(width * kCapsScale) + 2, qCeil(height * kCapsScale) + 2);
        setAccessibleName(m_keys.join(QLatin1Char('+')));
    }
    const QStringList &keys() const { return m_keys; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(kCapsScale, kCapsScale);
        const QRectF rect(-m_capsSize.width() / 2, -m_capsSize.height() / 2, m_capsSize.width(), m_capsSize.height());
        ResultStyle::paintKeyCaps(painter, rect, m_keys, false, KeyCaps::Size::normal,
                                  WindowStyle::colorScheme(palette()), palette());
    }

private:
    QStringList m_keys;
    QSizeF m_capsSize;
};

OnboardingView::OnboardingView(OnboardingViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFocusPolicy(Qt::ClickFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The upper column: the dots 24 below the top, then the step, 32 apart.
    auto *upper = new QVBoxLayout;
    upper->setContentsMargins(0, 24, 0, 0);
    upper->setSpacing(32);
    m_dots = new OnboardingDotsRow(m_model, this);
    m_dots->setObjectName(QStringLiteral("OnboardingDots"));
    upper->addWidget(m_dots, 0, Qt::AlignHCenter);

    m_stepContent = new QWidget(this);
    auto *content = new QVBoxLayout(m_stepContent);
    content->setContentsMargins(32, 0, 32, 0);
    content->setSpacing(24);
    m_icon = new OnboardingStepIcon(m_stepContent);
    content->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = makeLabel(QString(), makeFont(28, Weight::semibold), kContentWidth, m_stepContent);
    content->addWidget(m_title, 0, Qt::AlignHCenter);
    m_description = makeLabel(QString(), makeFont(16), kTextWidth, m_stepContent);
    content->addWidget(m_description, 0, Qt::AlignHCenter);

    m_hotkeyBlock = new QWidget(m_stepContent);
    auto *hotkey = new QVBoxLayout(m_hotkeyBlock);
    hotkey->setContentsMargins(0, 0, 0, 0);
    hotkey->setSpacing(kHotkeyLineSpacing);
    QLabel *press = makeLabel(QStringLiteral("Press"), makeFont(16), kTextWidth, m_hotkeyBlock);
    hotkey->addWidget(press, 0, Qt::AlignHCenter);
    m_caps = new OnboardingKeyCaps(m_model.hotkeyCaps(), m_hotkeyBlock);
    m_caps->setObjectName(QStringLiteral("OnboardingKeyCaps"));
    hotkey->addWidget(m_caps, 0, Qt::AlignHCenter);
    QLabel *anywhere = makeLabel(QStringLiteral("anywhere to open Mivolk"), makeFont(16), kTextWidth, m_hotkeyBlock);
    hotkey->addWidget(anywhere, 0, Qt::AlignHCenter);
    hotkey->addSpacing(kHotkeyNoteSpacing - kHotkeyLineSpacing); // a box layout adds no spacing after a spacer
    m_customizeLabel =
        makeLabel(QStringLiteral("You can customize this hotkey in settings"), makeFont(14), kTextWidth, m_hotkeyBlock);
    hotkey->addWidget(m_customizeLabel, 0, Qt::AlignHCenter);
    m_hotkeyLabels = {press, anywhere};
    content->addWidget(m_hotkeyBlock, 0, Qt::AlignHCenter);
    upper->addWidget(m_stepContent);
    column->addLayout(upper);
    column->addSpacing(kButtonRowGap + qCeil(kFocusRingGap + kFocusRingWidth));
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(32, 0, 32, 32);
    buttons->setSpacing(16);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setFlat(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setAutoDefault(true); // Return presses it while it holds the focus
    // Its room is kept on the first step too, so both steps need the same size.
    QSizePolicy backPolicy = m_back->sizePolicy();
    backPolicy.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(backPolicy);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("OnboardingPrimaryButton"));
    m_primary->setFont(makeFont(14, Weight::medium));
    m_primary->setMinimumHeight(32);
    m_primary->setCursor(Qt::PointingHandCursor);
    // The default button: Return takes it from anywhere but "Back", and it holds the focus on each step.
    m_primary->setAutoDefault(true);
    m_primary->setDefault(true);
    m_primary->installEventFilter(this);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    // The step's content fades in over the step change.
    m_contentOpacity = new QGraphicsOpacityEffect(m_stepContent);
    m_contentOpacity->setOpacity(1.0);
    m_contentOpacity->setEnabled(false);
    m_stepContent->setGraphicsEffect(m_contentOpacity);
    m_contentFade = new QVariantAnimation(this);
    m_contentFade->setStartValue(0.0);
    m_contentFade->setEndValue(1.0);
    m_contentFade->setDuration(kStepChangeMs);
    m_contentFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_contentFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_contentOpacity->setOpacity(value.toReal()); });
    connect(m_contentFade, &QVariantAnimation::finished, this, [this] { m_contentOpacity->setEnabled(false); });

    connect(m_back, &QPushButton::clicked, this, [this] { m_model.back(); });
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_model.isLastStep()) {
            m_model.finish();
        } else {
            m_model.next();
        }
    });
    connect(&m_model, &OnboardingViewModel::currentStepChanged, this, &OnboardingView::onStepChanged);

    applyColors();
    showStep();
    updateSize();
}

OnboardingView::~OnboardingView() = default;

qreal OnboardingView::iconEntrance() const
{
    return m_icon->progress();
}

qreal OnboardingView::dotsProgress() const
{
    return m_dots->progress();
}

QSize OnboardingView::neededSize() const
{
    // Only the current step's part below the title is laid out: the taller of the two counts in its place, so the
    // size holds from step to step.
    const QWidget *shown = m_hotkeyBlock->isHidden() ? static_cast<QWidget *>(m_description) : m_hotkeyBlock;
    const int tallest = std::max(m_description->sizeHint().height(), m_hotkeyBlock->sizeHint().height());
    const QSize content = layout()->totalSizeHint() + QSize(0, tallest - shown->sizeHint().height());
    return content.expandedTo(QSize(kWidth, kHeight));
}

void OnboardingView::updateSize()
{
    const QSize needed = neededSize();
    if (needed != minimumSize() || needed != maximumSize()) {
        setFixedSize(needed);
    }
}

void OnboardingView::showStep()
{
    const OnboardingStep &step = m_model.step();
    m_icon->setSymbol(step.icon, SystemColors::named(step.primaryColor));
    m_title->setText(step.title);
    m_description->setText(step.description);
    m_description->setVisible(!m_model.showsHotkeyBlock());
    m_hotkeyBlock->setVisible(m_model.showsHotkeyBlock());
    m_back->setVisible(m_model.canGoBack());
    m_primary->setText(m_model.primaryButtonTitle());
    m_primary->setFocus(Qt::OtherFocusReason);
    m_dots->update();
}

void OnboardingView::onStepChanged()
{
    showStep();
    m_dots->stepChanged();
    m_contentOpacity->setOpacity(0.0);
    m_contentOpacity->setEnabled(true);
    m_contentFade->start();
    triggerAnimation();
}

void OnboardingView::triggerAnimation()
{
    m_icon->replayEntrance();
}

void OnboardingView::applyColors()
{
    const QPalette base = palette();
    const QColor secondary = WindowStyle::secondaryColor(base, 1.0);
    setTextColor(m_title, WindowStyle::primaryColor(base, 1.0));
    setTextColor(m_description, secondary);
    for (QLabel *label : std::as_const(m_hotkeyLabels)) {
        setTextColor(label, secondary);
    }
    setTextColor(m_customizeLabel, WindowStyle::secondaryColor(base, 0.8));

    QPalette backPalette = m_back->palette();
    backPalette.setColor(QPalette::ButtonText, secondary);
    m_back->setPalette(backPalette);

    // The prominent button: the accent filled, its text in the accent's contrasting colour.
    const QColor accent = base.color(QPalette::Highlight);
    // Its focus ring is painted around it by this view (paintEvent).
    m_primary->setStyleSheet(QStringLiteral("QPushButton#OnboardingPrimaryButton { background: %1; color: %2; "
                                            "border: none; border-radius: %4px; padding: 6px 18px; }"
                                            "QPushButton#OnboardingPrimaryButton:pressed { background: %3; }")
                                 .arg(accent.name(), base.color(QPalette::HighlightedText).name(),
                                      accent.darker(115).name(), QString::number(kButtonRadius)));
}

bool OnboardingView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // What the content needs changed, as with the font.
    if (event->type() == QEvent::LayoutRequest) {
        updateSize();
    }
    return handled;
}

bool OnboardingView::eventFilter(QObject *watched, QEvent *event)
{
    // The ring lies outside the button: this view paints it, so it repaints as the button's focus or place changes.
    if (watched == m_primary) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette base = palette();
    const QRectF bounds = rect();
    if (!testAttribute(Qt::WA_TranslucentBackground) && !window()->testAttribute(Qt::WA_TranslucentBackground)) {
        // No compositor to show through the corners: the window's own colour stands behind them.
        painter.fillRect(bounds, base.color(QPalette::Window));
    }
    QPainterPath panel;
    panel.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(panel, WindowStyle::materialColor(base));
    const double opacity = OnboardingViewModel::borderOpacity(WindowStyle::colorScheme(base));
    painter.setPen(QPen(WindowStyle::primaryColor(base, opacity), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);

    if (m_primary->isVisible() && m_primary->hasFocus()) {
        const qreal offset = kFocusRingGap + kFocusRingWidth / 2;
        painter.setPen(
            QPen(WindowStyle::focusRingColor(palette(), WindowStyle::materialColor(palette())), kFocusRingWidth));
        painter.drawRoundedRect(QRectF(m_primary->geometry()).adjusted(-offset, -offset, offset, offset),
                                kButtonRadius + offset, kButtonRadius + offset);
    }
}

void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_model.finish();
        event->accept();
        return;
    }
    // Return reaches the view when the focused control does not take it itself.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_primary->isVisible() &&
        m_primary->isEnabled()) {
        m_primary->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::mousePressEvent(QMouseEvent *event)
{
    // The window moves when its background is dragged.
    if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        triggerAnimation();
    }
}

void OnboardingView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

} // namespace mivolk
