#pragma once

#include "search/command_action.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace mivolk {

class AccessibilityPermissionChecking;
class PasteboardWriting;
class ToastNotifying;

// The collaborators a paste action takes when it is not handed its own; the application wires one set at start-up.
struct PasteActionDefaults {
    std::shared_ptr<PasteboardWriting> pasteboard;
    // Each action gets a checker of its own, so a denial is remembered per result.
    std::function<std::shared_ptr<AccessibilityPermissionChecking>()> makePermissionChecker;
    std::shared_ptr<ToastNotifying> toastNotifier;
};

// A component result's action: puts the component's invocation text on the clipboard and says whether the launcher
// should paste it into the application that was in front (successNeedsPaste). It never pastes by itself. Runs on
// the thread pool like every action; the clipboard hops to the GUI thread itself.
class PasteAction final : public CommandAction {
public:
    // Null collaborators take the defaults.
    PasteAction(QString invokeCommand, bool autoPaste, const PasteActionDefaults &defaults,
                std::shared_ptr<PasteboardWriting> pasteboard = nullptr,
                std::shared_ptr<AccessibilityPermissionChecking> permissionChecker = nullptr,
                std::shared_ptr<ToastNotifying> toastNotifier = nullptr);

    QString id() const override { return QStringLiteral("paste-action"); }
    bool showsLoadingState() const override { return false; }
    ActionResult execute() override;

    const QString &invokeCommand() const { return m_invokeCommand; }
    bool autoPaste() const { return m_autoPaste; }

private:
    QString m_invokeCommand;
    std::shared_ptr<PasteboardWriting> m_pasteboard;
    bool m_autoPaste;
    std::shared_ptr<AccessibilityPermissionChecking> m_permissionChecker;
    std::shared_ptr<ToastNotifying> m_toastNotifier;
};

// What the tools provider builds its component results' actions with.
using PasteActionFactory = std::function<std::shared_ptr<CommandAction>(const QString &invokeCommand, bool autoPaste)>;
PasteActionFactory makePasteActionFactory(PasteActionDefaults defaults);

// The text as it may be pasted into another application: without C0 control characters and DEL (a name must not
// type a line break or an escape sequence into a terminal), and trimmed.
QString pasteableText(const QString &invokeCommand);

} // namespace mivolk
