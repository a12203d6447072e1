/*
 * Turns install-flow failures into the closed set of user-facing errors, then into sentences and
 * toasts. The static map functions do the work: present() forwards to them, mapInstallFlowError
 * dispatches on the flow error's kind, and a fetch failure is split by variant alternative into
 * fetch, archive or numeric-code mapping, with text matching as a last resort. errorDescription
 * words the result, installErrorToast adds the source host or provider and picks the toast type,
 * and showInstallError shows it. kArchiveRefusals is read both ways: archive kind to fetch kind
 * when mapping, and back again when wording.
 */
#include "install/install_flow_error_presenter.h"

#include "base/file_errors.h"
#include "install/zip_archive_extractor.h"

#include <cerrno>
#include <utility>
#include <variant>

namespace mivolk {

namespace {

using Fetch = UserFacingInstallError::FetchErrorType::Kind;
using Category = UserFacingInstallError::CategoryErrorType;

// The code a failure carries for the last, code-only step: the loading layer's own code, -1 for anything else.
int numericCode(const FetchFailure &failure)
{
    // Only a NetworkLoadError carries a code; any other alternative gives -1, which
    // mapNetworkError tells as unreachable.
    if (const auto *load = std::get_if<NetworkLoadError>(&failure)) {
        return load->code;
    }
    return -1;
}

// What the user is told of each archive the extractor refused or could not unpack. The first ten are told as the
// extractor words them.
constexpr std::pair<ZipArchiveError::Kind, Fetch> kArchiveRefusals[] = {
    {ZipArchiveError::Kind::sharedPlace, Fetch::sharedPlaceArchive},
    {ZipArchiveError::Kind::writtenThroughLink, Fetch::linkedEntryArchive},
    {ZipArchiveError::Kind::nameNotUtf8, Fetch::nameNotUtf8Archive},
    {ZipArchiveError::Kind::encrypted, Fetch::encryptedArchive},
    {ZipArchiveError::Kind::zip64, Fetch::zip64Archive},
    {ZipArchiveError::Kind::damaged, Fetch::damagedArchive},
    {ZipArchiveError::Kind::tooManyEntries, Fetch::tooManyArchiveEntries},
    {ZipArchiveError::Kind::empty, Fetch::emptyArchive},
    {ZipArchiveError::Kind::toolMissing, Fetch::archiveToolMissing},
    {ZipArchiveError::Kind::toolCannotList, Fetch::archiveToolCannotList},
    {ZipArchiveError::Kind::unsafeEntry, Fetch::unsafeArchive},
    {ZipArchiveError::Kind::tooLarge, Fetch::oversizedArchive},
    {ZipArchiveError::Kind::processFailed, Fetch::archiveToolFailed},
    {ZipArchiveError::Kind::extractionFailed, Fetch::archiveNotUnpacked},
};

} // namespace

// Kinds are compared first; then only that kind's own payload counts, so two cancelled errors with
// different leftover fetch fields are equal.
bool UserFacingInstallError::operator==(const UserFacingInstallError &other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::fetchFailed:
        return fetch == other.fetch;
    case Kind::classificationFailed:
        return category == other.category;
    case Kind::installFailed:
        return installed == other.installed && failed == other.failed;
    case Kind::noTargets:
    case Kind::cancelled:
    case Kind::networkUnavailable:
        return true;
    }
    // A kind outside the listed cases compares equal once the kinds match.
    return true;
}

// Every other field keeps its default, e.g. fetch.kind stays unreachable, which operator== ignores
// outside fetchFailed.
UserFacingInstallError UserFacingInstallError::of(Kind kind)
{
    UserFacingInstallError error;
    error.kind = kind;
    return error;
}

UserFacingInstallError UserFacingInstallError::fetchFailed(FetchErrorType::Kind kind)
{
    UserFacingInstallError error = of(Kind::fetchFailed);
    error.fetch.kind = kind;
    return error;
}

// Keeps the status for the sentence: 502 reads "Server error (502). Try again later."
UserFacingInstallError UserFacingInstallError::httpError(int statusCode)
{
    UserFacingInstallError error = fetchFailed(Fetch::httpError);
    error.fetch.statusCode = statusCode;
    return error;
}

// Size and limit arrive as preformatted text; errorDescription picks its sentence by searching
// them for "files" or "depth".
UserFacingInstallError UserFacingInstallError::oversizedPayload(const QString &size, const QString &limit)
{
    UserFacingInstallError error = fetchFailed(Fetch::oversizedPayload);
    error.fetch.size = size;
    error.fetch.limit = limit;
    return error;
}

UserFacingInstallError UserFacingInstallError::pathOutsideSelectedRoot(const QString &path)
{
    UserFacingInstallError error = fetchFailed(Fetch::pathOutsideSelectedRoot);
    error.fetch.path = path;
    return error;
}

UserFacingInstallError UserFacingInstallError::classificationFailed(CategoryErrorType category)
{
    UserFacingInstallError error = of(Kind::classificationFailed);
    error.category = category;
    return error;
}

UserFacingInstallError UserFacingInstallError::installFailed(int installed, int failed)
{
    UserFacingInstallError error = of(Kind::installFailed);
    error.installed = installed;
    error.failed = failed;
    return error;
}

QString errorDescription(const UserFacingInstallError::FetchErrorType &error)
{
    switch (error.kind) {
    case Fetch::httpError:
        return QStringLiteral("Server error (") + QString::number(error.statusCode) +
               QStringLiteral("). Try again later.");
    case Fetch::oversizedPayload: {
        const QString tail = QStringLiteral("). Maximum ") + error.limit + QStringLiteral(".");
        // Checked first, and either side counts: mapFetchError's tooManyFiles appends " files" to
        // both, so 1200 over 1000 reads "Too many files (1200 files). Maximum 1000 files."
        if (error.size.contains(QLatin1String("files")) || error.limit.contains(QLatin1String("files"))) {
            return QStringLiteral("Too many files (") + error.size + tail;
        }
        // Only the size carries "depth": depth 12 over 10 reads "Folder too deeply nested (depth
        // 12). Maximum 10 levels." Byte counts from formatBytes, for files and folders alike, fall
        // through to the last sentence.
        if (error.size.contains(QLatin1String("depth"))) {
            return QStringLiteral("Folder too deeply nested (") + error.size + tail;
        }
        return QStringLiteral("File too large (") + error.size + tail;
    }
    case Fetch::pathOutsideSelectedRoot:
        return QStringLiteral("Selected folder does not contain '") + error.path + QStringLiteral("'");
    case Fetch::invalidScheme:
        return QStringLiteral("Only HTTPS URLs are supported in Mivolk v1");
    case Fetch::unsupportedHost:
        return QStringLiteral("Folder from this source not supported in Mivolk v1");
    case Fetch::localhostOrPrivateNetwork:
        return QStringLiteral("Localhost and private network URLs not allowed");
    case Fetch::privateRepository:
        return QStringLiteral("Private repositories require access in Mivolk v1");
    case Fetch::authenticationRequired:
        return QStringLiteral("Access denied. Check repository permissions or try again later.");
    case Fetch::rateLimited:
        return QStringLiteral("GitHub rate limit reached. Try again later.");
    case Fetch::notFound:
        return QStringLiteral("File or folder not found. Check the URL.");
    case Fetch::timeout:
        return QStringLiteral("Request timed out. Check your connection.");
    case Fetch::unreachable:
        return QStringLiteral("Cannot reach server. Check the URL or connection.");
    case Fetch::cancelled:
        return QStringLiteral("Request was cancelled");
    case Fetch::unsupportedURLType:
        return QStringLiteral("This URL type not supported in Mivolk v1");
    case Fetch::webPage:
        return QStringLiteral("The address gave a web page, not a component file");
    case Fetch::diskFull:
        // The system's own text for ENOSPC, the same text mapTypedFetchError and mapArchiveError
        // search for when they pick this kind.
        return systemErrorText(ENOSPC);
    case Fetch::encryptedArchive:
    case Fetch::zip64Archive:
    case Fetch::damagedArchive:
    case Fetch::tooManyArchiveEntries:
    case Fetch::emptyArchive:
    case Fetch::archiveToolMissing:
    case Fetch::archiveToolCannotList:
    case Fetch::sharedPlaceArchive:
    case Fetch::linkedEntryArchive:
    case Fetch::nameNotUtf8Archive:
        // Rebuilds a ZipArchiveError from the matching table row so the extractor's
        // errorDescription words it: limit is parsed back from text (toLongLong gives 0 for empty
        // or non-numeric text) and path becomes the message, as mapArchiveError stored them; a
        // limit of "5000" becomes 5000.
        for (const auto &[archiveKind, fetchKind] : kArchiveRefusals) {
            if (fetchKind == error.kind) {
                ZipArchiveError archive;
                archive.kind = archiveKind;
                archive.limit = error.limit.toLongLong();
                archive.message = error.path;
                return errorDescription(archive);
            }
        }
        // Each of the ten kinds above has a table row, so this is reached only for a kind the
        // table lacks; installErrorToast replaces an empty text.
        return {};
    case Fetch::unsafeArchive:
        return QStringLiteral("The archive holds an unsafe entry, so it could not be unpacked");
    case Fetch::oversizedArchive:
        return QStringLiteral("The archive is too large when unpacked, so it could not be unpacked");
    case Fetch::archiveToolFailed:
        // A negative status gets the fixed sentence; any other is shown as a number, so 2 reads
        // "The archive could not be unpacked: unzip ended with code 2".
        if (error.statusCode < 0) {
            return QStringLiteral("The archive could not be unpacked: unzip stopped unexpectedly");
        }
        return QStringLiteral("The archive could not be unpacked: unzip ended with code ") +
               QString::number(error.statusCode);
    case Fetch::archiveNotUnpacked:
        // reason is the extractor's message, copied there by mapArchiveError.
        return QStringLiteral("The archive could not be unpacked: ") + error.reason;
    }
    return {};
}

QString errorDescription(const UserFacingInstallError &error)
{
    using Kind = UserFacingInstallError::Kind;
    switch (error.kind) {
    case Kind::fetchFailed:
        // A fetch failure's sentence comes whole from the FetchErrorType overload.
        return errorDescription(error.fetch);
    case Kind::classificationFailed:
        switch (error.category) {
        case Category::unknownCategory:
            return QStringLiteral("Cannot determine install type. No files written.");
        case Category::unsupportedCategoryForProvider:
            return QStringLiteral("This type not supported for the provider.");
        case Category::unsupportedProvider:
            return QStringLiteral("Provider not supported for install.");
        case Category::ambiguousCategory:
            return QStringLiteral("Install type unclear. No files written.");
        }
        // A category outside the listed four gives empty text, which installErrorToast turns into
        // "Install failed".
        return {};
    case Kind::installFailed:
        // Zero or a negative failed count gives the generic sentence; otherwise 2 installed and 1
        // failed reads "2 installed, 1 failed", and 0 installed with 3 failed reads "3 location(s)
        // failed".
        if (error.failed <= 0) {
            return QStringLiteral("Install failed");
        }
        if (error.installed > 0) {
            return QString::number(error.installed) + QStringLiteral(" installed, ") + QString::number(error.failed) +
                   QStringLiteral(" failed");
        }
        return QString::number(error.failed) + QStringLiteral(" location(s) failed");
    case Kind::noTargets:
        return QStringLiteral("No valid install locations found");
    case Kind::cancelled:
        return QStringLiteral("Install cancelled");
    case Kind::networkUnavailable:
        return QStringLiteral("Network unavailable. Check your connection.");
    }
    return {};
}

InstallErrorToast installErrorToast(const UserFacingInstallError &error, const std::optional<QUrl> &sourceURL,
                                    const std::optional<QString> &provider)
{
    using Kind = UserFacingInstallError::Kind;
    InstallErrorToast toast;
    toast.text = errorDescription(error);
    // Empty text, as from a kind outside the switches, falls back to a generic sentence so the
    // toast is never blank.
    if (toast.text.isEmpty()) {
        toast.text = QStringLiteral("Install failed");
    }
    // The host wins over the provider; a URL with an empty host, or no URL, falls to the provider,
    // and with neither the sentence stands alone.
    if (sourceURL && !sourceURL->host().isEmpty()) {
        toast.text += QStringLiteral(" (") + sourceURL->host() + QStringLiteral(")");
    } else if (provider) {
        toast.text += QStringLiteral(" [") + *provider + QStringLiteral("]");
    }
    // noTargets and networkUnavailable warn, cancelled informs, and every other kind is an error;
    // the duration keeps its 4-second default.
    switch (error.kind) {
    case Kind::noTargets:
    case Kind::networkUnavailable:
        toast.type = ToastType::warning;
        break;
    case Kind::cancelled:
        toast.type = ToastType::info;
        break;
    default:
        toast.type = ToastType::error;
        break;
    }
    return toast;
}

void showInstallError(ToastManager &toasts, const UserFacingInstallError &error, const std::optional<QUrl> &sourceURL,
                      const std::optional<QString> &provider)
{
    const InstallErrorToast toast = installErrorToast(error, sourceURL, provider);
    toasts.showToast(toast.text, toast.type, toast.durationSeconds);
}

InstallFlowErrorPresenter::InstallFlowErrorPresenter(std::optional<QUrl> sourceURL, std::optional<QString> providerId,
                                                     std::optional<ToolCategory> category)
    : m_sourceURL(std::move(sourceURL)), m_providerId(std::move(providerId)), m_category(category)
{
}

UserFacingInstallError InstallFlowErrorPresenter::present(const InstallFlowError &error) const
{
    return mapInstallFlowError(error);
}

UserFacingInstallError InstallFlowErrorPresenter::present(const RemoteLibraryItemFetchError &error) const
{
    return mapFetchError(error);
}

UserFacingInstallError InstallFlowErrorPresenter::present(const NetworkLoadError &error) const
{
    return mapNetworkError(error.code);
}

// Unlike mapTypedFetchError, an alternative other than a fetch or archive error goes straight to
// its numeric code, with no matching on its text.
UserFacingInstallError InstallFlowErrorPresenter::present(const FetchFailure &error) const
{
    if (const auto *fetch = std::get_if<RemoteLibraryItemFetchError>(&error)) {
        return mapFetchError(*fetch);
    }
    if (const auto *archive = std::get_if<ZipArchiveError>(&error)) {
        return mapArchiveError(*archive);
    }
    return mapNetworkError(numericCode(error));
}

UserFacingInstallError InstallFlowErrorPresenter::mapFetchError(const RemoteLibraryItemFetchError &error)
{
    using Kind = RemoteLibraryItemFetchError::Kind;
    switch (error.kind) {
    // Both byte counts are shown through formatBytes, so 3'500'000 over 2'000'000 reads as "3MB"
    // over "2MB".
    case Kind::fileTooLarge:
    case Kind::folderTooLarge:
        return UserFacingInstallError::oversizedPayload(formatBytes(error.size), formatBytes(error.limit));
    case Kind::tooManyFiles:
        return UserFacingInstallError::oversizedPayload(QString::number(error.size) + QStringLiteral(" files"),
                                                        QString::number(error.limit) + QStringLiteral(" files"));
    case Kind::excessiveDepth:
        return UserFacingInstallError::oversizedPayload(QStringLiteral("depth ") + QString::number(error.size),
                                                        QString::number(error.limit) + QStringLiteral(" levels"));
    case Kind::networkError:
        return UserFacingInstallError::fetchFailed(Fetch::unreachable);
    case Kind::invalidResponse:
        // This kind carries the HTTP status in its size field: 404 maps to notFound, 500 to
        // httpError.
        return mapHTTPError(static_cast<int>(error.size));
    case Kind::decodingError:
        return UserFacingInstallError::fetchFailed(Fetch::unsupportedURLType);
    case Kind::pathOutsideSelectedRoot:
        return UserFacingInstallError::pathOutsideSelectedRoot(error.path);
    case Kind::invalidScheme:
        return UserFacingInstallError::fetchFailed(Fetch::invalidScheme);
    case Kind::unsupportedHost:
        return UserFacingInstallError::fetchFailed(Fetch::unsupportedHost);
    case Kind::localhostOrPrivateNetwork:
        return UserFacingInstallError::fetchFailed(Fetch::localhostOrPrivateNetwork);
    // Told as the outer cancelled kind, not Fetch::cancelled, so the toast is informational.
    case Kind::cancelled:
        return UserFacingInstallError::of(UserFacingInstallError::Kind::cancelled);
    case Kind::timeout:
        return UserFacingInstallError::fetchFailed(Fetch::timeout);
    case Kind::unsupportedURLType:
        return UserFacingInstallError::fetchFailed(Fetch::unsupportedURLType);
    case Kind::notFound:
        return UserFacingInstallError::fetchFailed(Fetch::notFound);
    case Kind::webPage:
        return UserFacingInstallError::fetchFailed(Fetch::webPage);
    }
    // A kind outside the listed cases is told as unreachable.
    return UserFacingInstallError::fetchFailed(Fetch::unreachable);
}

UserFacingInstallError InstallFlowErrorPresenter::mapInstallFlowError(const InstallFlowError &error)
{
    using Kind = InstallFlowError::Kind;
    switch (error.kind) {
    case Kind::fetchFailed:
        // A fetchFailed without its failure has no code, so -1 makes it unreachable.
        if (!error.fetchFailure) {
            return mapNetworkError(-1);
        }
        return mapTypedFetchError(*error.fetchFailure);
    case Kind::classificationFailed:
        return mapClassificationError(error.reason);
    case Kind::installFailed:
        // Both counts go along so the sentence can say how many targets still succeeded.
        return UserFacingInstallError::installFailed(error.summary.successful(), error.summary.failed());
    case Kind::noValidTargets:
        return UserFacingInstallError::of(UserFacingInstallError::Kind::noTargets);
    case Kind::pickerCancelled:
        return UserFacingInstallError::of(UserFacingInstallError::Kind::cancelled);
    // A missing category is told as an unknown install type.
    case Kind::noCategoryForInstall:
        return UserFacingInstallError::classificationFailed(Category::unknownCategory);
    case Kind::networkUnavailable:
        return UserFacingInstallError::of(UserFacingInstallError::Kind::networkUnavailable);
    }
    return mapNetworkError(-1);
}

UserFacingInstallError InstallFlowErrorPresenter::mapTypedFetchError(const FetchFailure &error)
{
    if (const auto *fetch = std::get_if<RemoteLibraryItemFetchError>(&error)) {
        return mapFetchError(*fetch);
    }
    if (const auto *archive = std::get_if<ZipArchiveError>(&error)) {
        return mapArchiveError(*archive);
    }
    // Any other alternative is matched on its lowercased description, in order, the first hit
    // winning; the order settles overlaps, so text naming both "network" and "unreachable" gives
    // networkUnavailable, and "connection timed out" gives timeout.
    const QString text = errorDescription(error).toLower();
    const auto has = [&text](const char *part) { return text.contains(QLatin1String(part)); };
    // A full disk is the local side's failure, told as the system tells it; first, as the text names paths too.
    if (text.contains(systemErrorText(ENOSPC).toLower())) {
        return UserFacingInstallError::fetchFailed(Fetch::diskFull);
    }
    // Status numbers are found anywhere in the text and take the same meanings mapHTTPError gives
    // them.
    if (has("401")) {
        return UserFacingInstallError::fetchFailed(Fetch::privateRepository);
    }
    if (has("403")) {
        return UserFacingInstallError::fetchFailed(Fetch::authenticationRequired);
    }
    if (has("404")) {
        return UserFacingInstallError::fetchFailed(Fetch::notFound);
    }
    if (has("429")) {
        return UserFacingInstallError::fetchFailed(Fetch::rateLimited);
    }
    if (has("timed out") || has("timeout")) {
        return UserFacingInstallError::fetchFailed(Fetch::timeout);
    }
    if (has("network") || has("connection")) {
        return UserFacingInstallError::of(UserFacingInstallError::Kind::networkUnavailable);
    }
    if (has("unreachable") || has("couldn't connect")) {
        return UserFacingInstallError::fetchFailed(Fetch::unreachable);
    }
    // No phrase matched: the numeric code decides, -1 for a failure without one.
    return mapNetworkError(numericCode(error));
}

UserFacingInstallError InstallFlowErrorPresenter::mapHTTPError(int statusCode)
{
    // Four statuses get their own kind; any other keeps its number for the "Server error"
    // sentence.
    switch (statusCode) {
    case 401:
        return UserFacingInstallError::fetchFailed(Fetch::privateRepository);
    case 403:
        return UserFacingInstallError::fetchFailed(Fetch::authenticationRequired);
    case 404:
        return UserFacingInstallError::fetchFailed(Fetch::notFound);
    case 429:
        return UserFacingInstallError::fetchFailed(Fetch::rateLimited);
    default:
        return UserFacingInstallError::httpError(statusCode);
    }
}

UserFacingInstallError InstallFlowErrorPresenter::mapNetworkError(int code)
{
    // Three codes are told apart; every other code, -1 included, is unreachable.
    switch (code) {
    case -1009:
        return UserFacingInstallError::of(UserFacingInstallError::Kind::networkUnavailable);
    case -1001:
        return UserFacingInstallError::fetchFailed(Fetch::timeout);
    case -999:
        return UserFacingInstallError::of(UserFacingInstallError::Kind::cancelled);
    default:
        return UserFacingInstallError::fetchFailed(Fetch::unreachable);
    }
}

UserFacingInstallError InstallFlowErrorPresenter::mapClassificationError(const QString &reason)
{
    // Case-sensitive substring: "ambiguous match" gives ambiguousCategory, while "Ambiguous", an
    // empty reason or anything else gives unknownCategory; this mapping yields only these two
    // categories.
    if (reason.contains(QLatin1String("ambiguous"))) {
        return UserFacingInstallError::classificationFailed(Category::ambiguousCategory);
    }
    return UserFacingInstallError::classificationFailed(Category::unknownCategory);
}

UserFacingInstallError InstallFlowErrorPresenter::mapArchiveError(const ZipArchiveError &error)
{
    using ArchiveKind = ZipArchiveError::Kind;
    // The special cases run before the table lookup, so a processFailed with the password status
    // becomes encryptedArchive and an extractionFailed whose message names a full disk becomes
    // diskFull instead of their table rows; a stopped extraction is told as a cancel.
    if (error.kind == ArchiveKind::stopped) {
        return UserFacingInstallError::of(UserFacingInstallError::Kind::cancelled);
    }
    // An encrypted entry that only the tool noticed: it had no terminal to ask for the password on.
    if (error.kind == ArchiveKind::processFailed && error.status == ZipArchiveError::kPasswordWantedStatus) {
        return UserFacingInstallError::fetchFailed(Fetch::encryptedArchive);
    }
    // A full disk is the local side's failure, told as the system tells it.
    if (error.kind == ArchiveKind::extractionFailed && error.message.contains(systemErrorText(ENOSPC))) {
        return UserFacingInstallError::fetchFailed(Fetch::diskFull);
    }
    // Each row's kind keeps the payload its sentence reads: status for archiveToolFailed, message
    // as reason or path, limit as text, e.g. a limit of 5000 stored as "5000"; kinds with no
    // branch carry none.
    for (const auto &[archiveKind, fetchKind] : kArchiveRefusals) {
        if (archiveKind == error.kind) {
            UserFacingInstallError refused = UserFacingInstallError::fetchFailed(fetchKind);
            if (fetchKind == Fetch::archiveToolFailed) {
                refused.fetch.statusCode = error.status;
            } else if (fetchKind == Fetch::archiveNotUnpacked) {
                refused.fetch.reason = error.message;
            } else if (fetchKind == Fetch::tooManyArchiveEntries) {
                refused.fetch.limit = QString::number(error.limit);
            } else if (fetchKind == Fetch::sharedPlaceArchive || fetchKind == Fetch::linkedEntryArchive ||
                       fetchKind == Fetch::nameNotUtf8Archive) {
                refused.fetch.path = error.message; // the entry it names
            }
            return refused;
        }
    }
    // A kind with no row and no special case is told as a damaged archive.
    return UserFacingInstallError::fetchFailed(Fetch::damagedArchive);
}

QString InstallFlowErrorPresenter::formatBytes(qint64 bytes)
{
    // Decimal units with truncating division: 2'500'000 gives "2MB", 999'999 gives "999KB", and
    // 512 gives "512B"; a negative count falls through to bytes.
    if (bytes >= 1'000'000) {
        return QString::number(bytes / 1'000'000) + QStringLiteral("MB");
    }
    if (bytes >= 1'000) {
        return QString::number(bytes / 1'000) + QStringLiteral("KB");
    }
    return QString::number(bytes) + QStringLiteral("B");
}

} // namespace mivolk
