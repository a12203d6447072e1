#pragma once

class QString;

namespace mivolk {

// Shows a file or folder in the desktop's file manager. Main thread only.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // A folder opens; a file is shown selected in its folder where the file manager can, else its folder opens.
    // False when nothing could be asked to show it.
    virtual bool revealInFileManager(const QString &path) = 0;
};

} // namespace mivolk
