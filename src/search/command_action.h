#pragma once

#include "search/search_result.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace mivolk {

// Built by the install flow; results only carry it through to the install picker.
struct InstallReadyData;

// Payload of a successful action.
struct ActionData {
    struct Text {
        QString text;
        bool operator==(const Text &) const = default;
    };
    struct Url {
        QUrl url;
        bool operator==(const Url &) const = default;
    };
    struct InstallReady {
        std::shared_ptr<const InstallReadyData> data;
        bool operator==(const InstallReady &) const = default; // same shared value
    };
    std::variant<Text, Url, Application, InstallReady> value;

    static ActionData text(const QString &text) { return {Text{text}}; }
    static ActionData url(const QUrl &url) { return {Url{url}}; }
    static ActionData application(const Application &application) { return {application}; }
    static ActionData installReady(std::shared_ptr<const InstallReadyData> data)
    {
        return {InstallReady{std::move(data)}};
    }

    const QString *textValue() const { return std::get_if<Text>(&value) ? &std::get<Text>(value).text : nullptr; }
    bool isInstallReady() const { return std::holds_alternative<InstallReady>(value); }

    bool operator==(const ActionData &) const = default;
};

// Outcome of running an action: success, success whose text is already on the clipboard and waits to be pasted, or
// failure with a text for the user.
struct ActionResult {
    enum class Kind { success, successNeedsPaste, failure };

    Kind kind = Kind::success;
    std::optional<QString> message; // success kinds
    std::optional<ActionData> data; // success kinds
    QString error;                  // failure

    static ActionResult success(std::optional<QString> message = std::nullopt,
                                std::optional<ActionData> data = std::nullopt)
    {
        return {Kind::success, std::move(message), std::move(data), {}};
    }
    static ActionResult successNeedsPaste(std::optional<QString> message = std::nullopt,
                                          std::optional<ActionData> data = std::nullopt)
    {
        return {Kind::successNeedsPaste, std::move(message), std::move(data), {}};
    }
    static ActionResult failure(const QString &error) { return {Kind::failure, std::nullopt, std::nullopt, error}; }

    bool isSuccess() const { return kind != Kind::failure; }

    bool operator==(const ActionResult &) const = default;
};

// The action a result runs on Return. Actions are shared objects (std::shared_ptr<CommandAction>).
//
// execute() is a plain synchronous call that may block (disk, network, waiting on a flow): it must never run on the GUI
// thread. The executor puts it on the thread pool and takes the result back on the GUI thread; an action that has to
// touch windows or views hops to the GUI thread itself (QMetaObject::invokeMethod with a queued connection).
class CommandAction {
public:
    virtual ~CommandAction() = default;
    virtual QString id() const = 0;
    // True when the executor marks the action as running while it runs, and refuses a second start meanwhile.
    virtual bool showsLoadingState() const = 0;
    virtual ActionResult execute() = 0;
};

// An action offered as its own choice in the footer.
class DisplayableCommandAction : public CommandAction {
public:
    virtual QString displayName() const = 0;
    virtual std::optional<QString> iconName() const = 0;
    virtual std::optional<QString> keyboardShortcut() const = 0; // display text of its key combination
    virtual std::optional<QString> description() const = 0;
};

// Runs a synchronous closure once and succeeds without message or data. Never shows a loading state.
class InstantCommandAction final : public DisplayableCommandAction {
public:
    InstantCommandAction(QString id, QString displayName, std::optional<QString> iconName,
                         std::optional<QString> keyboardShortcut, std::optional<QString> description,
                         std::function<void()> operation);

    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return false; }
    ActionResult execute() override;
    QString displayName() const override { return m_displayName; }
    std::optional<QString> iconName() const override { return m_iconName; }
    std::optional<QString> keyboardShortcut() const override { return m_keyboardShortcut; }
    std::optional<QString> description() const override { return m_description; }

private:
    QString m_id;
    QString m_displayName;
    std::optional<QString> m_iconName;
    std::optional<QString> m_keyboardShortcut;
    std::optional<QString> m_description;
    std::function<void()> m_operation;
};

// One primary action plus further choices. Not displayable itself; execute() runs the primary action only, the
// executor runs a chosen secondary one directly.
class MultiCommandAction final : public CommandAction {
public:
    MultiCommandAction(QString id, std::shared_ptr<DisplayableCommandAction> primaryAction,
                       QList<std::shared_ptr<DisplayableCommandAction>> secondaryActions);

    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return m_primaryAction->showsLoadingState(); }
    ActionResult execute() override { return m_primaryAction->execute(); }

    const std::shared_ptr<DisplayableCommandAction> &primaryAction() const { return m_primaryAction; }
    const QList<std::shared_ptr<DisplayableCommandAction>> &secondaryActions() const { return m_secondaryActions; }

    bool hasMultipleActions() const { return !m_secondaryActions.isEmpty(); }
    QList<std::shared_ptr<DisplayableCommandAction>> allActions() const;
    // The primary action, then the secondaries in order: the first whose id equals the given one (case-sensitive).
    std::shared_ptr<DisplayableCommandAction> getAction(const QString &id) const;

private:
    QString m_id;
    std::shared_ptr<DisplayableCommandAction> m_primaryAction;
    QList<std::shared_ptr<DisplayableCommandAction>> m_secondaryActions;
};

} // namespace mivolk
