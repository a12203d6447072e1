/*
 * Checks how InstallFlowErrorPresenter turns fetch failures, archive refusals and install-flow
 * errors into user-facing sentences, and how those sentences become toasts. Most tests are tables:
 * each row pairs a built error with the exact text that errorDescription gives after present(),
 * and SCOPED_TRACE tags any mismatch with the row's label. Errors are presented both bare and
 * wrapped in InstallFlowError::fetchFailed through the shown helper, so the two paths must agree.
 * The last test also sends one error through showInstallError into a ToastRecorder, to check what
 * the toast manager actually receives.
 */
#include "install/install_flow_error_presenter.h"

#include "support/toast_recorder.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using Fetch = RemoteLibraryItemFetchError;
using Kind = RemoteLibraryItemFetchError::Kind;

// Wraps a fetch failure in the flow's fetchFailed error before presenting it, so a table can
// assert that the wrapped path ends in the same sentence as the bare one.
QString shown(const FetchFailure &underlying)
{
    return errorDescription(InstallFlowErrorPresenter{}.present(InstallFlowError::fetchFailed(underlying)));
}

// Builds a summary whose results list all successes first, then all failures, every one against
// the same target. totalRequested is their sum, so summary(2, 1) holds three results, two of them
// successful, and reports three requested.
LibraryInstallSummary summary(int successful, int failed)
{
    // One Global Intake target is reused for every result; the presenter tables below only count
    // results, so a single target is enough.
    const InstallTargetOption target{QUuid::createUuid(),
                                     QStringLiteral("Global Intake"),
                                     QStringLiteral("/g"),
                                     QStringLiteral("/g/x"),
                                     true,
                                     std::nullopt,
                                     ToolCategory::skill,
                                     InstallTargetKind::globalIntake()};
    LibraryInstallSummary result;
    for (int i = 0; i < successful; ++i) {
        result.results.append(InstallTargetResult::makeSuccess(target, QStringLiteral("/g/x")));
    }
    for (int i = 0; i < failed; ++i) {
        result.results.append(InstallTargetResult::makeFailure(target, QStringLiteral("write failed")));
    }
    result.totalRequested = successful + failed;
    return result;
}

TEST(InstallFlowErrorPresenterTest, FetcherErrorsBecomeSentences)
{
    // Every fetcher error kind is paired with its sentence. Several kinds share a text:
    // invalidResponse(404) and Kind::notFound, decodingError and unsupportedURLType,
    // folderTooLarge and fileTooLarge. Sizes are shown in whole units: 12'345'678 bytes read as
    // 12MB, 1'500 as 1KB, and 999 stays 999B. A status of 0 falls into the server-error sentence,
    // the same as 500.
    const struct {
        const char *label;
        Fetch error;
        QString text;
    } cases[] = {
        {"429", Fetch::invalidResponse(429), "GitHub rate limit reached. Try again later."},
        {"500", Fetch::invalidResponse(500), "Server error (500). Try again later."},
        {"0", Fetch::invalidResponse(0), "Server error (0). Try again later."},
        {"401", Fetch::invalidResponse(401), "Private repositories require access in Mivolk v1"},
        {"403", Fetch::invalidResponse(403), "Access denied. Check repository permissions or try again later."},
        {"404", Fetch::invalidResponse(404), "File or folder not found. Check the URL."},
        {"big file", Fetch::fileTooLarge(12'345'678, 1'000'000), "File too large (12MB). Maximum 1MB."},
        {"bytes", Fetch::fileTooLarge(1'500, 999), "File too large (1KB). Maximum 999B."},
        {"big folder", Fetch::folderTooLarge(20'000'000, 10'000'000), "File too large (20MB). Maximum 10MB."},
        {"files", Fetch::tooManyFiles(1'200, 1'000), "Too many files (1200 files). Maximum 1000 files."},
        {"depth", Fetch::excessiveDepth(7, 5), "Folder too deeply nested (depth 7). Maximum 5 levels."},
        {"network", Fetch::networkError("socket closed"), "Cannot reach server. Check the URL or connection."},
        {"decoding", Fetch::decodingError("bad json"), "This URL type not supported in Mivolk v1"},
        {"outside root", Fetch::pathOutsideSelectedRoot("../etc", "skills"),
         "Selected folder does not contain '../etc'"},
        {"scheme", Fetch::of(Kind::invalidScheme), "Only HTTPS URLs are supported in Mivolk v1"},
        {"host", Fetch::of(Kind::unsupportedHost), "Folder from this source not supported in Mivolk v1"},
        {"private", Fetch::of(Kind::localhostOrPrivateNetwork), "Localhost and private network URLs not allowed"},
        {"cancelled", Fetch::of(Kind::cancelled), "Install cancelled"},
        {"timeout", Fetch::of(Kind::timeout), "Request timed out. Check your connection."},
        {"url type", Fetch::of(Kind::unsupportedURLType), "This URL type not supported in Mivolk v1"},
        {"not found", Fetch::of(Kind::notFound), "File or folder not found. Check the URL."},
        {"web page", Fetch::of(Kind::webPage), "The address gave a web page, not a component file"},
    };
    // Each row is checked twice, bare and wrapped by shown, so one table covers both entry points.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorDescription(InstallFlowErrorPresenter{}.present(c.error)), c.text);
        // The same error wrapped in the flow's failure is presented alike.
        EXPECT_EQ(shown(c.error), c.text);
    }
    // Cancellation must map to the cancelled kind itself, not only to a matching sentence; the
    // toast test below gives that kind the info type.
    EXPECT_EQ(InstallFlowErrorPresenter{}.present(Fetch::of(Kind::cancelled)),
              UserFacingInstallError::of(UserFacingInstallError::Kind::cancelled));
}

TEST(InstallFlowErrorPresenterTest, LoadingErrorsByDescriptionThenCode)
{
    // Network load errors are matched on their description before their code. "401" anywhere in
    // the text wins, and a description mentioning the connection beats code -1001, which on its
    // own reads as a timeout. Code -1004 reads as unreachable, -1009 as offline, and -999 as
    // cancelled. A description and code that match nothing fall back to the unreachable sentence.
    const struct {
        const char *label;
        FetchFailure error;
        QString text;
    } cases[] = {
        {"401 anywhere", NetworkLoadError{-1, "Upstream said 401 somewhere"},
         "Private repositories require access in Mivolk v1"},
        {"403", NetworkLoadError{-1, "HTTP 403"}, "Access denied. Check repository permissions or try again later."},
        {"404", NetworkLoadError{-1, "HTTP 404"}, "File or folder not found. Check the URL."},
        {"429", NetworkLoadError{-1, "HTTP 429"}, "GitHub rate limit reached. Try again later."},
        {"timed out", NetworkLoadError{-1001, "The request timed out."}, "Request timed out. Check your connection."},
        {"connection before code", NetworkLoadError{-1001, "The network Connection was lost."},
         "Network unavailable. Check your connection."},
        {"couldn't connect", NetworkLoadError{-1004, "Couldn't connect to host"},
         "Cannot reach server. Check the URL or connection."},
        {"code -1009", NetworkLoadError{-1009, "offline"}, "Network unavailable. Check your connection."},
        {"code -999", NetworkLoadError{-999, "The request was cancelled."}, "Install cancelled"},
        {"nothing matches", NetworkLoadError{-1, "No payload available for installation"},
         "Cannot reach server. Check the URL or connection."},
        // A full disk is no server's fault, even where its path holds a status-like number.
        {"no room for the archive", NetworkLoadError{-1, "/tmp/401/archive.zip: No space left on device"},
         "No space left on device"},
        {"no room to unpack",
         ZipArchiveError{ZipArchiveError::Kind::extractionFailed, 0, "No space left on device", 0, 0},
         "No space left on device"},
    };
    // Each of these rows goes through the wrapped path only; the bare path is checked separately
    // just below.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shown(c.error), c.text);
    }
    // Outside a failed fetch only the code counts.
    EXPECT_EQ(InstallFlowErrorPresenter{}.present(NetworkLoadError{-1, "HTTP 429"}),
              UserFacingInstallError::fetchFailed(UserFacingInstallError::FetchErrorType::Kind::unreachable));
    // Code -1001 with a meaningless description still gives timeout, so the bare path decides on
    // the code alone.
    EXPECT_EQ(InstallFlowErrorPresenter{}.present(NetworkLoadError{-1001, "x"}),
              UserFacingInstallError::fetchFailed(UserFacingInstallError::FetchErrorType::Kind::timeout));
}

// The server answered, so an archive refused after it arrived is told as what it is, whichever way it reaches the
// presenter, and never as a network failure.
TEST(InstallFlowErrorPresenterTest, ArchiveRefusalsSayWhatTheyAre)
{
    using Archive = ZipArchiveError::Kind;
    // The ZipArchiveError fields used here are, in order: the kind, the tool's exit code, a detail
    // text, and a count and a limit. processFailed with exit code 5 reads as encrypted, 9 is
    // quoted as is, and -1 reads as a crash. An extractionFailed detail is shown after "could not
    // be unpacked: ", unless it is the no-space text, which stands alone. The tooManyEntries
    // sentence quotes the limit (20000), not the count. The unsafe entry's detail is left out,
    // while sharedPlace and writtenThroughLink show theirs in parentheses.
    const struct {
        const char *label;
        ZipArchiveError error;
        QString text;
    } cases[] = {
        {"encrypted", {Archive::encrypted, 0, {}, 0, 0}, "The archive is encrypted, so it could not be unpacked"},
        {"encrypted, as only the tool saw",
         {Archive::processFailed, 5, {}, 0, 0},
         "The archive is encrypted, so it could not be unpacked"},
        {"zip64", {Archive::zip64, 0, {}, 0, 0}, "The archive uses the zip64 format, which Mivolk does not unpack"},
        {"damaged", {Archive::damaged, 0, {}, 0, 0}, "The archive is damaged, so it could not be unpacked"},
        {"unsafe entry",
         {Archive::unsafeEntry, 0, "top/../../x", 0, 0},
         "The archive holds an unsafe entry, so it could not be unpacked"},
        {"too many entries",
         {Archive::tooManyEntries, 0, {}, 20'001, 20'000},
         "The archive holds too many files (more than 20000), so it could not be unpacked"},
        {"no entry at all", {Archive::empty, 0, {}, 0, 0}, "The archive is empty, so there is nothing to unpack"},
        {"no unzip", {Archive::toolMissing, 0, {}, 0, 0}, "The archive could not be unpacked: unzip is not installed"},
        {"an unzip that cannot list",
         {Archive::toolCannotList, 0, {}, 0, 0},
         "The archive could not be unpacked: the unzip found cannot list archives"},
        {"too many bytes",
         {Archive::tooLarge, 0, {}, 100'000'001, 100'000'000},
         "The archive is too large when unpacked, so it could not be unpacked"},
        {"the tool failed",
         {Archive::processFailed, 9, {}, 0, 0},
         "The archive could not be unpacked: unzip ended with code 9"},
        {"the tool crashed",
         {Archive::processFailed, -1, {}, 0, 0},
         "The archive could not be unpacked: unzip stopped unexpectedly"},
        {"the tool did not start",
         {Archive::extractionFailed, 0, "execve: No such file or directory", 0, 0},
         "The archive could not be unpacked: execve: No such file or directory"},
        {"no room to unpack",
         {Archive::extractionFailed, 0, "No space left on device", 0, 0},
         "No space left on device"},
        {"stopped", {Archive::stopped, 0, {}, 0, 0}, "Install cancelled"},
        {"two entries for one place",
         {Archive::sharedPlace, 0, "top/x", 0, 0},
         "The archive holds two entries for one place (top/x), so it could not be unpacked"},
        {"an entry written through a link",
         {Archive::writtenThroughLink, 0, "top/l", 0, 0},
         "The archive holds an entry written through a link (top/l), so it could not be unpacked"},
        {"a name that is not UTF-8",
         {Archive::nameNotUtf8, 0, "top/caf\\xE9.md", 0, 0},
         "The archive holds a file name that is not UTF-8: top/caf\\xE9.md"},
        {"a file the tool could not make",
         {Archive::extractionFailed, 0, "Could not create top/a.md: File name too long", 0, 0},
         "The archive could not be unpacked: Could not create top/a.md: File name too long"},
    };
    // Each archive error is presented once wrapped in the flow's fetch failure and once as a bare
    // FetchFailure; both must give the row's text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shown(c.error), c.text);
        EXPECT_EQ(errorDescription(InstallFlowErrorPresenter{}.present(FetchFailure(c.error))), c.text);
    }
}

TEST(InstallFlowErrorPresenterTest, FlowErrorsBecomeSentences)
{
    using Flow = InstallFlowError;
    // installFailed is worded from the summary: some successes give "N installed, M failed", none
    // give a count of failed locations, and a summary with no failures falls back to "Install
    // failed". Among classification reasons, "the category is ambiguous" gets the "unclear"
    // sentence, while "unknown category" and "empty file" both get "Cannot determine install
    // type".
    const struct {
        const char *label;
        InstallFlowError error;
        QString text;
    } cases[] = {
        {"partial", Flow::installFailed(summary(2, 1)), "2 installed, 1 failed"},
        {"all failed", Flow::installFailed(summary(0, 3)), "3 location(s) failed"},
        {"none failed", Flow::installFailed(summary(1, 0)), "Install failed"},
        {"ambiguous", Flow::classificationFailed("the category is ambiguous"),
         "Install type unclear. No files written."},
        {"unknown", Flow::classificationFailed("unknown category"), "Cannot determine install type. No files written."},
        {"other reason", Flow::classificationFailed("empty file"), "Cannot determine install type. No files written."},
        {"no targets", Flow::of(Flow::Kind::noValidTargets), "No valid install locations found"},
        {"picker cancelled", Flow::of(Flow::Kind::pickerCancelled), "Install cancelled"},
        {"no category", Flow::of(Flow::Kind::noCategoryForInstall), "Cannot determine install type. No files written."},
        {"offline", Flow::of(Flow::Kind::networkUnavailable), "Network unavailable. Check your connection."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The presenter is obtained through from(c.error) for each row rather than default-built,
        // so the table also covers that factory.
        EXPECT_EQ(errorDescription(InstallFlowErrorPresenter::from(c.error).present(c.error)), c.text);
    }
    // errorDescription on the raw flow error gives a shorter form than the presented one:
    // summary(2, 1) reads "1 target(s) failed", and a wrapped timeout drops the advice to check
    // the connection.
    EXPECT_EQ(errorDescription(Flow::installFailed(summary(2, 1))), "Install failed: 1 target(s) failed");
    EXPECT_EQ(errorDescription(Flow::fetchFailed(Fetch::of(Kind::timeout))), "Fetch failed: Request timed out");
}

// These texts are part of the vocabulary, but none of the mappings above produce them, so they are
// checked by building each UserFacingInstallError directly.
TEST(InstallFlowErrorPresenterTest, VocabularyTextsNotProducedByMapping)
{
    using Category = UserFacingInstallError::CategoryErrorType;
    EXPECT_EQ(errorDescription(UserFacingInstallError::classificationFailed(Category::unsupportedCategoryForProvider)),
              "This type not supported for the provider.");
    EXPECT_EQ(errorDescription(UserFacingInstallError::classificationFailed(Category::unsupportedProvider)),
              "Provider not supported for install.");
    // The fetch type's cancelled kind reads "Request was cancelled", which differs from the
    // top-level cancelled kind's "Install cancelled".
    EXPECT_EQ(
        errorDescription(UserFacingInstallError::fetchFailed(UserFacingInstallError::FetchErrorType::Kind::cancelled)),
        "Request was cancelled");
    // The sentence follows the texts, so a limit given in files wins over a size with "depth".
    EXPECT_EQ(errorDescription(UserFacingInstallError::oversizedPayload("depth 3", "2 files")),
              "Too many files (depth 3). Maximum 2 files.");
}

// The toast text is the sentence plus the URL's host in parentheses, which is preferred over the
// provider. The provider goes in brackets when there is no URL, or when the URL has no host, as
// with "relative/path". Failures are typed error, while no targets and offline are warnings and
// cancellation is info. Every row expects a duration of 4.0.
TEST(InstallFlowErrorPresenterTest, ToastTextTypeAndDuration)
{
    const UserFacingInstallError notFound =
        UserFacingInstallError::fetchFailed(UserFacingInstallError::FetchErrorType::Kind::notFound);
    const struct {
        const char *label;
        UserFacingInstallError error;
        std::optional<QUrl> url;
        std::optional<QString> provider;
        InstallErrorToast toast;
    } cases[] = {
        {"host wins",
         notFound,
         QUrl("https://github.com/o/r/blob/main/a.md"),
         QString("claude"),
         {"File or folder not found. Check the URL. (github.com)", ToastType::error, 4.0}},
        {"provider",
         notFound,
         std::nullopt,
         QString("claude"),
         {"File or folder not found. Check the URL. [claude]", ToastType::error, 4.0}},
        {"address without host",
         notFound,
         QUrl("relative/path"),
         QString("claude"),
         {"File or folder not found. Check the URL. [claude]", ToastType::error, 4.0}},
        {"bare",
         notFound,
         std::nullopt,
         std::nullopt,
         {"File or folder not found. Check the URL.", ToastType::error, 4.0}},
        {"no targets",
         UserFacingInstallError::of(UserFacingInstallError::Kind::noTargets),
         std::nullopt,
         std::nullopt,
         {"No valid install locations found", ToastType::warning, 4.0}},
        {"offline",
         UserFacingInstallError::of(UserFacingInstallError::Kind::networkUnavailable),
         std::nullopt,
         std::nullopt,
         {"Network unavailable. Check your connection.", ToastType::warning, 4.0}},
        {"cancelled",
         UserFacingInstallError::of(UserFacingInstallError::Kind::cancelled),
         std::nullopt,
         std::nullopt,
         {"Install cancelled", ToastType::info, 4.0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(installErrorToast(c.error, c.url, c.provider), c.toast);
    }

    // showInstallError must hand the manager exactly one toast, carrying the same provider suffix
    // and type that installErrorToast computes.
    test::ToastRecorder recorder;
    showInstallError(recorder.manager(), UserFacingInstallError::of(UserFacingInstallError::Kind::noTargets),
                     std::nullopt, QStringLiteral("claude"));
    const QList<ToastContent> toasts = recorder.shown();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front().message, "No valid install locations found [claude]");
    EXPECT_EQ(toasts.front().type, ToastType::warning);
}

} // namespace
} // namespace mivolk
