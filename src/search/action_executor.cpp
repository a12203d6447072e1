/*
 * Runs a row's action on a thread pool and finishes on the executor's thread. execute marks an
 * action that shows a loading state, runs CommandAction::execute in the pool, then clears the
 * mark, applies the result's effects and toasts, stores it as the last result and reports success
 * to the caller. The m_loadingActions id set drives the loading indicator through
 * loadingActionsChanged and refuses a second run of a loading action that is still in flight.
 * Desktop effects go only through the injected Effects callbacks.
 */
#include "search/action_executor.h"

#include "base/app_logger.h"
#include "base/toast_manager.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

namespace mivolk {

ActionExecutor::ActionExecutor(ToastManager &toasts, Effects effects, QThreadPool *pool, QObject *parent)
    : QObject(parent), m_toasts(toasts), m_effects(std::move(effects)),
      m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

bool ActionExecutor::execute(const std::shared_ptr<CommandAction> &action, std::function<void(bool)> onComplete)
{
    if (!action) {
        return false; // a row without an action has nothing to run
    }
    const QString id = action->id();
    // Only actions that show a loading state enter the set. Other actions with the same id are
    // never refused here.
    if (m_loadingActions.contains(id)) {
        qCCritical(AppLogger::actionExecutor()).noquote() << QStringLiteral("Action %1 is already executing").arg(id);
        return false;
    }
    // Marked before the work is even queued, so a second Return right behind the first is refused.
    const bool showsLoading = action->showsLoadingState();
    if (showsLoading) {
        setLoading(id, true);
    }
    QtConcurrent::run(m_pool, [action] {
        return action->execute();
    }).then(this, [this, id, showsLoading, onComplete = std::move(onComplete)](const ActionResult &result) {
        if (showsLoading) {
            setLoading(id, false);
        }
        handleResult(result, id);
        m_lastResult = result;
        if (onComplete) {
            onComplete(result.isSuccess());
        }
    });
    return true;
}

bool ActionExecutor::executeAction(const QString &id, const std::shared_ptr<CommandAction> &action,
                                   std::function<void(bool)> onComplete)
{
    // For a MultiCommandAction, the id picks one of its actions; for example, "ping." plus a model
    // id runs the ping. An id that getAction does not know runs the whole multi action instead.
    if (const auto *multi = dynamic_cast<const MultiCommandAction *>(action.get())) {
        if (std::shared_ptr<DisplayableCommandAction> chosen = multi->getAction(id)) {
            return execute(chosen, std::move(onComplete));
        }
    }
    return execute(action, std::move(onComplete));
}

void ActionExecutor::setLoading(const QString &id, bool loading)
{
    if (loading) {
        m_loadingActions.insert(id);
    } else {
        m_loadingActions.remove(id);
    }
    Q_EMIT loadingActionsChanged();
}

void ActionExecutor::handleResult(const ActionResult &result, const QString &id)
{
    // success applies its data before its toast. successNeedsPaste is only logged, and its data is
    // not handled here. failure always shows an error toast.
    switch (result.kind) {
    case ActionResult::Kind::success:
        qCInfo(AppLogger::actionExecutor()).noquote() << QStringLiteral("Action %1 completed successfully").arg(id);
        if (result.data) {
            handleActionData(*result.data);
        }
        if (result.message) {
            showNotification(QStringLiteral("Success"), *result.message, false);
        }
        break;
    case ActionResult::Kind::successNeedsPaste:
        // Its message says the text was pasted: the launcher's paste step shows it once the key stroke went out.
        qCInfo(AppLogger::actionExecutor()).noquote()
            << QStringLiteral("Action %1 completed - clipboard already set").arg(id);
        break;
    case ActionResult::Kind::failure:
        qCCritical(AppLogger::actionExecutor()).noquote()
            << QStringLiteral("Action %1 failed: %2").arg(id, result.error);
        showNotification(QStringLiteral("Error"), result.error, true);
        break;
    }
}

void ActionExecutor::handleActionData(const ActionData &data)
{
    if (const auto *text = std::get_if<ActionData::Text>(&data.value)) {
        copyToClipboard(text->text);
    } else if (const auto *url = std::get_if<ActionData::Url>(&data.value)) {
        if (m_effects.openUrl) {
            m_effects.openUrl(url->url);
        }
    } else if (const auto *application = std::get_if<Application>(&data.value)) {
        if (!m_effects.openApplication) {
            return;
        }
        // On success the value is the launched application's name, and an empty name is logged as
        // "Unknown".
        const std::expected<QString, QString> launched = m_effects.openApplication(*application);
        if (launched) {
            qCInfo(AppLogger::actionExecutor()).noquote()
                << QStringLiteral("Successfully launched application: %1")
                       .arg(launched->isEmpty() ? QStringLiteral("Unknown") : *launched);
        } else {
            qCCritical(AppLogger::actionExecutor()).noquote()
                << QStringLiteral("Failed to launch application: %1").arg(launched.error());
        }
    }
    // Install-ready data: the launcher opens the picker from the same outcome.
}

void ActionExecutor::copyToClipboard(const QString &text)
{
    if (m_effects.copyToClipboard) {
        m_effects.copyToClipboard(text);
    }
    // The full copied text goes to the info log.
    qCInfo(AppLogger::actionExecutor()).noquote() << QStringLiteral("Copied to clipboard: %1").arg(text);
}

void ActionExecutor::showNotification(const QString &title, const QString &message, bool isError)
{
    if (isError) {
        // An error toast reads "title: message", or only the title when the message is empty; for
        // example "Error: Failed to ping llama.". A success toast shows the message alone.
        m_toasts.showError(message.isEmpty() ? title : title + QStringLiteral(": ") + message);
    } else {
        m_toasts.showSuccess(message);
    }
}

} // namespace mivolk
