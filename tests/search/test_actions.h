/*
 * Test doubles for the command-action interfaces: a displayable action whose id is also its
 * display name, which returns the result given at construction and counts how often it runs, and a
 * plain action that always succeeds and shows no loading state.
 */
#pragma once

#include "search/command_action.h"

#include <atomic>

namespace mivolk::test {

// A displayable action that answers a fixed result and counts its runs.
class FakeDisplayableAction final : public DisplayableCommandAction {
public:
    explicit FakeDisplayableAction(QString id, bool showsLoading = false, ActionResult result = ActionResult::success())
        : m_id(std::move(id)), m_showsLoading(showsLoading), m_result(std::move(result))
    {
    }
    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return m_showsLoading; }
    ActionResult execute() override
    {
        ++runs;
        return m_result;
    }
    QString displayName() const override { return m_id; }
    std::optional<QString> iconName() const override { return std::nullopt; }
    std::optional<QString> keyboardShortcut() const override { return std::nullopt; }
    std::optional<QString> description() const override { return std::nullopt; }

    // Atomic, so runs made on other threads are counted and read without a data race; it is public
    // so tests can read it directly after running the action.
    std::atomic<int> runs = 0;

private:
    QString m_id;
    bool m_showsLoading;
    ActionResult m_result;
};

// A plain, non-displayable action (as the paste action of tool results is).
class FakePlainAction final : public CommandAction {
public:
    explicit FakePlainAction(QString id = QStringLiteral("plain")) : m_id(std::move(id)) {}
    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return false; }
    ActionResult execute() override { return ActionResult::success(); }

private:
    QString m_id;
};

} // namespace mivolk::test
