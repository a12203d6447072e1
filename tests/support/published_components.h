#pragma once

#include <QtCore/QString>

#include <gtest/gtest.h>

namespace mivolk::test {

// The published components some tests read as they stand. They live beside the repository, not in it:
// $MIVOLK_PUBLISHED_COMPONENTS when set, else the folder chosen at configure time
// (-DMIVOLK_PUBLISHED_COMPONENTS_DIR, default ../shared/fixtures/real-components).
QString publishedComponentsLocation();

// The location when it holds a folder, else an empty text.
QString publishedComponentsDir();

// Our own small fixtures under tests/fixtures/components, always present.
QString ownComponent(const QString &relative);

} // namespace mivolk::test

// Binds `dirVar` to the published components' folder, or skips the test with one line naming where it looked.
#define MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(dirVar)                                                                    \
    const QString dirVar = ::mivolk::test::publishedComponentsDir();                                                   \
    if (dirVar.isEmpty())                                                                                              \
    GTEST_SKIP() << "published components not found at " << ::mivolk::test::publishedComponentsLocation().toStdString()
