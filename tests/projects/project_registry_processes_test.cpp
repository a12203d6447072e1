#include "base/scheduler.h"
#include "projects/project_registry_store.h"

#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace mivolk::test {
namespace {

// Two processes registering projects at once, each change a load-modify-save of projects.json: the file lock makes
// them take turns, so no entry of one is overwritten by the other's save.
TEST(ProjectRegistryProcesses, TwoProcessesAddingFortyProjectsEachLeaveEighty)
{
    TempHome home;
    const QString file = home.path(QStringLiteral(".config/Mivolk/projects.json"));
    std::unique_ptr<QProcess> writers[2];
    for (int w = 0; w < 2; ++w) {
        QStringList arguments = {QStringLiteral("add-projects"), file};
        for (int i = 0; i < 40; ++i) {
            const QString folder = home.path(QStringLiteral("w%1/project-%2").arg(w).arg(i));
            ASSERT_TRUE(QDir().mkpath(folder));
            arguments.append(folder);
        }
        writers[w] = std::make_unique<QProcess>();
        writers[w]->start(QStringLiteral(MIVOLK_WRITE_CHILD), arguments);
    }
    for (auto &writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->readAllStandardOutput().trimmed(), QByteArray("done"));
    }
    const SystemClock clock;
    const auto projects = ProjectRegistryStore(file, clock).loadProjects();
    ASSERT_TRUE(projects.has_value());
    EXPECT_EQ(projects->size(), 80);
}

} // namespace
} // namespace mivolk::test
