#pragma once

#include "base/toast_manager.h"
#include "config/tool_model.h"
#include "install/install_flow_coordinator.h"
#include "install/install_flow_error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace mivolk {

// The closed set of install failures the user sees, each with one short sentence (errorDescription).
struct UserFacingInstallError {
    enum class Kind { fetchFailed, classificationFailed, installFailed, noTargets, cancelled, networkUnavailable };

    struct FetchErrorType {
        enum class Kind {
            httpError,               // statusCode
            oversizedPayload,        // size, limit
            pathOutsideSelectedRoot, // path
            invalidScheme,
            unsupportedHost,
            localhostOrPrivateNetwork,
            privateRepository,
            authenticationRequired,
            rateLimited,
            notFound,
            timeout,
            unreachable,
            cancelled,
            unsupportedURLType,
            webPage,
            diskFull,              // the download, or what it unpacks to, found no room on the local disk
            encryptedArchive,      // the downloaded archive needs a password to unpack
            zip64Archive,          // the downloaded archive uses the zip64 format, which is not unpacked
            damagedArchive,        // the downloaded archive's directory does not hold together, or its data is broken
            unsafeArchive,         // an entry would land outside the folder, leads out of it, or is a special file
            oversizedArchive,      // the archive would unpack to more bytes than allowed
            archiveToolFailed,     // unzip failed on the archive with a status of its own (statusCode)
            archiveNotUnpacked,    // unzip could not be started, or the folder to unpack into not made (reason)
            tooManyArchiveEntries, // the archive holds more entries than allowed (limit)
            emptyArchive,          // the archive holds no entry
            archiveToolMissing,    // there is no unzip to unpack the archive with
            archiveToolCannotList, // the unzip found cannot list archives (BusyBox's)
            sharedPlaceArchive,    // two of the archive's entries are written to one place (path)
            linkedEntryArchive,    // an entry is written through a link another entry makes (path)
            nameNotUtf8Archive,    // an entry's name is not UTF-8, so it cannot be installed (path)
        };
        Kind kind = Kind::unreachable;
        int statusCode = 0;
        QString size;
        QString limit;
        QString path;
        QString reason; // the system's words for why

        bool operator==(const FetchErrorType &) const = default;
    };

    enum class CategoryErrorType {
        unknownCategory,
        unsupportedCategoryForProvider,
        unsupportedProvider,
        ambiguousCategory
    };

    Kind kind = Kind::fetchFailed;
    FetchErrorType fetch;                                            // fetchFailed
    CategoryErrorType category = CategoryErrorType::unknownCategory; // classificationFailed
    int installed = 0;                                               // installFailed
    int failed = 0;                                                  // installFailed

    // Equality looks only at the payload of the kind, as the other fields carry nothing.
    bool operator==(const UserFacingInstallError &other) const;

    static UserFacingInstallError of(Kind kind);
    static UserFacingInstallError fetchFailed(FetchErrorType::Kind kind);
    static UserFacingInstallError httpError(int statusCode);
    static UserFacingInstallError oversizedPayload(const QString &size, const QString &limit);
    static UserFacingInstallError pathOutsideSelectedRoot(const QString &path);
    static UserFacingInstallError classificationFailed(CategoryErrorType category);
    static UserFacingInstallError installFailed(int installed, int failed);
};

QString errorDescription(const UserFacingInstallError::FetchErrorType &error);
QString errorDescription(const UserFacingInstallError &error);

// How an install failure is shown: the sentence, the source's host in parentheses (or else the provider in brackets),
// and a toast type that fits the case.
struct InstallErrorToast {
    QString text;
    ToastType type = ToastType::error;
    double durationSeconds = 4.0;

    bool operator==(const InstallErrorToast &) const = default;
};

InstallErrorToast installErrorToast(const UserFacingInstallError &error, const std::optional<QUrl> &sourceURL,
                                    const std::optional<QString> &provider);
// Always exactly one toast.
void showInstallError(ToastManager &toasts, const UserFacingInstallError &error, const std::optional<QUrl> &sourceURL,
                      const std::optional<QString> &provider);

// Turns any failure of the install flow into what the user is told. The context is carried for callers that want it;
// the mapping does not read it.
class InstallFlowErrorPresenter {
public:
    InstallFlowErrorPresenter() = default;
    InstallFlowErrorPresenter(std::optional<QUrl> sourceURL, std::optional<QString> providerId,
                              std::optional<ToolCategory> category);

    static InstallFlowErrorPresenter from(const InstallFlowError &) { return {}; }
    // For a failed state; any other state gets a presenter without context as well.
    static InstallFlowErrorPresenter from(const InstallFlowState &) { return {}; }

    UserFacingInstallError present(const InstallFlowError &error) const;
    UserFacingInstallError present(const RemoteLibraryItemFetchError &error) const;
    // Any other error, by its numeric code alone.
    UserFacingInstallError present(const NetworkLoadError &error) const;
    UserFacingInstallError present(const FetchFailure &error) const;

    const std::optional<QUrl> &sourceURL() const { return m_sourceURL; }
    const std::optional<QString> &providerId() const { return m_providerId; }
    const std::optional<ToolCategory> &category() const { return m_category; }

    // The mapping steps, pure; public so each can be checked on its own.
    static UserFacingInstallError mapFetchError(const RemoteLibraryItemFetchError &error);
    static UserFacingInstallError mapInstallFlowError(const InstallFlowError &error);
    static UserFacingInstallError mapTypedFetchError(const FetchFailure &error);
    static UserFacingInstallError mapHTTPError(int statusCode);
    static UserFacingInstallError mapNetworkError(int code);
    static UserFacingInstallError mapClassificationError(const QString &reason);
    // An archive the extractor refused or could not unpack, told as what it is: never a network sentence.
    static UserFacingInstallError mapArchiveError(const ZipArchiveError &error);
    static QString formatBytes(qint64 bytes);

private:
    std::optional<QUrl> m_sourceURL;
    std::optional<QString> m_providerId;
    std::optional<ToolCategory> m_category;
};

} // namespace mivolk
