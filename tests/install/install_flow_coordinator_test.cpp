/*
 * Tests InstallFlowCoordinator, which runs fetch, classification and target resolution off the GUI
 * thread and reports each step as an InstallFlowState through stateChanged. startFlow sets loading
 * at once and ends in readyToPick or failed; continueInstall takes the picker's answer and ends in
 * completed, cancelled or failed; cancelFlow, or a newer startFlow, means the outcome of older
 * work is never applied. FakeStages answers each stage from fields a test sets and records what it
 * was asked under a mutex, because the stages run on pool threads. settle serves events until the
 * state is no longer transitional. One fixture test installs onto disk through
 * LibraryItemInstallService.
 */
#include "install/install_flow_coordinator.h"

#include "install/install_flow_error_presenter.h"
#include "projects/component_test_support.h"
#include "support/event_loop.h"
#include "support/failing_file_operations.h"
#include "support/temp_home.h"

#include <QtCore/QFileInfo>

#include <QtCore/QMutex>

#include <gtest/gtest.h>

#include <atomic>

namespace mivolk {
namespace {

using Case = InstallFlowState::Case;

// The target path ends in skills/<installName>, so a target resolved under a new name gets a new
// path; a disabled target carries a reason.
InstallTargetOption target(const QString &name, InstallTargetKind kind, const QString &installName, bool enabled,
                           const QString &root)
{
    return {QUuid::createUuid(),
            name,
            root + "/" + name,
            root + "/" + name + "/skills/" + installName,
            enabled,
            enabled ? std::nullopt : std::optional<QString>("No .claude folder"),
            ToolCategory::skill,
            kind};
}

// Stages that answer from fields a test sets, and record what they were asked.
struct FakeStages {
    std::optional<FetchFailure> fetchFailure;
    std::function<void(const QString &addressText, const std::function<bool()> &)>
        duringFetch; // runs inside the fetch, on the pool
    // By default the classification is a confident skill named "review", so the flow reaches the
    // picker.
    ClassificationResult classification{ToolCategory::skill, "review", ClassificationConfidence::high, {}};
    // One entry per target: index 0 is Global Intake and the rest are projects "P1", "P2" and so
    // on. An empty list resolves no targets.
    QList<bool> targetsEnabled{true};
    // Names of targets whose install fails; disabled targets fail as well.
    QList<QString> failingTargets;

    // Guards the lists below, which stages write on pool threads while the test reads them.
    QMutex mutex;
    QStringList addressTexts;
    QStringList resolvedNames;
    QList<QList<InstallTargetOption>> installs;
    std::atomic_int refreshes = 0;
    const QUuid projectId = QUuid::createUuid();
    // A path under which nothing is written unless a test sets a real folder.
    QString root = "/root";

    InstallFlowStages stages()
    {
        InstallFlowStages s;
        // The address text is recorded before anything else, so a call shows even when the fetch
        // then stops. A cancel seen after duringFetch returns the cancelled failure, ahead of any
        // set failure.
        s.fetch =
            [this](const QUrl &url, const QString &providerId, const QString &addressText,
                   const std::function<bool()> &isCancelled) -> std::expected<RemoteItemFetchResult, FetchFailure> {
            {
                QMutexLocker lock(&mutex);
                addressTexts.append(addressText);
            }
            if (duringFetch) {
                duringFetch(addressText, isCancelled);
            }
            if (isCancelled()) {
                return std::unexpected(
                    FetchFailure(RemoteLibraryItemFetchError::of(RemoteLibraryItemFetchError::Kind::cancelled)));
            }
            if (fetchFailure) {
                return std::unexpected(*fetchFailure);
            }
            // A single SKILL.md inside a "review" folder, with front matter naming it "review".
            RemoteFilePayload file{"review/SKILL.md", "---\nname: review\n---\n", 20, std::nullopt, url};
            return RemoteItemFetchResult{file, providerId, {}};
        };
        s.classify = [this](const RemoteItemPayload &, const QString &, std::optional<ToolCategory>) {
            return classification;
        };
        s.resolveTargets = [this](const TargetResolutionInput &input) {
            QMutexLocker lock(&mutex);
            resolvedNames.append(input.installName);
            QList<InstallTargetOption> targets;
            for (int i = 0; i < targetsEnabled.size(); ++i) {
                targets.append(i == 0 ? target("Global Intake", InstallTargetKind::globalIntake(), input.installName,
                                               targetsEnabled[i], root)
                                      : target(QString("P%1").arg(i), InstallTargetKind::project(projectId, {}),
                                               input.installName, targetsEnabled[i], root));
            }
            return targets;
        };
        s.install = [this](const RemoteItemPayload &, const QList<InstallTargetOption> &targets,
                           InstallConflictPolicy) {
            QMutexLocker lock(&mutex);
            installs.append(targets);
            LibraryInstallSummary summary;
            // Every requested target is counted, whether it then fails or not.
            summary.totalRequested = static_cast<int>(targets.size());
            for (const InstallTargetOption &t : targets) {
                summary.results.append(failingTargets.contains(t.name) || !t.isEnabled
                                           ? InstallTargetResult::makeFailure(t, "write failed")
                                           : InstallTargetResult::makeSuccess(t, t.targetPath));
            }
            return summary;
        };
        s.refreshDiscoveryState = [this] { ++refreshes; };
        return s;
    }
};

// A tree address with a trailing slash and no explicit category.
const InstallCommand command{"claude", std::nullopt, QUrl("https://github.com/o/r/tree/main/skills/review/")};

bool settle(const InstallFlowCoordinator &coordinator)
{
    // False when the state is still transitional once runEventsUntil's default timeout has passed.
    return test::runEventsUntil([&] { return !coordinator.state().isTransitional(); });
}

QString failureText(const InstallFlowState &state)
{
    // Empty when the state carries no error, so a missing error shows up as an empty text in the
    // comparison.
    return state.error ? errorDescription(*state.error) : QString();
}

TEST(InstallFlowCoordinatorTest, StartFlowEndsReadyOrFailed)
{
    {
        FakeStages fake;
        // One enabled target is enough for readyToPick, and all three, disabled ones included, are
        // offered.
        fake.targetsEnabled = {false, true, false};
        InstallFlowCoordinator coordinator(fake.stages());
        // The address text reaches the fetch as given, with the capitals in "GitHub" kept; the
        // source summary "review" comes from the URL's last segment.
        coordinator.startFlow(command, "https://GitHub.com/o/r/tree/main/skills/review/");
        EXPECT_EQ(coordinator.state().state, Case::loading);
        ASSERT_TRUE(settle(coordinator));
        ASSERT_EQ(coordinator.state().state, Case::readyToPick);
        EXPECT_EQ(coordinator.state().targets.size(), 3);
        EXPECT_EQ(coordinator.state().summary.sourceURLSummary, "review");
        EXPECT_EQ(coordinator.state().summary.providerDisplayName, "Claude Code");
        EXPECT_EQ(coordinator.state().summary.categoryDisplay, "Skill");
        EXPECT_EQ(fake.addressTexts, QStringList{"https://GitHub.com/o/r/tree/main/skills/review/"});
    }
    const struct {
        const char *label;
        std::function<void(FakeStages &)> setUp;
        QString failure;
    } cases[] = {
        {"fetch failed", [](FakeStages &f) { f.fetchFailure = RemoteLibraryItemFetchError::invalidResponse(429); },
         "Fetch failed: Invalid response: HTTP 429"},
        {"no category", [](FakeStages &f) { f.classification.category.reset(); },
         "Classification failed: unknown category"},
        {"ambiguous",
         [](FakeStages &f) {
             // Low confidence fails the flow even though a category is set.
             f.classification.confidence = ClassificationConfidence::ambiguous;
             f.classification.warnings = {ClassificationWarning::of(ClassificationWarning::Kind::ambiguousMarkdown)};
         },
         "Classification failed: " +
             ClassificationWarning::of(ClassificationWarning::Kind::ambiguousMarkdown).description()},
        {"only disabled",
         [](FakeStages &f) {
             // Targets that are all disabled fail with the same text as no targets at all.
             f.targetsEnabled = {false, false};
         },
         "No valid install targets available"},
        {"no targets", [](FakeStages &f) { f.targetsEnabled = {}; }, "No valid install targets available"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        FakeStages fake;
        c.setUp(fake);
        InstallFlowCoordinator coordinator(fake.stages());
        coordinator.startFlow(command);
        ASSERT_TRUE(settle(coordinator));
        EXPECT_EQ(coordinator.state().state, Case::failed);
        EXPECT_EQ(failureText(coordinator.state()), c.failure);
    }
}

TEST(InstallFlowCoordinatorTest, PickerAnswers)
{
    const struct {
        const char *label;
        std::function<InstallPickerResult(const InstallFlowState &)> answer;
        QStringList failing;
        Case end;
        QString userText; // for failed ends
        int refreshes;
    } cases[] = {
        {"cancelled",
         [](const InstallFlowState &) { return InstallPickerResult::cancelled(); },
         {},
         Case::cancelled,
         "",
         0},
        {"conflicts",
         [](const InstallFlowState &) { return InstallPickerResult::cancelledWithConflicts({}); },
         {},
         Case::cancelled,
         "",
         0},
        {"no targets",
         [](const InstallFlowState &) { return InstallPickerResult::noTargetsAvailable(); },
         {},
         Case::failed,
         "No valid install locations found",
         0},
        {"empty confirm",
         [](const InstallFlowState &) { return InstallPickerResult::confirmed({}, "review"); },
         {},
         Case::completed,
         "",
         1},
        {"partial",
         [](const InstallFlowState &s) { return InstallPickerResult::confirmed(s.targets, "review"); },
         {"P1"},
         Case::failed,
         "2 installed, 1 failed",
         0},
    };
    // Three enabled targets. A cancel, or a cancel with conflicts, ends cancelled;
    // noTargetsAvailable ends failed; confirming nothing ends completed; confirming all three with
    // P1 failing ends failed. In these rows the discovery state is refreshed once, and only for
    // the completed end.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        FakeStages fake;
        fake.targetsEnabled = {true, true, true};
        fake.failingTargets = c.failing;
        InstallFlowCoordinator coordinator(fake.stages());
        coordinator.startFlow(command);
        ASSERT_TRUE(settle(coordinator));
        coordinator.continueInstall(c.answer(coordinator.state()), InstallConflictPolicy::skip);
        ASSERT_TRUE(settle(coordinator));
        EXPECT_EQ(coordinator.state().state, c.end);
        if (c.end == Case::failed) {
            // The presenter's text for the user is compared, not the raw error's description.
            EXPECT_EQ(errorDescription(
                          InstallFlowErrorPresenter::from(coordinator.state()).present(*coordinator.state().error)),
                      c.userText);
        }
        EXPECT_EQ(fake.refreshes.load(), c.refreshes);
        // A second answer finds the flow ended and changes nothing.
        const int installs = static_cast<int>(fake.installs.size());
        // Sent after the flow has ended; serving events for 30 ms gives any install it might start
        // time to be recorded.
        coordinator.continueInstall(InstallPickerResult::confirmed(coordinator.state().targets, "x"),
                                    InstallConflictPolicy::skip);
        EXPECT_EQ(coordinator.state().state, c.end);
        test::runEventsUntil([] { return false; }, 30);
        EXPECT_EQ(fake.installs.size(), installs);
    }
}

TEST(InstallFlowCoordinatorTest, EditedNameIsTheNameWritten)
{
    FakeStages fake;
    fake.targetsEnabled = {true, true};
    InstallFlowCoordinator coordinator(fake.stages());
    coordinator.startFlow(command);
    ASSERT_TRUE(settle(coordinator));
    const QList<InstallTargetOption> offered = coordinator.state().targets;
    // Confirming P1 under a new name resolves targets again under that name, and the re-resolved
    // P1 is written to the path with the new name, keeping the offered kind.
    coordinator.continueInstall(InstallPickerResult::confirmed({offered[1]}, "code-review"),
                                InstallConflictPolicy::skip);
    ASSERT_TRUE(settle(coordinator));
    ASSERT_EQ(coordinator.state().state, Case::completed);
    ASSERT_EQ(fake.installs.size(), 1);
    ASSERT_EQ(fake.installs[0].size(), 1);
    EXPECT_EQ(fake.installs[0][0].targetPath, "/root/P1/skills/code-review");
    EXPECT_EQ(fake.installs[0][0].targetKind, offered[1].targetKind);
    // The first name is from the flow's start and the second from the confirm.
    EXPECT_EQ(fake.resolvedNames, (QStringList{"review", "code-review"}));

    // The offered name unchanged: the chosen targets are written as they are.
    coordinator.startFlow(command);
    ASSERT_TRUE(settle(coordinator));
    const InstallTargetOption chosen = coordinator.state().targets[0];
    // The name unchanged, so the very options chosen, ids included, are installed.
    coordinator.continueInstall(InstallPickerResult::confirmed({chosen}, "review"), InstallConflictPolicy::skip);
    ASSERT_TRUE(settle(coordinator));
    EXPECT_EQ(fake.installs.last(), QList<InstallTargetOption>{chosen});
}

class InstallFlowOnDiskTest : public test::TempHomeTest {};

TEST_F(InstallFlowOnDiskTest, EditedNameIsTheFolderOnDisk)
{
    FakeStages fake;
    fake.root = m_home.path("work");
    // The real install service writes beneath fake.root in the temporary home.
    test::FailingFileOperations ops;
    test::RecordingTrash trash;
    InstallFlowStages stages = fake.stages();
    stages.install = [&](const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                         InstallConflictPolicy policy) {
        return LibraryItemInstallService(ops, trash).install(payload, targets, policy);
    };
    InstallFlowCoordinator coordinator(stages);
    coordinator.startFlow(command);
    ASSERT_TRUE(settle(coordinator));
    ASSERT_EQ(coordinator.state().state, Case::readyToPick);
    coordinator.continueInstall(InstallPickerResult::confirmed(coordinator.state().targets, "code-review"),
                                InstallConflictPolicy::skip);
    ASSERT_TRUE(settle(coordinator));
    ASSERT_EQ(coordinator.state().state, Case::completed) << failureText(coordinator.state()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_home.path("work/Global Intake/skills/code-review/SKILL.md")));
    // Only the edited name is made on disk; no folder is left under the offered name.
    EXPECT_FALSE(QFileInfo::exists(m_home.path("work/Global Intake/skills/review")));
}

TEST(InstallFlowCoordinatorTest, CancelWhileFetchingWritesNothing)
{
    FakeStages fake;
    std::atomic_bool fetchSawCancel = false;
    // Polls for the cancel for up to 5 seconds and notes whether it saw one.
    fake.duringFetch = [&](const QString &, const std::function<bool()> &isCancelled) {
        QDeadlineTimer deadline(5000);
        while (!isCancelled() && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        fetchSawCancel = isCancelled();
    };
    InstallFlowCoordinator coordinator(fake.stages());
    int changes = 0;
    QObject::connect(&coordinator, &InstallFlowCoordinator::stateChanged, [&] { ++changes; });
    coordinator.startFlow(command);
    coordinator.cancelFlow();
    // cancelFlow sets cancelled at once, before the fetch has returned.
    EXPECT_EQ(coordinator.state().state, Case::cancelled);
    ASSERT_TRUE(test::runEventsUntil([&] { return fetchSawCancel.load(); }));
    // Serves events for 50 ms so that an outcome from the stopped fetch would have had time to
    // show.
    test::runEventsUntil([] { return false; }, 50);
    EXPECT_EQ(coordinator.state().state, Case::cancelled);
    EXPECT_EQ(changes, 2) << "loading, cancelled; the stopped fetch's outcome is dropped";
    EXPECT_TRUE(fake.installs.isEmpty());
}

TEST(InstallFlowCoordinatorTest, OlderFlowNeverApplies)
{
    FakeStages fake;
    std::atomic_bool release = false;
    // Only the first flow's fetch blocks until release is set.
    fake.duringFetch = [&](const QString &addressText, const std::function<bool()> &) {
        if (addressText == "first") {
            QDeadlineTimer deadline(5000);
            while (!release && !deadline.hasExpired()) {
                QThread::msleep(1);
            }
        }
    };
    fake.classification.installName = "second";
    InstallFlowCoordinator coordinator(fake.stages());
    coordinator.startFlow(command, "first");
    coordinator.startFlow(command, "second");
    ASSERT_TRUE(settle(coordinator));
    ASSERT_EQ(coordinator.state().state, Case::readyToPick);
    // Both fetches recorded means the first flow's fetch is surely still blocked while the second
    // has finished.
    ASSERT_TRUE(test::runEventsUntil([&] {
        QMutexLocker lock(&fake.mutex);
        return fake.addressTexts.size() == 2;
    }));
    QList<InstallFlowState::Case> later;
    QObject::connect(&coordinator, &InstallFlowCoordinator::stateChanged,
                     [&] { later.append(coordinator.state().state); });
    // Released now, the first flow finishes its fetch, and its result must raise no state change.
    release = true;
    test::runEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(later.isEmpty());
}

TEST(InstallFlowCoordinatorTest, ReResolveOnlyWhilePicking)
{
    FakeStages fake;
    InstallFlowCoordinator coordinator(fake.stages());
    // Outside the picker a re-resolve does nothing; the coordinator stays idle.
    coordinator.reResolveTargets();
    EXPECT_EQ(coordinator.state().state, Case::idle);

    coordinator.startFlow(command);
    ASSERT_TRUE(settle(coordinator));
    const InstallPickerSummary summary = coordinator.state().summary;
    const QUuid firstId = coordinator.state().targets[0].id;
    fake.targetsEnabled = {false, false};
    // Runs the resolution again, keeping the summary but giving new options with new ids; the test
    // waits for the size, since the resolution runs asynchronously.
    coordinator.reResolveTargets();
    ASSERT_TRUE(test::runEventsUntil([&] { return coordinator.state().targets.size() == 2; }));
    EXPECT_EQ(coordinator.state().state, Case::readyToPick);
    EXPECT_EQ(coordinator.state().summary, summary);
    EXPECT_NE(coordinator.state().targets[0].id, firstId);

    const int resolutions = static_cast<int>(fake.resolvedNames.size());
    // After the category is cleared, a further call runs no resolution and leaves the picker as it
    // is.
    fake.classification.category.reset();
    coordinator.reResolveTargets();
    test::runEventsUntil([] { return false; }, 30);
    EXPECT_EQ(fake.resolvedNames.size(), resolutions);
    EXPECT_EQ(coordinator.state().state, Case::readyToPick);
}

TEST(InstallFlowCoordinatorTest, ProviderDisplayNames)
{
    // Known ids match in any case; an unknown id comes back unchanged.
    EXPECT_EQ(InstallFlowCoordinator::displayName("CLAUDE"), "Claude Code");
    EXPECT_EQ(InstallFlowCoordinator::displayName("opencode"), "OpenCode");
    EXPECT_EQ(InstallFlowCoordinator::displayName("Hermes"), "Hermes");
}

} // namespace
} // namespace mivolk
