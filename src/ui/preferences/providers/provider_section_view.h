#pragma once

#include "config/tool_model.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace mivolk {

class ToggleSwitch;
struct PathEditorHost;

// One provider's section of the tab: its name (with "COMING SOON" for a provider not usable yet), its status and
// switch, how many of its folders are missing, its folder editor while it is switched on, and "Remove". It keeps
// nothing: every action goes to the tab, which builds it again with the changed provider.
class ProviderSectionView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onToggleEnabled;
        std::function<void()> onRemove;
    };

    // invalidCount: none before the tab's first check of the folders (no count is shown).
    // The section keeps host for as long as it lives: its editor's actions may still run after the tab has
    // moved on to a newer list.
    ProviderSectionView(const ProviderConfig &provider, std::optional<qsizetype> invalidCount,
                        std::shared_ptr<const PathEditorHost> host, Callbacks callbacks, QWidget *parent = nullptr);

    const QString &providerId() const { return m_providerId; }
    ToggleSwitch *enabledSwitch() const { return m_switch; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *invalidLabel() const { return m_invalid; } // none when nothing is missing
    QWidget *pathEditor() const { return m_editor; }   // none while switched off or coming soon
    QPushButton *removeButton() const { return m_remove; }
    QLabel *comingSoonBadge() const { return m_badge; }

private:
    std::shared_ptr<const PathEditorHost> m_host;
    QString m_providerId;
    ToggleSwitch *m_switch = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_invalid = nullptr;
    QWidget *m_editor = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_badge = nullptr;
};

} // namespace mivolk
