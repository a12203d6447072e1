#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace mivolk {

class OnboardingViewModel;
class OnboardingDotsRow;
class OnboardingStepIcon;
class OnboardingKeyCaps;

// The welcome window's content, 500 x 400 or, where the font in use needs more, as large as both steps need: the
// progress dots, the current step (its icon, title and description, or the hot-key block on the hot-key step) and the
// button row, on a rounded material panel with a thin outline. Escape finishes on either step; Return takes "Next" /
// "Get Started", the default button, which holds the focus and wears a focus ring; dragging the background moves the
// window. A passive view over the model.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 400;
    static constexpr qreal kCornerRadius = 16;

    explicit OnboardingView(OnboardingViewModel &model, QWidget *parent = nullptr);
    ~OnboardingView() override;

    OnboardingViewModel &model() const { return m_model; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *primaryButton() const { return m_primary; }
    // The icon's entrance: 0 while it waits (scaled 0.8, at 0.6 opacity), 1 once it has come in.
    qreal iconEntrance() const;
    // How far the dots have moved to the current step: 1 once they have settled.
    qreal dotsProgress() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The larger of kWidth x kHeight and what the taller step needs at the fonts in use; the view keeps that size.
    QSize neededSize() const;
    void updateSize();
    void showStep();
    void onStepChanged();
    void triggerAnimation();
    void applyColors();

    OnboardingViewModel &m_model;
    OnboardingDotsRow *m_dots = nullptr;
    QWidget *m_stepContent = nullptr;
    OnboardingStepIcon *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_hotkeyBlock = nullptr;
    QList<QLabel *> m_hotkeyLabels;
    QLabel *m_customizeLabel = nullptr;
    OnboardingKeyCaps *m_caps = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
    QGraphicsOpacityEffect *m_contentOpacity = nullptr;
    QVariantAnimation *m_contentFade = nullptr;
};

} // namespace mivolk
