#pragma once

#include "config/tool_model.h"
#include "preferences/provider_display.h"

#include <QtWidgets/QWidget>

class QPushButton;

namespace mivolk {

struct PathEditorHost;

// Shown in place of a provider's folder lists while it has none: what to do, the provider's usual folders that
// exist on disk as one-click chips, and "Browse..." for any other folder. Every pick goes to the host.
class ProviderEmptyStateView : public QWidget {
    Q_OBJECT
public:
    ProviderEmptyStateView(ProviderConfig provider, const PathEditorHost &host, QWidget *parent = nullptr);

    QList<QPushButton *> chips() const;
    QWidget *suggestions() const { return m_suggestions; }
    QPushButton *browseButton() const { return m_browse; }
    void browse();

protected:
    // Each time it comes on screen the suggestions are looked for again.
    void showEvent(QShowEvent *event) override;

private:
    void loadDetectedPaths();
    void rebuildChips();
    void addSuggested(ToolCategory category);

    ProviderConfig m_provider;
    const PathEditorHost &m_host;
    ProviderSuggestions m_detected;
    QWidget *m_suggestions = nullptr;
    QWidget *m_chipArea = nullptr;
    QPushButton *m_browse = nullptr;
};

} // namespace mivolk
