#pragma once

#include <QtCore/QString>

#include <array>

namespace mivolk {

// The two library views of the Projects tab: the components of the providers' global folders, and those inside the
// selected project.
enum class GlobalLibraryTab { globalIntake, sharedProject };

inline constexpr std::array<GlobalLibraryTab, 2> kAllGlobalLibraryTabs = {GlobalLibraryTab::globalIntake,
                                                                          GlobalLibraryTab::sharedProject};

// "Global Intake", "Shared Project"
inline QString toString(GlobalLibraryTab tab)
{
    return tab == GlobalLibraryTab::globalIntake ? QStringLiteral("Global Intake") : QStringLiteral("Shared Project");
}

} // namespace mivolk
