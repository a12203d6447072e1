#pragma once

#include <QtWidgets/QScrollArea>

namespace mivolk {

// A scroll area that scrolls only up and down: it asks for the width its content needs (and room for the scroll
// bar), so the content is laid out whole across and never cut at its right edge, whatever the font size. The content
// follows the area's width.
class VerticalScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit VerticalScrollArea(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace mivolk
