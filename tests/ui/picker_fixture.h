/*
 * Shared setup for the picker view tests. Printers let gtest show a QString and a QStringList
 * readably in failures. PickerTargets gives five install targets: a global intake and projects,
 * two of which are children of another. pickerSummary gives a default header summary. PickerTest
 * owns a temporary home, an in-memory secret store, a manual scheduler and a settings manager
 * built over them, which derived fixtures pass on to the views they build.
 */
#pragma once

#include "config/settings_manager.h"
#include "focus_keys.h"
#include "install/install_picker_models.h"
#include "platform/memory_secret_store.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <ostream>

// gtest looks up PrintTo in the namespace of the printed type, so these overloads sit inside Qt's
// namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// Joins with " | " so a list prints on one line, in the same shape as the row strings the tests
// compare.
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace mivolk::test {

// The targets of a typical install: the global intake, a project with one worktree and one that cannot take the
// component.
struct PickerTargets {
    // Project ids are made once per instance, so every call to all() links its children to the
    // same parents.
    QUuid appId = QUuid::createUuid();
    QUuid docsId = QUuid::createUuid();
    QUuid worktreeId = QUuid::createUuid();
    QUuid legacyId = QUuid::createUuid();

    // A skill-category option whose one path fills both path fields; its own id is new on every
    // call.
    static InstallTargetOption option(const QString &name, const QString &path, InstallTargetKind kind,
                                      bool enabled = true, std::optional<QString> reason = std::nullopt)
    {
        return {QUuid::createUuid(), name, path, path, enabled, std::move(reason), ToolCategory::skill, kind};
    }

    // Five options in this order: global intake, app, its worktree app-feature, the disabled
    // app-legacy (also a child of app) and docs. Four of them can take the install.
    QList<InstallTargetOption> all() const
    {
        return {
            option("Global Intake", "/home/u/.claude/skills/pdf", InstallTargetKind::globalIntake()),
            option("app", "/home/u/code/app/.claude/skills/pdf", InstallTargetKind::project(appId, std::nullopt)),
            option("app-feature", "/home/u/code/app-feature/.claude/skills/pdf",
                   InstallTargetKind::project(worktreeId, appId)),
            option("app-legacy", "/home/u/code/app-legacy/.claude/skills/pdf",
                   InstallTargetKind::project(legacyId, appId), false, QStringLiteral("Category not supported")),
            option("docs", "/home/u/code/docs/.claude/skills/pdf", InstallTargetKind::project(docsId, std::nullopt))};
    }
};

inline InstallPickerSummary pickerSummary(const QString &providerId = QStringLiteral("claude"),
                                          std::optional<QString> category = QStringLiteral("Skill"))
{
    return {QStringLiteral("Claude Code"),  providerId, std::move(category),  QStringLiteral("SKILL.md"),
            ClassificationConfidence::high, {},         QStringLiteral("pdf")};
}

// A settings manager over a temp home and an in-memory secret store.
class PickerTest : public ::testing::Test {
protected:
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on with
    // the next line.
    static void type(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }

    TempHome m_home;
    MemorySecretStore m_secrets;
    ManualScheduler m_clock;
    // Declared after the home, secret store and clock, so those are constructed before the
    // settings manager uses them; settings live under the temp home's config folder.
    SettingsManager m_settings{{m_home.configHome() + QStringLiteral("/Mivolk/"), {}}, m_secrets, m_clock};
};

} // namespace mivolk::test
