// The one-step swap that replaces a component and the start-up sweep of leftover staging must each add under 5 ms:
// the swap to a copy that replaces a skill, the sweep to a start with 5,000 skills in the provider folders.
// A copy is placed only once every link in it is known to read from its place. That check walks each place once per
// copy, so a skill of 5,000 links costs about the same whether its links lead straight to a file outside it or
// through a chain of 38 absolute links outside it, and either copy stays within 1.5 times what the copy cost before
// links were checked. A chain of refusals costs in proportion to its length.
#include "platform/qt_trash.h"
#include "projects/component_placement.h"
#include "projects/local_file_operations.h"
#include "projects/provider_target_paths.h"
#include "projects/staging_sweep.h"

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

// A skill of a few files, as most are.
void writeSkill(const QString &folder, const QByteArray &version)
{
    write(folder + QStringLiteral("/SKILL.md"), "---\nname: lint\ndescription: Lints\n---\n" + version);
    write(folder + QStringLiteral("/scripts/run.sh"), "echo " + version);
    write(folder + QStringLiteral("/references/guide.md"), QByteArray(4000, 'g'));
}

// The older order, kept for file systems without the swap: the old version to the Trash, then the rename.
class NoSwapFileOperations : public LocalFileOperations {
public:
    std::expected<Exchange, QString> exchangeItems(const QString &, const QString &) override
    {
        return Exchange::unsupported;
    }
};

// The step the swap adds: two folders exchanged in one rename.
void BM_ExchangeTwoFolders(benchmark::State &state)
{
    writeSkill(at(QStringLiteral("swap/a")), "a");
    writeSkill(at(QStringLiteral("swap/b")), "b");
    LocalFileOperations ops;
    for (auto _ : state) {
        auto swapped = ops.exchangeItems(at(QStringLiteral("swap/a")), at(QStringLiteral("swap/b")));
        benchmark::DoNotOptimize(swapped);
    }
}
BENCHMARK(BM_ExchangeTwoFolders)->Unit(benchmark::kMicrosecond);

// A whole copy that replaces a skill: staged copy, swap, old version to the Trash (arg 1), or the older order
// (arg 0).
void BM_ReplaceSkill(benchmark::State &state)
{
    const bool swap = state.range(0) == 1;
    const QString source = at(QStringLiteral("source/lint"));
    const QString destination = at(QStringLiteral("project/.claude/skills/lint"));
    writeSkill(source, "new");
    writeSkill(destination, "old");
    QtTrash trash;
    LocalFileOperations swapping;
    NoSwapFileOperations older;
    FileOperations &ops = swap ? static_cast<FileOperations &>(swapping) : older;
    for (auto _ : state) {
        auto placed = placeComponentCopy(source, destination, true, trash, {}, ops);
        if (!placed) {
            state.SkipWithError(placed.error().reason.toUtf8().constData());
            break;
        }
    }
    QDir(at(QStringLiteral(".local/share/Trash"))).removeRecursively();
}
BENCHMARK(BM_ReplaceSkill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The sweep at start-up: 5,000 skills in the global folder and a project, every provider's folders looked at, three
// leftovers among them (put back, untimed, before each round).
void BM_StartupSweepWith5000Skills(benchmark::State &state)
{
    const QString global = at(QStringLiteral(".claude/skills"));
    if (!QFileInfo::exists(global + QStringLiteral("/skill-4999"))) {
        for (int i = 0; i < 5000; ++i) {
            const QString folder = (i < 4000 ? global : at(QStringLiteral("app/.claude/skills"))) +
                                   QStringLiteral("/skill-") + QString::number(i);
            write(folder + QStringLiteral("/SKILL.md"), "---\nname: x\n---\n");
        }
    }
    ProviderConfig claude;
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude Code");
    claude.isEnabled = true;
    for (const char *category : {"skills", "agents", "commands"}) {
        claude.categoryPaths[*toolCategoryFromString(QString::fromLatin1(category).chopped(1))] = {
            at(QStringLiteral(".claude/") + QLatin1String(category))};
    }
    Project app;
    app.id = QUuid::createUuid();
    app.displayName = QStringLiteral("app");
    app.rootPath = app.canonicalPath = at(QStringLiteral("app"));
    const ProviderTargetPaths paths;
    QtTrash trash;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &leftover :
             {QStringLiteral(".claude/skills/.a.staging-0F5E6B4C-1D2E-4A3B-9C8D-7E6F5A4B3C2D"),
              QStringLiteral("app/.claude/skills/.b.staging-1F5E6B4C-1D2E-4A3B-9C8D-7E6F5A4B3C2D"),
              QStringLiteral(".claude/skills/.c.tmp-2F5E6B4C-1D2E-4A3B-9C8D-7E6F5A4B3C2D")}) {
            write(at(leftover) + QStringLiteral("/SKILL.md"), "half");
        }
        state.ResumeTiming();
        const QStringList folders = componentWriteFolders({claude}, {app}, paths);
        const StagingSweepResult swept = sweepLeftoverStaging(folders, later, trash);
        if (swept.trashed.size() != 3) {
            state.SkipWithError("the sweep did not find the three leftovers");
            break;
        }
    }
    QDir(at(QStringLiteral(".local/share/Trash"))).removeRecursively();
}
BENCHMARK(BM_StartupSweepWith5000Skills)->Unit(benchmark::kMillisecond);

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

// One operation of N skills, each leading into the one before it, the first leading where no copy reaches: every
// copy is refused, one after the other. Added last to first, so that each refusal has the next one judged again;
// the cost stays linear in the copies (compare N = 100 and 400).
void BM_CopyRunChainOfRefusals(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString global = at(QStringLiteral("chain-%1").arg(count));
    if (!QFileInfo::exists(global)) {
        write(at(QStringLiteral("chain-notes/x.md")), "x");
        for (int i = 0; i < count; ++i) {
            const QString skill = global + QStringLiteral("/s%1").arg(i);
            write(skill + QStringLiteral("/SKILL.md"), "---\nname: s\n---\n");
            QFile::link(i == 0 ? QStringLiteral("../../chain-notes/x.md")
                               : QStringLiteral("../s%1/SKILL.md").arg(i - 1),
                        skill + QStringLiteral("/ref.md"));
        }
    }
    QtTrash trash;
    for (auto _ : state) {
        ComponentCopyRun run(trash);
        std::vector<int> copies;
        for (int i = count - 1; i >= 0; --i) {
            copies.push_back(run.add(global + QStringLiteral("/s%1").arg(i),
                                     at(QStringLiteral("chain-project/skills/s%1").arg(i)), false));
        }
        for (const int position : run.order(copies)) {
            if (run.place(copies[size_t(position)])) {
                state.SkipWithError("a copy that leads nowhere was placed");
                return;
            }
        }
    }
}
BENCHMARK(BM_CopyRunChainOfRefusals)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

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
