#pragma once

#include <QtCore/QList>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

class QPushButton;

namespace mivolk {

class SettingsManager;

// The two-way choice of the folder that receives Antigravity components inside a project (".gemini", ".agents"): a
// row of two joined segments showing the setting, which a choice stores at once. A stored value that is neither shows
// no segment chosen. Every picker that offers the choice uses this one control.
class AntigravityTargetPathToggle final : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList kChoices{QStringLiteral(".gemini"), QStringLiteral(".agents")};

    AntigravityTargetPathToggle(SettingsManager &settings, int width, QWidget *parent = nullptr);

    QList<QPushButton *> segments() const { return m_segments; }

Q_SIGNALS:
    // After the choice is stored.
    void chosen(const QString &rootName);

private:
    void refresh();
    void choose(const QString &rootName);

    SettingsManager &m_settings;
    QList<QPushButton *> m_segments;
};

// The toggle in its framed box: "Target Path" with its symbol and the segments on one line, a hint under it.
class AntigravityTargetPathBox final : public QFrame {
    Q_OBJECT
public:
    AntigravityTargetPathBox(SettingsManager &settings, const QString &hint, QWidget *parent = nullptr);

    AntigravityTargetPathToggle *toggle() const { return m_toggle; }

private:
    AntigravityTargetPathToggle *m_toggle;
};

} // namespace mivolk
