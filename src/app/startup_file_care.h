#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QFuture>

class QObject;

namespace mivolk {

class ServiceContainer;
class ToastManager;

// Sends to the Trash the staging a killed earlier run left in the folders components are written to (the providers'
// folders and every registered project's), on the thread pool: a large library must not hold up start-up. Staging
// changed after `before` is left alone. The future ends when the sweep has.
QFuture<void> startLeftoverStagingSweep(ServiceContainer &container, const QDateTime &before);

// Removes, on the thread pool, the work folders that install fetches of an ended earlier run left in the temp folder
// (an unpacking cut short leaves up to a whole archive's files there). Folders modified after `before`, and those a
// running fetch holds, stay. The future ends when the sweep has.
QFuture<void> startLeftoverFetchFolderSweep(const QDateTime &before);

// From now on, each settings, projects or providers file kept aside because it could not be read is told to the user
// in one warning toast that names the kept file. The toast is shown on context's thread, while context lives.
void tellKeptAsideFilesWithToasts(ToastManager &toasts, QObject *context);
// Stops telling (before the toast manager goes).
void stopTellingKeptAsideFiles();

} // namespace mivolk
