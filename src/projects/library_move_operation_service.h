#pragma once

#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QString>

#include <optional>

namespace mivolk {

class Trash;

struct LibraryMoveRequest {
    LibraryManagementSource globalSource; // must be a global-intake source
    Project destinationProject;

    bool operator==(const LibraryMoveRequest &) const = default;
};

enum class LibraryMovePhase { copy, verify, delete_ };

QString toString(LibraryMovePhase phase); // "copy", "verify", "delete"

// Why a move failed. Its texts are toString(), the plain form, and describe().
struct LibraryMoveError {
    enum class Kind {
        copyFailed,   // reason
        verifyFailed, // reason
        deleteFailed, // reason
        sourceNotFound,
        sourcePathOutsideGlobalIntake,
        destinationOutsideProject, // also when a linked folder would lead outside the project
        projectNotValid,           // reason, when the folder was found gone at the time of the move
    };

    Kind kind = Kind::copyFailed;
    QString reason;

    bool operator==(const LibraryMoveError &) const = default;
};

// The case name, with the reason in parentheses when there is one: "copyFailed(no destination)". For logs; a person
// is told describe().
QString toString(const LibraryMoveError &error);
// The error as a person reads it: the reason where there is one ("Unsupported provider: zed", "The project folder no
// longer exists"), otherwise a sentence; cases a component operation shares are worded as it words them.
QString describe(const LibraryMoveError &error);

struct LibraryMoveResult {
    bool success = false; // copied, verified and the global source in the Trash
    bool partial = false; // copied and verified, but the global source is still in place
    std::optional<LibraryMovePhase> phaseFailed;
    QString sourcePath;
    std::optional<QString> destinationPath;
    std::optional<LibraryMoveError> error;

    static LibraryMoveResult makeSuccess(const QString &sourcePath, const QString &destinationPath);
    static LibraryMoveResult makeFailure(const QString &sourcePath, LibraryMovePhase phase,
                                         const LibraryMoveError &error);
    static LibraryMoveResult makePartial(const QString &sourcePath, const QString &destinationPath,
                                         LibraryMovePhase phase, const LibraryMoveError &error);

    bool operator==(const LibraryMoveResult &) const = default;
};

// Moves one global-intake component into a project: copy (an existing destination goes to the Trash once the copy
// is complete), verify the copy, then move the global source to the Trash. The source is touched only after a
// verified copy, and never when the destination turns out to be the source itself. Synchronous.
class LibraryMoveOperationService {
public:
    explicit LibraryMoveOperationService(Trash &trashMover, ProviderTargetPaths paths = ProviderTargetPaths());

    LibraryMoveResult executeMove(const LibraryMoveRequest &request) const;

private:
    Trash &m_trashMover;
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
