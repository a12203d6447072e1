#pragma once

class QString;

namespace mivolk {

// Shows a file or folder in the desktop's file manager. Main thread only.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // A folder opens; a file is shown selected in its folder where the file manager can, else its folder opens.
    // False when nothing showed it: the path is missing, or neither the file manager nor the folder's application
    // could be started.
    virtual bool revealInFileManager(const QString &path) = 0;
};

} // namespace mivolk
