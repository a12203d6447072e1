#pragma once

#include <QtCore/QString>

namespace mivolk {

// The system's own words for an errno value, as strerror gives them ("No space left on device").
QString systemErrorText(int error);

// Why a change in folder failed, in words: on a read-only volume "the folder <folder> is read-only", otherwise the
// system's own words.
QString describeFileError(int error, const QString &folder);

} // namespace mivolk
