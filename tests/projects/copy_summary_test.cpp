#include "projects/copy_summary.h"

#include <gtest/gtest.h>

using namespace mivolk;

TEST(CopySummaryTest, TheFirstMatchingRuleWordsTheOutcome)
{
    struct Case {
        int succeeded, failed, total;
        const char *text;
    };
    const Case cases[] = {
        {2, 1, 4, "2 succeeded, 1 failed of 4"}, // one already in place counts in the total only
        {0, 3, 3, "3 of 3 failed"},
        {0, 1, 2, "1 of 2 failed"},
        {3, 0, 3, "3 of 3 copied successfully"},
        {1, 0, 1, "1 of 1 copied successfully"}, // no singular form
        {0, 0, 2, "0 of 2 copied successfully"}, // everything was already in place
        {0, 0, 0, "0 of 0 copied successfully"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(summaryText(c.succeeded, c.failed, c.total).toStdString(), c.text)
            << c.succeeded << "/" << c.failed << "/" << c.total;
    }
}
