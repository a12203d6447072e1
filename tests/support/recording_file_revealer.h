#pragma once

#include "platform/file_revealer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace mivolk::test {

// A file revealer that shows nothing and keeps every path it was handed.
class RecordingFileRevealer final : public FileRevealer {
public:
    bool revealInFileManager(const QString &path) override
    {
        revealed.append(path);
        return true;
    }
    QStringList revealed;
};

} // namespace mivolk::test
