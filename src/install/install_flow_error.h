#pragma once

#include "install/library_item_install_service.h"
#include "install/network_client.h"

#include <QtCore/QString>

#include <optional>

namespace mivolk {

// Why a remote install flow ended in failure. Each kind has one fixed English text (errorDescription).
struct InstallFlowError {
    enum class Kind {
        fetchFailed,          // fetchFailure
        classificationFailed, // reason
        installFailed,        // summary
        noValidTargets,
        pickerCancelled,
        noCategoryForInstall,
        networkUnavailable,
    };

    Kind kind = Kind::fetchFailed;
    std::optional<FetchFailure> fetchFailure; // set for fetchFailed
    QString reason;                           // classificationFailed
    LibraryInstallSummary summary;            // installFailed

    bool operator==(const InstallFlowError &) const = default;

    static InstallFlowError of(Kind kind);
    static InstallFlowError fetchFailed(FetchFailure underlying);
    static InstallFlowError classificationFailed(const QString &reason);
    static InstallFlowError installFailed(LibraryInstallSummary summary);
};

QString errorDescription(const InstallFlowError &error);

} // namespace mivolk
