#pragma once

#include <QtWidgets/QAbstractButton>

namespace mivolk {

// An on/off switch drawn as a pill with a knob. It never flips itself: a click only reports clicked(), and the
// owner sets the position it stands for (the Providers tab shows what the provider list says).
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}
};

} // namespace mivolk
