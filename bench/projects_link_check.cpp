// A copy into a project is placed only once every link in it is known to read from its place. That check walks each
// place once per copy, so a skill of 5,000 links costs about the same whether its links lead straight to a file
// outside it or through a chain of 38 absolute links outside it, and either copy stays within 1.5 times what the
// copy cost before links were checked.
#include "platform/qt_trash.h"
#include "projects/component_placement.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace mivolk;

namespace {

QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

QString at(const QString &relative)
{
    return home().path() + QLatin1Char('/') + relative;
}

void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
}

// A skill whose 5,000 links lead to one file outside it, straight (chain 0) or through a chain of absolute links
// outside it.
QString skillWith5000Links(int chain)
{
    const QString name = QStringLiteral("links-through-%1").arg(chain);
    const QString skill = at(QStringLiteral("global/") + name);
    if (QFileInfo::exists(skill)) {
        return skill;
    }
    const QString target = at(QStringLiteral("outside/target.md"));
    write(target, "target");
    QString first = target;
    for (int i = chain - 1; i >= 0; --i) {
        const QString link = at(QStringLiteral("outside/chain-%1/c%2").arg(chain).arg(i));
        QDir().mkpath(QFileInfo(link).path());
        QFile::link(first, link);
        first = link;
    }
    write(skill + QStringLiteral("/SKILL.md"), "---\nname: links\n---\n");
    QDir().mkpath(skill + QStringLiteral("/links"));
    for (int i = 0; i < 5000; ++i) {
        QFile::link(first, skill + QStringLiteral("/links/l%1.md").arg(i, 4, 10, QLatin1Char('0')));
    }
    return skill;
}

void BM_CopySkillWith5000Links(benchmark::State &state)
{
    const QString source = skillWith5000Links(int(state.range(0)));
    const QString destination = at(QStringLiteral("project/.claude/skills/links"));
    QtTrash trash;
    for (auto _ : state) {
        auto placed = placeComponentCopy(source, destination, false, trash);
        if (!placed) {
            state.SkipWithError(placed.error().reason.toUtf8().constData());
            break;
        }
        state.PauseTiming();
        QDir(destination).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopySkillWith5000Links)->Arg(0)->Arg(38)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Everything, the Trash included, stays in a temp home.
    qputenv("HOME", home().path().toUtf8());
    qputenv("XDG_DATA_HOME", at(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", at(QStringLiteral(".config")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
