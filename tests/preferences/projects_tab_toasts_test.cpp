/*
 * Checks that the ProjectsTabToasts builders turn copy, move and removal outcomes into a toast
 * type and message. The first test builds every toast while its table is initialised, then one
 * loop compares type and text, with SCOPED_TRACE naming the row that failed. The second test sends
 * each error kind of a move, a removal and a copy through the same builders. It expects an error
 * toast whose words never contain the enum case name. The two helpers in the anonymous namespace
 * supply a successful copy result and a removal result with only its outcome flags set.
 */
#include "preferences/projects_tab_toasts.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

using Kind = TargetOutcome::Kind;

// One table row: what is only a trace label, and toast holds the builder's finished output, so
// each builder runs when the array is built, not inside the loop.
struct ToastCase {
    const char *what;
    ProjectsTabToast toast;
    ToastType type;
    QString text;
};

// A successful skill copy between projects A and B; the "copy: copied" row still expects Web and
// Api, so the toast takes its names from the copied and copyOutcome arguments, not from this
// result.
SharedProjectCopyResult copiedResult()
{
    return SharedProjectCopyResult::success("/a/.claude/skills/lint", "/b/.claude/skills/lint", "A", "B",
                                            ToolCategory::skill);
}

// Sets only success, skipped and error and leaves every other field at its default. success plus
// skipped gives the info toast "already removed", success alone gives "Removed", and failure with
// no error falls back to "Unknown error".
ComponentOperationResult removal(bool success, bool skipped, std::optional<ComponentOperationError> error = {})
{
    ComponentOperationResult result;
    result.success = success;
    result.skipped = skipped;
    result.error = std::move(error);
    return result;
}

} // namespace

TEST(ProjectsTabToastsTest, EveryOutcomeHasItsTypeAndText)
{
    using Copy = std::expected<SharedProjectCopyResult, SharedProjectCopyError>;
    using Remove = std::expected<ComponentOperationResult, ProviderTargetPathsError>;
    // Wraps one expected result in a one-element outcome list through copyOutcome, so
    // single-target rows take the same multi-target path as copyTo.
    const auto copy = [](const Copy &result) {
        return ProjectsTabToasts::copied("lint", "Web", {ProjectsTabToasts::copyOutcome("Api", result)});
    };
    // Passes hand-written TargetOutcome rows of {project, kind, error text}, which skips the
    // conversion that copyOutcome does.
    const auto copyTo = [](const QList<TargetOutcome> &outcomes) {
        return ProjectsTabToasts::copied("lint", "Web", outcomes);
    };
    const auto move = [](const QList<TargetOutcome> &outcomes) { return ProjectsTabToasts::moved("lint", outcomes); };
    // finalCopy only adds the "(final copy removed)" suffix to a successful removal, as the
    // "remove: last copy" row shows.
    const auto remove = [](bool finalCopy, const Remove &result) {
        return ProjectsTabToasts::removed("lint", "Web", finalCopy, result);
    };
    // A default-constructed result that success() did not make; copied reports it as "Copy
    // operation returned unexpected state" rather than as a success.
    SharedProjectCopyResult unexpected;
    // The multi-target rows fix the rule: all succeeded gives success, a mix gives warning listing
    // successes then "failed for Name: reason", and all failed gives error with "Name: reason"
    // parts joined by "; ". For example, Api and Ops copied with Docs failing gives "Api, Ops;
    // failed for Docs: disk full".
    const ToastCase cases[] = {
        {"copy: no source", ProjectsTabToasts::noProjectSource(), ToastType::error,
         "No available project source found"},
        {"copy: source not registered", ProjectsTabToasts::sourceProjectNotFound(), ToastType::error,
         "Source project not found in registry"},
        {"copy: copied", copy(copiedResult()), ToastType::success, "Copied lint from Web to Api"},
        {"copy: other result", copy(unexpected), ToastType::error,
         "Copy failed: Copy operation returned unexpected state"},
        {"copy: target gone",
         copy(std::unexpected(SharedProjectCopyError{SharedProjectCopyError::Kind::targetProjectUnavailable, {}, {}})),
         ToastType::error, "Copy failed: The target project's folder does not exist"},
        {"copy: path rules",
         copy(std::unexpected(SharedProjectCopyError{
             SharedProjectCopyError::Kind::pathRules, ProviderTargetPathsError::unsupportedProvider("zed"), {}})),
         ToastType::error, "Copy failed: Unsupported provider: zed"},
        {"copy: disk",
         copy(std::unexpected(
             SharedProjectCopyError{SharedProjectCopyError::Kind::copyFailed, {}, "No space left on device"})),
         ToastType::error, "Copy failed: No space left on device"},
        // A copy into several projects names each one that received it, as a move does.
        {"copy: two", copyTo({{"Api", Kind::copied, {}}, {"Docs", Kind::copied, {}}}), ToastType::success,
         "Copied lint from Web to Api, Docs"},
        {"copy: some failed",
         copyTo(
             {{"Api", Kind::copied, {}},
              ProjectsTabToasts::copyOutcome("Docs", std::unexpected(SharedProjectCopyError{
                                                         SharedProjectCopyError::Kind::copyFailed, {}, "disk full"})),
              {"Ops", Kind::copied, {}}}),
         ToastType::warning, "Copied lint from Web to Api, Ops; failed for Docs: disk full"},
        {"copy: all failed", copyTo({{"Api", Kind::failed, "a"}, {"Docs", Kind::failed, "b"}}), ToastType::error,
         "Copy failed: Api: a; Docs: b"},
        {"move: no source", ProjectsTabToasts::noGlobalSource(), ToastType::error, "No available global source found"},
        {"move: one", move({{"Api", Kind::moved, {}}}), ToastType::success, "Moved lint to Api"},
        {"move: partial", move({{"Api", Kind::partial, {}}}), ToastType::warning,
         "Moved lint to Api (partial - verify deleted)"},
        {"move: failed", move({{"Api", Kind::failed, "The project folder no longer exists"}}), ToastType::error,
         "Move failed: The project folder no longer exists"},
        {"move: failed without error", move({{"Api", Kind::failed, {}}}), ToastType::error,
         "Move failed: Unknown error"},
        {"move: two", move({{"Api", Kind::moved, {}}, {"Docs", Kind::copied, {}}}), ToastType::success,
         "Moved lint to Api, Docs"},
        // Partial failures say which project failed and why, never as a success.
        {"move: some failed", move({{"Api", Kind::failed, "disk full"}, {"Docs", Kind::moved, {}}}), ToastType::warning,
         "Moved lint to Docs; failed for Api: disk full"},
        {"move: all failed", move({{"Api", Kind::failed, "a"}, {"Docs", Kind::failed, "b"}}), ToastType::error,
         "Move failed: Api: a; Docs: b"},
        {"remove: no rules", ProjectsTabToasts::unsupportedProvider("zed"), ToastType::error,
         "Unsupported provider: zed"},
        {"remove: not the confirmed copy", ProjectsTabToasts::removalTargetMismatch("lint", "Web"), ToastType::error,
         "Remove failed: the confirmed copy of lint is not the one in Web; nothing was removed"},
        {"remove: thrown",
         remove(false,
                std::unexpected(ProviderTargetPathsError::unsupportedCategory("cursor", ToolCategory::workflow))),
         ToastType::error, "Remove failed: Provider cursor does not support Workflow Project installs"},
        {"remove: already gone", remove(false, removal(true, true)), ToastType::info, "lint was already removed"},
        {"remove: removed", remove(false, removal(true, false)), ToastType::success, "Removed lint from Web"},
        {"remove: last copy", remove(true, removal(true, false)), ToastType::success,
         "Removed lint from Web (final copy removed)"},
        {"remove: trash refused",
         remove(false, removal(false, false, ComponentOperationError::trashFailed("Trash is full"))), ToastType::error,
         "Failed to remove lint: Trash is full"},
        {"remove: no error", remove(false, removal(false, false)), ToastType::error,
         "Failed to remove lint: Unknown error"},
    };
    // The trace label shows up in both EXPECT failures, so a wrong type and a wrong text on the
    // same row point to the same case.
    for (const ToastCase &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.toast.type, row.type);
        EXPECT_EQ(row.toast.message, row.text);
    }
}

// Each error of a move, a copy or a removal reaches its toast as words: never as the name of its case.
TEST(ProjectsTabToastsTest, EveryOperationErrorIsToldInWordsNotByTheNameOfItsCase)
{
    using Move = LibraryMoveError::Kind;
    using Operation = ComponentOperationError::Kind;
    using Copy = SharedProjectCopyError::Kind;
    // The phase is copy for every kind here, yet the expected texts differ, so the message follows
    // the kind and the reason. When a reason is given it is appended after the kind's own wording,
    // or it replaces that wording for projectNotValid.
    const auto move = [](Move kind, const QString &reason = {}) {
        const auto failed = LibraryMoveResult::makeFailure("/g/lint", LibraryMovePhase::copy, {kind, reason});
        return ProjectsTabToasts::moved("lint", {ProjectsTabToasts::moveOutcome("Api", failed)});
    };
    const auto remove = [](const ComponentOperationError &error) {
        return ProjectsTabToasts::removed(
            "lint", "Web", false,
            ComponentOperationResult::makeFailure("/p/lint", std::nullopt, error, ToolCategory::skill, "Web"));
    };
    // Only pathRules carries a ProviderTargetPathsError; its text ("Unsupported provider: zed")
    // becomes the whole message, and for the other kinds the optional stays empty.
    const auto copy = [](Copy kind, const QString &reason = {}) {
        const SharedProjectCopyError error{kind,
                                           kind == Copy::pathRules
                                               ? std::optional(ProviderTargetPathsError::unsupportedProvider("zed"))
                                               : std::nullopt,
                                           reason};
        return ProjectsTabToasts::copied("lint", "Web",
                                         {ProjectsTabToasts::copyOutcome("Api", std::unexpected(error))});
    };
    // Built field by field instead of through a named factory; with both shapes folder, the toast
    // shows the reason "Device busy" alone.
    const ComponentOperationError busy{Operation::removeFailed, ComponentSourceShape::folder,
                                       ComponentSourceShape::folder, "Device busy"};
    // caseName is both the trace label and the text the message must not contain. The two
    // projectNotValid rows show the fallback: with a reason the reason is shown, and without one
    // the toast reads "marked missing".
    const struct {
        const char *caseName;
        ProjectsTabToast toast;
        QString text;
    } cases[] = {
        {"copyFailed", move(Move::copyFailed, "Unsupported provider: zed"), "Move failed: Unsupported provider: zed"},
        {"verifyFailed", move(Move::verifyFailed, "destination not found"),
         "Move failed: The copy could not be verified: destination not found"},
        {"deleteFailed", move(Move::deleteFailed, "Trash is full"),
         "Move failed: The global copy could not be moved to the Trash: Trash is full"},
        {"sourceNotFound", move(Move::sourceNotFound), "Move failed: The source was not found"},
        {"sourcePathOutsideGlobalIntake", move(Move::sourcePathOutsideGlobalIntake),
         "Move failed: The source is not in the global intake"},
        {"destinationOutsideProject", move(Move::destinationOutsideProject),
         "Move failed: The destination lies outside the project's folder"},
        {"projectNotValid", move(Move::projectNotValid, "The project folder no longer exists"),
         "Move failed: The project folder no longer exists"},
        {"projectNotValid", move(Move::projectNotValid), "Move failed: The project's folder is marked missing"},
        {"invalidSourceShape",
         remove(ComponentOperationError::invalidSourceShape(ComponentSourceShape::file, ComponentSourceShape::folder)),
         "Failed to remove lint: Expected a file but found a folder"},
        {"copyFailed", remove(ComponentOperationError::copyFailed("disk full")), "Failed to remove lint: disk full"},
        {"removeFailed", remove(busy), "Failed to remove lint: Device busy"},
        {"trashFailed", remove(ComponentOperationError::trashFailed("Trash is full")),
         "Failed to remove lint: Trash is full"},
        {"sourceNotFound", remove(ComponentOperationError::of(Operation::sourceNotFound)),
         "Failed to remove lint: The source was not found"},
        {"destinationExists", remove(ComponentOperationError::of(Operation::destinationExists)),
         "Failed to remove lint: The destination already exists"},
        {"sourceInsideCategoryFolder", remove(ComponentOperationError::of(Operation::sourceInsideCategoryFolder)),
         "Failed to remove lint: The source already lies in the project's folder"},
        {"destinationOutsideCategoryFolder",
         remove(ComponentOperationError::of(Operation::destinationOutsideCategoryFolder)),
         "Failed to remove lint: The destination lies outside the project's folder"},
        {"explicitSourceRequired", copy(Copy::explicitSourceRequired),
         "Copy failed: No single project copy to copy from"},
        {"sourceProjectUnavailable", copy(Copy::sourceProjectUnavailable),
         "Copy failed: The source component no longer exists"},
        {"targetProjectUnavailable", copy(Copy::targetProjectUnavailable),
         "Copy failed: The target project's folder does not exist"},
        {"pathRules", copy(Copy::pathRules), "Copy failed: Unsupported provider: zed"},
        {"destinationOutsideProject", copy(Copy::destinationOutsideProject),
         "Copy failed: The destination lies outside the project's folder"},
        {"copyFailed", copy(Copy::copyFailed, "disk full"), "Copy failed: disk full"},
        {"trashFailed", copy(Copy::trashFailed, "Trash is full"),
         "Copy failed: The existing component could not be moved to the Trash: Trash is full"},
    };
    // Every row here must be an error toast, whichever of the three operations produced it.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.caseName);
        EXPECT_EQ(row.toast.type, ToastType::error);
        EXPECT_EQ(row.toast.message.toStdString(), row.text.toStdString());
        // contains is case-sensitive by default, so "Copy failed" does not trip the check for
        // caseName "copyFailed", while a message that spelled out the raw enum name would.
        EXPECT_FALSE(row.toast.message.contains(QLatin1String(row.caseName)));
    }
}
