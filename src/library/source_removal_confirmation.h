#pragma once

#include "projects/library_management_model.h"

#include <QtCore/QString>

#include <optional>

namespace mivolk {

// What the "Remove Project Source" confirmation shows for an entry: the project copy that would go to the Trash (the
// entry's first available project source), and which warning fits what stays behind.
struct SourceRemovalConfirmation {
    enum class Warning {
        finalCopy,           // red box and the note: no other copy exists anywhere
        globalCopyRemains,   // orange: an available global copy stays
        projectCopiesRemain, // orange: other project copies stay, no global one
        none,                // nothing would be removed
    };

    static inline const QString title = QStringLiteral("Remove Project Source");
    static inline const QString finalCopyText =
        QStringLiteral("This is the last copy of this component in any Project. Removing it will move the file to the "
                       "Trash. No global copy exists to restore from.");
    static inline const QString finalCopyNote =
        QStringLiteral("The component will NOT be restored from Global intake. Consider copying instead of moving if "
                       "you may need it later.");
    static inline const QString globalCopyRemainsText =
        QStringLiteral("This action will move the component to Trash. A global copy remains available.");
    static inline const QString projectCopiesRemainText =
        QStringLiteral("This action will move the component to Trash. Other Project copies remain available.");

    std::optional<LibraryManagementSource> projectSource;
    bool showFinalCopyWarning = false;
    Warning warning = Warning::none;

    static SourceRemovalConfirmation of(const LibraryManagementItem &item);

    // The box's text; empty for none.
    QString warningText() const;
    bool canRemove() const { return projectSource.has_value(); }
    // 380 wide; 360 high with the final-copy warning, else 340.
    int height() const { return showFinalCopyWarning ? 360 : 340; }
    static constexpr int kWidth = 380;
};

} // namespace mivolk
