#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivolk {

struct BitapOptions {
    int location = 0;       // where in the text a match is expected to start
    int distance = 100;     // how many characters away from location cost a whole score point
    double threshold = 0.4; // a best score above it is no match
    bool caseSensitive = false;
};

// Approximate search of a pattern anywhere in a text: Bitap with edits (substitution, insertion, deletion).
// A match's score is the edits it needs per pattern character plus how far its start lies from location, in
// units of distance: 0 is the pattern unchanged at location, and only scores up to the threshold match.
// Patterns longer than 64 characters never match. Safe to use from any thread.
class BitapMatcher {
public:
    struct ListMatch {
        qsizetype index = 0;
        double score = 0;

        bool operator==(const ListMatch &) const = default;
    };

    // One searchable text of a record, with its weight among the record's keys.
    struct WeightedKey {
        QString text;
        double weight = 1.0;
    };

    // Records made ready once for many searches (lowered as the matcher's case option asks), so a search over
    // a large list does no text conversion. Any thread may read it; build it again when the records change.
    class PreparedRecords {
    public:
        PreparedRecords() = default;
        PreparedRecords(const QList<QList<WeightedKey>> &records, bool caseSensitive);
        qsizetype size() const { return qsizetype(m_records.size()); }
        bool caseSensitive() const { return m_caseSensitive; }

    private:
        friend class BitapMatcher;
        struct Key {
            bool ascii = true;
            std::string bytes;
            std::u32string wide;
            std::uint64_t characters = 0; // one bit per character class (code point mod 64) the text holds
            double share = 0;             // the key's weight over the record's total weight
        };
        std::vector<std::vector<Key>> m_records;
        bool m_caseSensitive = false;
    };

    explicit BitapMatcher(BitapOptions options = {}) : m_options(options) {}

    // The best score, or nothing when no placement of the pattern scores within the threshold.
    std::optional<double> search(const QString &pattern, const QString &text) const;
    // Every text that matches, best (lowest score) first; equal scores keep the list's order.
    QList<ListMatch> search(const QString &pattern, const QStringList &texts) const;
    // Every record any of whose keys matches, best first, equal scores in the list's order. A record's score
    // (0 perfect ... 1) is the product of its matching keys' scores, each raised to the key's share of the
    // record's total weight; a key matched perfectly counts as a tiny score rather than zero, so heavier keys
    // still decide between perfect matches.
    QList<ListMatch> search(const QString &pattern, const QList<QList<WeightedKey>> &records) const;
    // The same over records made ready beforehand (with this matcher's case option).
    QList<ListMatch> search(const QString &pattern, const PreparedRecords &records) const;

private:
    BitapOptions m_options;
};

// How well a query matches a name, in 0...1: 1.0 equal, 0.95 prefix, 0.8 substring (all ignoring case), else for
// queries of three or more characters a fuzzy score of at most 0.75, else 0. Fuzzy answers are cached (at most
// 10,000). Safe to call from many threads at once.
struct FuzzyMatcher {
    static double match(const QString &query, const QString &text);
    // The first term that equals or starts with the query decides; then any substring; then the best fuzzy term.
    static double matchBest(const QString &query, const QStringList &terms);

    // The same answer as match() without the shared cache: for a caller that scores thousands of different texts once
    // per query, where the cache would only churn and its lock would serialise the threads.
    static double matchUncached(const QString &query, const QString &text);

    // For tests and benchmarks that need a cold start.
    static void clearCache();
};

} // namespace mivolk
