#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QApplication>

namespace mivolk::test {

// The application font at a point size for as long as the scope lives; the font before it comes back after.
// Widgets made inside the scope take the size, as they would on a desktop set to it.
class AppFontScope {
public:
    explicit AppFontScope(qreal points) : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~AppFontScope() { QApplication::setFont(m_saved); }
    AppFontScope(const AppFontScope &) = delete;
    AppFontScope &operator=(const AppFontScope &) = delete;

private:
    QFont m_saved;
};

} // namespace mivolk::test
