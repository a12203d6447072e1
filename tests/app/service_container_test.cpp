/*
 * Builds the real ServiceContainer inside a temporary home and checks the services it hands out.
 * Each test makes its own container from options() and then checks one of three things: a resolver
 * follows a settings change, repeated accessors return the same object, or a provider added
 * through the store shows up in the next tool scan.
 */
#include "app/service_container.h"
#include "config/provider_config_store.h"
#include "config/tool_model.h"
#include "projects/project_registry_store.h"
#include "projects/provider_target_paths.h"
#include "search/launch_tool_scan_service.h"
#include "search/tools_manager.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace mivolk;

class ServiceContainerTest : public test::TempHomeTest {
protected:
    ServiceContainer::Options options()
    {
        ServiceContainer::Options options;
        // The system secret store is not used, so secrets stay off the machine's keyring.
        options.useSystemSecretStore = false;
        // Settings go under the temporary config home's Mivolk folder, and exports go to its
        // Documents folder. The projects-file path checked later depends on this.
        options.settingsLocations = SettingsManager::Locations{m_home.configHome() + QStringLiteral("/Mivolk/"),
                                                               m_home.path(QStringLiteral("Documents"))};
        options.homeDirectory = m_home.home();
        return options;
    }
};

TEST_F(ServiceContainerTest, PathRulesFollowTheAntigravityRootNameSetting)
{
    ServiceContainer container(options());
    const QString project = m_home.path(QStringLiteral("work/app"));
    // The lambda asks for the resolver again on each call, so the second check sees whatever the
    // resolver returns after the setting has changed.
    const auto rulesFolder = [&] {
        return (*container.providerTargetPaths().resolver(QStringLiteral("antigravity")))
            ->categoryFolder(ToolCategory::rule, project);
    };
    // With no root-name setting, the antigravity rules folder lies under the project's .gemini
    // folder.
    EXPECT_TRUE(rulesFolder().startsWith(project + QStringLiteral("/.gemini/"))) << rulesFolder().toStdString();

    // Changing only the setting is enough to move the folder to .agent, with no new container.
    container.settingsManager().updateAntigravityRootName(QStringLiteral(".agent"));
    EXPECT_TRUE(rulesFolder().startsWith(project + QStringLiteral("/.agent/"))) << rulesFolder().toStdString();
}

TEST_F(ServiceContainerTest, OneRegistryStoreServesTheWholeApplication)
{
    ServiceContainer container(options());
    // Taking the address of two calls shows that the accessor returns the same object, not a new
    // store each time.
    EXPECT_EQ(&container.projectRegistryStore(), &container.projectRegistryStore());
    // The projects file sits in the Mivolk settings folder given in options().
    EXPECT_EQ(container.projectRegistryStore().projectsFileURL(),
              m_home.configHome() + QStringLiteral("/Mivolk/projects.json"));
    EXPECT_EQ(&container.trash(), &container.trash());
}

TEST_F(ServiceContainerTest, OneProviderStoreServesTheTabTheToolScanAndTheInstallFlow)
{
    ServiceContainer container(options());
    ProviderConfigStore &store = container.providerConfigStore();
    EXPECT_EQ(&store, &container.providerConfigStore());

    // A provider added through the store is what the next scan reads.
    const QString folder = m_home.path(QStringLiteral("mine/skills"));
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/hello/SKILL.md"), "---\nname: hello\n---\nHi.\n"));
    ProviderConfig mine{QStringLiteral("mine"), QStringLiteral("Mine"), true, {{ToolCategory::skill, {folder}}}};
    // The skill file is written before the provider is added, so the scan finds it on its first
    // pass.
    ASSERT_TRUE(store.addProvider(mine).has_value());
    ASSERT_TRUE(container.launchToolScan().startBackgroundScan());
    // The scan runs in the background. Waiting here makes sure globalTools() is read only after
    // the scan has filled it.
    container.launchToolScan().waitForScan();
    bool found = false;
    for (const ToolItem &tool : container.toolsManager().globalTools()) {
        // The tool has to match on both name and provider id, so a hello skill from another
        // provider would not count.
        found = found || (tool.name == QStringLiteral("hello") && tool.providerId == QStringLiteral("mine"));
    }
    EXPECT_TRUE(found);
}
