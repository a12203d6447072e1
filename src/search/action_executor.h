#pragma once

#include "search/command_action.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>
#include <functional>
#include <optional>

class QThreadPool;

namespace mivolk {

class ToastManager;

// Runs the action of a launcher result and turns its outcome into what the user sees: a toast, clipboard text, an
// opened address or application. Lives on the GUI thread; the action's own execute() runs on the thread pool.
class ActionExecutor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> loadingActions READ loadingActions NOTIFY loadingActionsChanged)
public:
    // The desktop services an outcome may use; the application binds them, tests record them.
    struct Effects {
        std::function<void(const QString &)> copyToClipboard; // clears the clipboard, then sets the text
        std::function<void(const QUrl &)> openUrl;            // its answer is not awaited
        std::function<std::expected<QString, QString>(const Application &)> openApplication; // launched name or error
    };

    ActionExecutor(ToastManager &toasts, Effects effects, QThreadPool *pool = nullptr, QObject *parent = nullptr);

    // Runs the action unless its id is still running; answers whether it started. onComplete gets whether it
    // succeeded; it is not called for a refused start.
    bool execute(const std::shared_ptr<CommandAction> &action, std::function<void(bool)> onComplete = {});
    // The sub-action with that id of a multi action, or else the action itself.
    bool executeAction(const QString &id, const std::shared_ptr<CommandAction> &action,
                       std::function<void(bool)> onComplete = {});

    bool isLoading(const QString &id) const { return m_loadingActions.contains(id); }
    const QSet<QString> &loadingActions() const { return m_loadingActions; }
    const std::optional<ActionResult> &lastResult() const { return m_lastResult; }

Q_SIGNALS:
    void loadingActionsChanged();

private:
    void setLoading(const QString &id, bool loading);
    void handleResult(const ActionResult &result, const QString &id);
    void handleActionData(const ActionData &data);
    void copyToClipboard(const QString &text);
    void showNotification(const QString &title, const QString &message, bool isError);

    ToastManager &m_toasts;
    Effects m_effects;
    QThreadPool *m_pool;
    QSet<QString> m_loadingActions;
    std::optional<ActionResult> m_lastResult;
};

} // namespace mivolk
