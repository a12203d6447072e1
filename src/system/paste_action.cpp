/*
 * Copies a result's invocation text to the clipboard and tells the launcher whether to paste it.
 * The constructor fills each missing collaborator from PasteActionDefaults, and each action builds
 * a permission checker of its own. execute cleans the text, writes the clipboard, then picks plain
 * success or successNeedsPaste based on the checker's answer. The factory captures one set of
 * defaults and makes a fresh action for each call.
 */
#include "system/paste_action.h"

#include "base/pasted_text.h"
#include "platform/pasteboard.h"
#include "system/accessibility_permission_checker.h"
#include "system/paste_simulator.h"
#include "system/toast_notifier.h"

namespace mivolk {

QString pasteableText(const QString &invokeCommand)
{
    // Control characters go first and trimming second, so "\x1b ls \n" comes out as "ls" rather
    // than keeping the spaces the escape and newline enclosed.
    return withoutControlCharacters(invokeCommand).trimmed();
}

// m_autoPaste sits between the shared pointers in the list to match the declaration order; the
// checker is nullptr when neither an argument nor makePermissionChecker is given.
PasteAction::PasteAction(QString invokeCommand, bool autoPaste, const PasteActionDefaults &defaults,
                         std::shared_ptr<PasteboardWriting> pasteboard,
                         std::shared_ptr<AccessibilityPermissionChecking> permissionChecker,
                         std::shared_ptr<ToastNotifying> toastNotifier)
    : m_invokeCommand(std::move(invokeCommand)), m_pasteboard(pasteboard ? std::move(pasteboard) : defaults.pasteboard),
      m_autoPaste(autoPaste), m_permissionChecker(permissionChecker                ? std::move(permissionChecker)
                                                  : defaults.makePermissionChecker ? defaults.makePermissionChecker()
                                                                                   : nullptr),
      m_toastNotifier(toastNotifier ? std::move(toastNotifier) : defaults.toastNotifier)
{
}

ActionResult PasteAction::execute()
{
    const QString text = pasteableText(m_invokeCommand);
    // Text made only of spaces or control characters fails here, before the clipboard is touched.
    if (text.isEmpty()) {
        return ActionResult::failure(QStringLiteral("Cannot paste empty command"));
    }
    if (m_pasteboard) {
        // Clearing first leaves the string as the pasteboard's only content.
        m_pasteboard->clearContents();
        m_pasteboard->setString(text, PasteboardType::string);
    }
    if (!m_autoPaste) {
        return ActionResult::success(text + QStringLiteral(" copied to clipboard"), ActionData::text(text));
    }
    if (m_permissionChecker && m_permissionChecker->canPasteWithAccessibility()) {
        return ActionResult::successNeedsPaste(text + QStringLiteral(" copied and pasted"), ActionData::text(text));
    }
    // Without permission the request is made and the toast asks for a manual paste; the result
    // still counts as success because the copy did happen.
    if (m_permissionChecker) {
        m_permissionChecker->requestPermissionIfNeeded();
    }
    if (m_toastNotifier) {
        m_toastNotifier->showToast(kPasteManuallyMessage, ToastType::info);
    }
    return ActionResult::success(text + QStringLiteral(" copied to clipboard (permission needed for paste)"),
                                 ActionData::text(text));
}

PasteActionFactory makePasteActionFactory(PasteActionDefaults defaults)
{
    return [defaults = std::move(defaults)](const QString &invokeCommand, bool autoPaste) {
        // Each call copies the captured defaults into a new action, so actions never share a
        // checker through the factory.
        return std::make_shared<PasteAction>(invokeCommand, autoPaste, defaults);
    };
}

} // namespace mivolk
