#pragma once

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

namespace mivolk {

class ActionExecutor;
class LauncherViewModel;

// The part of the launcher panel below the search field: the result list, the grouped catalog or the empty state,
// chosen from the view-model's state and rebuilt whenever it changes.
class LauncherResultsSection : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<QString()> resultsLayout;                // "compact" or anything else (normal); read per rebuild
        const ActionExecutor *actionExecutor = nullptr;        // rows whose action is running show a spinner
        std::function<bool()> isScanning;                      // a tool scan runs: the catalog shows its loading line
        std::function<void()> refresh;                         // the empty state's Refresh
        std::function<QIcon(const QString &bundleId)> appIcon; // an installed application's icon; null: a symbol
    };

    LauncherResultsSection(LauncherViewModel &viewModel, Services services, QWidget *parent = nullptr);
    ~LauncherResultsSection() override;

    // The height the section wants now; heightChanged tells when it changes.
    int preferredHeight() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();

private:
    void rebuild();

    LauncherViewModel &m_viewModel;
    Services m_services;
    int m_preferredHeight = 0;
};

} // namespace mivolk
