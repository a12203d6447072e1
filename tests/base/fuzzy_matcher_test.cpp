#include "base/fuzzy_matcher.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace mivolk;

namespace {

// The fuzzy mapping of a matcher score.
double fuzzy(double score)
{
    return 0.75 * (1.0 - score);
}

class FuzzyMatcherTest : public ::testing::Test {
protected:
    void SetUp() override { FuzzyMatcher::clearCache(); }
};

} // namespace

TEST_F(FuzzyMatcherTest, MatchClimbsTheLadder)
{
    struct Row {
        const char *query;
        const char *text;
        double score;
    };
    const Row rows[] = {
        {"", "", 1.0},
        {"", "settings", 0.95},
        {"settings", "Settings", 1.0},
        {"Set", "settings", 0.95},
        {"tin", "settings", 0.8},
        {"et", "settings", 0.8}, // substring before the length rule
        {"sx", "settings", 0.0},
        {"x", "settings", 0.0},
        {"stg", "settings", 0.0},                      // no placement within the threshold
        {"stings", "settings", fuzzy(1.0 / 6 + 0.02)}, // "ttings" at 2, one substitution
        {"mcp-bulder", "mcp-builder", fuzzy(0.1)},     // one character missing, at the start
        {"FRNTEND", "frontend-design", fuzzy(1.0 / 7)},
        {"abcde", "axcye", fuzzy(0.4)},         // two edits in five: exactly the threshold
        {"abcde", "-axcye", 0.0},               // the same one place later: over it
        {"ÉCOLE", "école", 1.0},                // lowering is Unicode-aware
        {"ecole", "école normale", fuzzy(0.2)}, // é is another character
        {"straße", "STRASSE", fuzzy(2.0 / 6)},  // ß is one character: one substitution, one extra s
    };
    for (const Row &row : rows) {
        EXPECT_NEAR(FuzzyMatcher::match(QString::fromUtf8(row.query), QString::fromUtf8(row.text)), row.score, 1e-9)
            << row.query << " / " << row.text;
    }
}

TEST_F(FuzzyMatcherTest, AMatchFarFromTheStartIsNoMatch)
{
    // One edit in ten costs 0.1; each character of distance from the start 0.01; together at most 0.4.
    const QString query = QStringLiteral("abcdefghij");
    const QString typo = QStringLiteral("abcdefghiX");
    EXPECT_NEAR(FuzzyMatcher::match(query, QString(30, QLatin1Char('-')) + typo), fuzzy(0.4), 1e-9);
    EXPECT_EQ(FuzzyMatcher::match(query, QString(31, QLatin1Char('-')) + typo), 0.0);
    // Exact but far away is still a substring, which the ladder answers before any distance counts.
    EXPECT_EQ(FuzzyMatcher::match(query, QString(80, QLatin1Char('-')) + query), 0.8);
}

TEST_F(FuzzyMatcherTest, MatchBestLetsTheFirstEqualOrPrefixTermDecide)
{
    struct Row {
        const char *query;
        QStringList terms;
        double score;
    };
    const Row rows[] = {
        {"set", {"settings", "set"}, 0.95},
        {"ing", {"settings", "ing"}, 1.0}, // a substring only marks; the later exact term answers
        {"ing", {"settings", "other"}, 0.8},
        {"", {"abc"}, 0.95},
        {"", {"", "abc"}, 1.0},
        {"ab", {}, 0.0},
        {"abc", {}, 0.0},
        {"xy", {"settings"}, 0.0},
        {"stings", {"zzzzzz", "settings", "sttings"}, fuzzy(1.0 / 6)}, // the best term's score
        {"SETTINGS", {"Quit", "Settings"}, 1.0},
    };
    for (const Row &row : rows) {
        EXPECT_NEAR(FuzzyMatcher::matchBest(QString::fromUtf8(row.query), row.terms), row.score, 1e-9) << row.query;
    }
}

TEST_F(FuzzyMatcherTest, CachedAnswersEqualFreshOnes)
{
    const QStringList names = {"frontend-design", "mcp-builder-42", "team-reviewer-7", "Quit Mivolk"};
    const QStringList queries = {"fntend", "revewer", "mcpbld", "quti", "zzz"};
    std::vector<double> cold;
    for (const QString &query : queries) {
        for (const QString &name : names) {
            cold.push_back(FuzzyMatcher::match(query, name));
        }
        cold.push_back(FuzzyMatcher::matchBest(query, names));
    }
    std::vector<double> warm;
    for (const QString &query : queries) {
        for (const QString &name : names) {
            warm.push_back(FuzzyMatcher::match(query, name));
        }
        warm.push_back(FuzzyMatcher::matchBest(query, names));
    }
    EXPECT_EQ(cold, warm);
    // Past the bound the cache starts over; answers stay the same.
    for (int i = 0; i < 10050; ++i) {
        FuzzyMatcher::match(QStringLiteral("fntend"), QStringLiteral("name-%1").arg(i));
    }
    EXPECT_EQ(FuzzyMatcher::match(queries[0], names[0]), cold[0]);
    // match and matchBest never share an entry, though the question reads alike.
    EXPECT_EQ(FuzzyMatcher::match(QStringLiteral("fntend"), QStringLiteral("frontend-design")),
              FuzzyMatcher::matchBest(QStringLiteral("fntend"), {QStringLiteral("frontend-design")}));
}

TEST_F(FuzzyMatcherTest, ManyThreadsAtOnceAgreeWithOne)
{
    QStringList names;
    for (int i = 0; i < 400; ++i) {
        names << QStringLiteral("skill-%1-reviewer").arg(i) << QStringLiteral("Agent Ümlaut %1").arg(i);
    }
    const QStringList queries = {"revwer", "agnt", "ümlat", "s", "skill-1"};
    auto run = [&] {
        std::vector<double> scores;
        for (const QString &query : queries) {
            for (const QString &name : names) {
                scores.push_back(FuzzyMatcher::match(query, name));
            }
        }
        return scores;
    };
    const std::vector<double> expected = run();
    FuzzyMatcher::clearCache();
    std::vector<std::vector<double>> results(4);
    std::vector<std::thread> threads;
    for (auto &result : results) {
        threads.emplace_back([&result, &run] { result = run(); });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (const auto &result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(BitapMatcher, ScoresEditsAndDistanceFromTheExpectedLocation)
{
    const BitapMatcher matcher;
    struct Row {
        const char *pattern;
        const char *text;
        std::optional<double> score;
    };
    const Row rows[] = {
        {"settings", "settings", 0.0},      {"SETTINGS", "settings", 0.0},
        {"tings", "settings", 0.03},        {"sttings", "settings", 1.0 / 7},
        {"qqqq", "settings", std::nullopt}, {"", "abc", 0.0},
        {"abc", "", std::nullopt},          {"über", "xÜBER", 0.01},
    };
    for (const Row &row : rows) {
        const auto score = matcher.search(QString::fromUtf8(row.pattern), QString::fromUtf8(row.text));
        ASSERT_EQ(score.has_value(), row.score.has_value()) << row.pattern;
        if (score) {
            EXPECT_NEAR(*score, *row.score, 1e-9) << row.pattern;
        }
    }
    EXPECT_FALSE(matcher.search(QString(65, QLatin1Char('a')), QString(65, QLatin1Char('a')) + "b").has_value());
    EXPECT_EQ(matcher.search(QString(64, QLatin1Char('a')), QString(64, QLatin1Char('a')) + "b"), 0.0);

    const BitapMatcher caseSensitive({.caseSensitive = true});
    EXPECT_EQ(caseSensitive.search(QStringLiteral("Abc"), QStringLiteral("Abc")), 0.0);
    EXPECT_NEAR(*caseSensitive.search(QStringLiteral("ABC"), QStringLiteral("aBC")), 1.0 / 3, 1e-9);

    const BitapMatcher centred({.location = 10, .distance = 10, .threshold = 0.5});
    EXPECT_NEAR(*centred.search(QStringLiteral("abc"), QStringLiteral("abc-------abc")), 0.0, 1e-9);
    EXPECT_NEAR(*centred.search(QStringLiteral("abc"), QStringLiteral("-------abc")), 0.3, 1e-9);
}

TEST(BitapMatcher, ListsMatchesBestFirstInListOrderOnTies)
{
    const BitapMatcher matcher;
    const QStringList texts = {"zzzz", "xsettings", "settings", "settigns", "Settings"};
    const QList<BitapMatcher::ListMatch> matches = matcher.search(QStringLiteral("settings"), texts);
    ASSERT_EQ(matches.size(), 4);
    EXPECT_EQ(matches[0], (BitapMatcher::ListMatch{2, 0.0}));
    EXPECT_EQ(matches[1], (BitapMatcher::ListMatch{4, 0.0}));
    EXPECT_NEAR(matches[2].score, 0.01, 1e-9);
    EXPECT_EQ(matches[2].index, 1);
    EXPECT_EQ(matches[3].index, 3);
    EXPECT_TRUE(matcher.search(QStringLiteral("abc"), QStringList{}).isEmpty());
}

TEST(BitapMatcher, WeightedRecordsCombineTheirMatchingKeysByWeight)
{
    const BitapMatcher matcher(BitapOptions{.location = 0, .distance = 100, .threshold = 0.35});
    using Key = BitapMatcher::WeightedKey;
    const QList<QList<Key>> records = {
        {{"Zzz", 0.4}, {"nothing here", 0.6}},                    // no key matches
        {{"Firefox", 0.4}, {"firefox", 0.35}, {"web", 0.25}},     // perfect in both heavy keys
        {{"Browser", 0.4}, {"browser", 0.35}, {"firefox", 0.25}}, // perfect in the light key only
        {{"Firefix", 0.4}, {"", 0.35}, {"", 0.25}},               // one edit in the heavy key
        {{"Firefox", 0.4}, {"firefox", 0.35}, {"web", 0.25}},     // equal to record 1
    };
    const QList<BitapMatcher::ListMatch> matches = matcher.search(QStringLiteral("firefox"), records);
    ASSERT_EQ(matches.size(), 4);
    EXPECT_EQ(matches[0].index, 1);
    EXPECT_EQ(matches[1].index, 4); // ties keep the list's order
    EXPECT_DOUBLE_EQ(matches[0].score, matches[1].score);
    EXPECT_LT(matches[0].score, 1e-6);
    // A perfect light key beats nothing but still trails a heavy one.
    EXPECT_EQ(matches[2].index, 2);
    EXPECT_NEAR(matches[2].score, std::pow(std::numeric_limits<double>::epsilon(), 0.25), 1e-9);
    EXPECT_EQ(matches[3].index, 3);
    EXPECT_NEAR(matches[3].score, std::pow(1.0 / 7.0, 0.4), 1e-9);
    for (const auto &match : matches) {
        EXPECT_GE(match.score, 0.0);
        EXPECT_LE(match.score, 1.0);
    }
}

TEST(BitapMatcher, PreparedRecordsMatchExactlyWhatThePlainSearchMatches)
{
    // Keys that the character pre-check passes over must be ones the matcher itself would reject.
    const BitapMatcher matcher(BitapOptions{.location = 0, .distance = 100, .threshold = 0.35});
    const QStringList patterns = {"editor", "edtior", "xyzzyq", "te", "naïve", "Ünïcödé", "a", "terminal"};
    const QStringList texts = {"Editor",  "text editor", "edit",       "naive",     "NAÏVE notes", "unicode",
                               "ÜNÏCÖDÉ", "xyzzy",       "zzzzzzzzzz", "terminals", "ter min al",  ""};
    QList<QList<BitapMatcher::WeightedKey>> records;
    for (const QString &text : texts) {
        records.append({{text, 1.0}});
    }
    const BitapMatcher::PreparedRecords prepared(records, false);
    for (const QString &pattern : patterns) {
        QSet<qsizetype> expected;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (!texts[i].isEmpty() && matcher.search(pattern, texts[i])) {
                expected.insert(i);
            }
        }
        QSet<qsizetype> found;
        for (const auto &match : matcher.search(pattern, prepared)) {
            found.insert(match.index);
            EXPECT_NEAR(match.score,
                        std::max(*matcher.search(pattern, texts[match.index]), std::numeric_limits<double>::epsilon()),
                        1e-12);
        }
        EXPECT_EQ(found, expected) << qPrintable(pattern);
    }
}

namespace {

// The matcher's definition, looked at start by start without any shortcut: for every start within reach of the
// location, the fewest edits (Bitap over the remaining text) plus the distance; the lowest wins if within the
// threshold.
std::optional<double> plainBitap(const std::string &pattern, const std::string &text, const BitapOptions &options)
{
    const auto m = qsizetype(pattern.size());
    const auto n = qsizetype(text.size());
    const double limit = options.threshold + 1e-9;
    const int maxErrors = int(std::min<double>(double(m - 1), std::floor(options.threshold * double(m) + 1e-9)));
    const auto reach = qsizetype(std::floor(options.threshold * options.distance + 1e-9));
    const qsizetype lastStart = std::min<qsizetype>(n - 1, options.location + reach);
    std::optional<double> best;
    for (qsizetype start = std::max<qsizetype>(0, options.location - reach); start <= lastStart; ++start) {
        // Edits to match the pattern against some prefix of text[start..]: a plain edit-distance table.
        std::vector<int> row(std::size_t(m + 1));
        for (qsizetype i = 0; i <= m; ++i) {
            row[std::size_t(i)] = int(i);
        }
        int fewest = row[std::size_t(m)];
        for (qsizetype j = start; j < n; ++j) {
            std::vector<int> next(std::size_t(m + 1));
            next[0] = 0 + int(j - start + 1);
            for (qsizetype i = 1; i <= m; ++i) {
                const int substitute =
                    row[std::size_t(i - 1)] + (pattern[std::size_t(i - 1)] == text[std::size_t(j)] ? 0 : 1);
                next[std::size_t(i)] = std::min({substitute, row[std::size_t(i)] + 1, next[std::size_t(i - 1)] + 1});
            }
            row = std::move(next);
            fewest = std::min(fewest, row[std::size_t(m)]);
        }
        if (fewest > maxErrors) {
            continue;
        }
        const double score =
            double(fewest) / double(m) +
            double(start - options.location < 0 ? options.location - start : start - options.location) /
                double(options.distance);
        if (!best || score < *best) {
            best = score;
        }
    }
    return best && *best <= limit ? best : std::nullopt;
}

} // namespace

// Random texts over a few letters hold many near matches at many places: the search's answers equal the plain
// definition's, whatever shortcuts it takes.
TEST(BitapMatcher, AnswersEqualThePlainDefinitionOnRandomTexts)
{
    std::mt19937 random(11);
    const auto randomText = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i) {
            text += char('a' + random() % 4);
        }
        return text;
    };
    const BitapOptions optionsList[] = {{.location = 0, .distance = 100, .threshold = 0.35},
                                        {.location = 0, .distance = 100, .threshold = 0.4},
                                        {.location = 0, .distance = 10, .threshold = 0.5},
                                        {.location = 3, .distance = 20, .threshold = 0.45}};
    int compared = 0;
    int matched = 0;
    for (const BitapOptions &options : optionsList) {
        const BitapMatcher matcher(options);
        for (int round = 0; round < 400; ++round) {
            const std::string pattern = randomText(1 + int(random() % 8));
            const std::string text = randomText(int(random() % 60));
            const auto expected = plainBitap(pattern, text, options);
            const auto actual = matcher.search(QString::fromStdString(pattern), QString::fromStdString(text));
            ASSERT_EQ(actual.has_value(), expected.has_value()) << pattern << " in " << text;
            if (actual) {
                EXPECT_NEAR(*actual, *expected, 1e-12) << pattern << " in " << text;
                ++matched;
            }
            ++compared;
        }
    }
    EXPECT_GT(matched, compared / 4);
}

namespace {

// The fuzzy matcher's answer as defined, through the plain matcher and Qt's lowering: the ladder on the lowered
// texts, the length rule, then the mapped score of the matcher with the fuzzy options.
double definedMatch(const QString &query, const QString &text)
{
    const QString q = query.toLower();
    const QString t = text.toLower();
    if (t == q) {
        return 1.0;
    }
    if (t.startsWith(q)) {
        return 0.95;
    }
    if (t.contains(q)) {
        return 0.8;
    }
    if (q.toStdU32String().size() < 3) { // counted in characters, not UTF-16 units
        return 0.0;
    }
    const auto score = BitapMatcher({.location = 0, .distance = 100, .threshold = 0.4}).search(query, text);
    return score && 1.0 - *score >= 0.3 ? 0.75 * (1.0 - *score) : 0.0;
}

double definedMatchBest(const QString &query, const QStringList &terms)
{
    const QString q = query.toLower();
    bool substring = false;
    for (const QString &term : terms) {
        const QString t = term.toLower();
        if (t == q) {
            return 1.0;
        }
        if (t.startsWith(q)) {
            return 0.95;
        }
        substring = substring || t.contains(q);
    }
    if (substring) {
        return 0.8;
    }
    if (q.toStdU32String().size() < 3) {
        return 0.0;
    }
    const auto matches = BitapMatcher({.location = 0, .distance = 100, .threshold = 0.4}).search(query, terms);
    if (matches.isEmpty()) {
        return 0.0;
    }
    const double value = 1.0 - matches.first().score;
    return value >= 0.3 ? 0.75 * value : 0.0;
}

} // namespace

// The answers of the shortcuts (the one-pass lowering, the search for the query's first two characters, the fuzzy
// score without the exact-occurrence search, the cache) equal the defined ones to the last bit, cold and cached, over
// names of every length around the sixteen-character steps, in either case, with non-ASCII letters and repeats.
TEST_F(FuzzyMatcherTest, AnswersEqualTheDefinitionOnRandomNames)
{
    std::mt19937 random(23);
    const QString letters = QStringLiteral("abcdeABCDE-é ");
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += letters[int(random() % unsigned(letters.size()))];
        }
        return text;
    };
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        names << randomText(int(random() % 40));
    }
    names << QStringLiteral("İstanbul") << QStringLiteral("STRASSE") << QString(70, QLatin1Char('a'))
          << QStringLiteral("ab😀cd");
    QStringList queries;
    for (int i = 0; i < 40; ++i) {
        queries << randomText(1 + int(random() % 9));
    }
    // Two characters in three UTF-16 units: too short to be fuzzy.
    queries << QStringLiteral("abc") << QStringLiteral("ABCDE") << QString(65, QLatin1Char('a'))
            << QStringLiteral("😀c");
    int fuzzyAnswers = 0;
    for (int pass = 0; pass < 2; ++pass) { // cold, then from the cache
        for (const QString &query : queries) {
            for (const QString &name : names) {
                const double expected = definedMatch(query, name);
                ASSERT_EQ(FuzzyMatcher::match(query, name), expected) << qPrintable(query) << " / " << qPrintable(name);
                ASSERT_EQ(FuzzyMatcher::matchUncached(query, name), expected) << qPrintable(query);
                fuzzyAnswers += pass == 0 && expected > 0 && expected < 0.8 ? 1 : 0;
            }
            for (qsizetype first = 0; first + 3 <= names.size(); first += 37) {
                const QStringList terms = names.mid(first, 1 + first % 4);
                ASSERT_EQ(FuzzyMatcher::matchBest(query, terms), definedMatchBest(query, terms)) << qPrintable(query);
            }
        }
    }
    EXPECT_GT(fuzzyAnswers, 100);
}
