/*
 * Implements the two concrete actions. An instant action runs its closure on execute() and reports
 * plain success. A multi action bundles a primary action with secondary choices, delegates its own
 * loading state and execute() to the primary, and finds a choice by id over the primary followed
 * by the secondaries.
 */
#include "search/command_action.h"

namespace mivolk {

InstantCommandAction::InstantCommandAction(QString id, QString displayName, std::optional<QString> iconName,
                                           std::optional<QString> keyboardShortcut, std::optional<QString> description,
                                           std::function<void()> operation)
    : m_id(std::move(id)), m_displayName(std::move(displayName)), m_iconName(std::move(iconName)),
      m_keyboardShortcut(std::move(keyboardShortcut)), m_description(std::move(description)),
      m_operation(std::move(operation))
{
}

ActionResult InstantCommandAction::execute()
{
    // An empty closure is allowed: execute() then does nothing and still succeeds.
    if (m_operation) {
        m_operation();
    }
    return ActionResult::success();
}

MultiCommandAction::MultiCommandAction(QString id, std::shared_ptr<DisplayableCommandAction> primaryAction,
                                       QList<std::shared_ptr<DisplayableCommandAction>> secondaryActions)
    : m_id(std::move(id)), m_primaryAction(std::move(primaryAction)), m_secondaryActions(std::move(secondaryActions))
{
    // showsLoadingState() and execute() dereference the primary action without a check, so a null
    // one is caught here, in builds where Q_ASSERT is active.
    Q_ASSERT(m_primaryAction);
}

QList<std::shared_ptr<DisplayableCommandAction>> MultiCommandAction::allActions() const
{
    // The primary comes first, so getAction returns it when a secondary action has the same id.
    QList<std::shared_ptr<DisplayableCommandAction>> all{m_primaryAction};
    all.append(m_secondaryActions);
    return all;
}

std::shared_ptr<DisplayableCommandAction> MultiCommandAction::getAction(const QString &id) const
{
    // allActions() builds a fresh list on every call; the search is linear and ends with nullptr
    // when no id matches.
    for (const auto &candidate : allActions()) {
        if (candidate->id() == id) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace mivolk
