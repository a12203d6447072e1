/*
 * Checks that SearchProviderFactory::defaultProviders returns five providers in search order:
 * global library, tools, system commands, install command, models. It also checks that each call
 * builds new instances, including a separate model cache. services.modelEndpoints is read once per
 * call, so every search uses the endpoints as they stand at that moment.
 */
#include "providers/global_library_result_provider.h"
#include "providers/model_result_provider.h"
#include "providers/search_provider_factory.h"
#include "providers/system_command_provider.h"
#include "search/result_event_publisher.h"
#include "search/tools_manager.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

TEST(SearchProviderFactoryTest, FiveNewProvidersInSearchOrder)
{
    ToolsManager tools;
    int endpointReads = 0;
    SearchProviderServices services;
    // Counts reads so the test can tell how often the factory asked for the endpoint list.
    services.modelEndpoints = [&] {
        ++endpointReads;
        return QList<MivolkSettings::ModelProviderConfig>{};
    };
    const auto make = [&] {
        return SearchProviderFactory::defaultProviders({}, {}, tools, std::make_shared<ResultEventPublisher>(),
                                                       services);
    };
    const QList<std::shared_ptr<ResultProvider>> first = make();
    const QList<std::shared_ptr<ResultProvider>> second = make();
    // Both lists must have the same size, types and order.
    for (const auto *list : {&first, &second}) {
        ASSERT_EQ(list->size(), 5);
        EXPECT_TRUE(std::dynamic_pointer_cast<GlobalLibraryResultProvider>(list->at(0)));
        EXPECT_TRUE(std::dynamic_pointer_cast<ToolsResultProvider>(list->at(1)));
        EXPECT_TRUE(std::dynamic_pointer_cast<SystemCommandProvider>(list->at(2)));
        EXPECT_TRUE(std::dynamic_pointer_cast<InstallCommandResultProvider>(list->at(3)));
        EXPECT_TRUE(std::dynamic_pointer_cast<ModelResultProvider>(list->at(4)));
    }
    // No instance is shared between the two calls.
    for (qsizetype i = 0; i < 5; ++i) {
        EXPECT_NE(first[i].get(), second[i].get()) << i;
    }
    const auto firstModels = std::dynamic_pointer_cast<ModelResultProvider>(first[4]);
    const auto secondModels = std::dynamic_pointer_cast<ModelResultProvider>(second[4]);
    // Each models provider owns its own cache, and a new one holds nothing.
    EXPECT_NE(&firstModels->cache(), &secondModels->cache());
    EXPECT_FALSE(firstModels->cache().getModels(QStringLiteral("any")).has_value());
    EXPECT_EQ(endpointReads, 2); // the endpoints as of each search
}

} // namespace
} // namespace mivolk
