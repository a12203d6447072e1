#pragma once

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;

namespace mivolk {

// A flat button of a symbol and a title on a rounded fill of its tint. Never takes the keyboard focus.
class TintedButton : public QAbstractButton {
    Q_OBJECT
public:
    TintedButton(const QString &symbol, const QString &title, QWidget *parent = nullptr);
    // Foreground and fill; an invalid foreground follows the palette's text colour.
    void setTint(const QColor &foreground, qreal fillOpacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor foreground() const;

    QString m_symbol;
    QColor m_tint;
    qreal m_fillOpacity = 0.08;
};

// Shown for a query while no tools are known: "No tools found", with buttons to open the default provider's folder
// and to scan again.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openFolder; // opens ~/.claude in the file manager
        std::function<void()> refresh;    // starts a tool scan
    };
    explicit EmptyStateView(Actions actions, QWidget *parent = nullptr);

    TintedButton *openButton() const { return m_open; }
    TintedButton *refreshButton() const { return m_refresh; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    Actions m_actions;
    QLabel *m_symbol;
    QLabel *m_title;
    TintedButton *m_open;
    TintedButton *m_refresh;
};

} // namespace mivolk
