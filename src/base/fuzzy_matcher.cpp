#include "base/fuzzy_matcher.h"

#include <QtCore/QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivolk {

namespace {

constexpr qsizetype kMaxPatternLength = 64;
// Scores are sums of two fractions; this keeps a score that equals the threshold on paper inside it.
constexpr double kScoreEpsilon = 1e-9;

// A string made ready for matching: its code units as bytes when it is all ASCII (the common case, no
// allocation once the buffer has grown), otherwise its code points.
struct Prepared {
    bool ascii = true;
    std::string bytes;
    std::u32string wide;

    qsizetype length() const { return ascii ? qsizetype(bytes.size()) : qsizetype(wide.size()); }

    void assign(const QString &text, bool lower)
    {
        const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype size = text.size();
        ascii = std::all_of(data, data + size, [](char16_t c) { return c < 0x80; });
        if (ascii) {
            bytes.resize(size_t(size));
            for (qsizetype i = 0; i < size; ++i) {
                char16_t c = data[i];
                if (lower && c >= 'A' && c <= 'Z') {
                    c += 'a' - 'A';
                }
                bytes[size_t(i)] = char(c);
            }
        } else {
            // Full Unicode lowering can change the length ("İ"), so it goes through Qt.
            wide = (lower ? text.toLower() : text).toStdU32String();
        }
    }

    // The code points of an ASCII string, for comparing it with a non-ASCII one.
    const std::u32string &widened()
    {
        if (ascii) {
            wide.assign(bytes.begin(), bytes.end());
        }
        return wide;
    }
};

// A pattern's character masks for Bitap, scanning the text from its end: bit i stands for the pattern's
// character m - 1 - i.
struct Alphabet {
    std::array<std::uint64_t, 128> ascii{};
    std::vector<std::pair<char32_t, std::uint64_t>> wide;

    template <typename Char>
    void build(std::basic_string_view<Char> pattern)
    {
        ascii.fill(0);
        wide.clear();
        const size_t m = pattern.size();
        if (m > size_t(kMaxPatternLength)) {
            return; // one bit per pattern character: longer patterns never fuzzy-match
        }
        for (size_t i = 0; i < m; ++i) {
            const std::uint64_t bit = std::uint64_t(1) << (m - 1 - i);
            const char32_t c = char32_t(pattern[i]);
            if (c < 128) {
                ascii[c] |= bit;
            }
            auto it = std::find_if(wide.begin(), wide.end(), [c](const auto &entry) { return entry.first == c; });
            if (it == wide.end()) {
                wide.emplace_back(c, bit);
            } else {
                it->second |= bit;
            }
        }
    }

    std::uint64_t mask(char c) const { return ascii[static_cast<unsigned char>(c) & 0x7f]; }
    std::uint64_t mask(char32_t c) const
    {
        if (c < 128) {
            return ascii[c];
        }
        for (const auto &[character, bits] : wide) {
            if (character == c) {
                return bits;
            }
        }
        return 0;
    }
};

double proximity(qsizetype start, const BitapOptions &options)
{
    const qsizetype away = start > options.location ? start - options.location : options.location - start;
    if (options.distance <= 0) {
        return away == 0 ? 0.0 : 1.0;
    }
    return double(away) / double(options.distance);
}

// One step of the scan over the next text character (going backwards): state[k] holds the pattern suffixes that
// match here with at most k edits. A state never holds less than the one with fewer edits.
template <int Errors>
inline void bitapStep(std::uint64_t *state, int maxErrors, std::uint64_t charMask)
{
    const int errors = Errors >= 0 ? Errors : maxErrors;
    std::uint64_t previousOld = state[0];
    state[0] = ((state[0] << 1) | 1) & charMask;
    for (int k = 1; k <= errors; ++k) {
        const std::uint64_t old = state[size_t(k)];
        // exact step | substitution or pattern character left out | extra text character
        state[size_t(k)] =
            (((old << 1) | 1) & charMask) | (((previousOld | state[size_t(k - 1)]) << 1) | 1) | previousOld;
        previousOld = old;
    }
}

// The scan proper. Errors is the edit count when known at compile time (the state words then stay in registers), or
// -1 to take maxErrors.
template <int Errors, typename Char>
double bitapBest(std::basic_string_view<Char> text, const Alphabet &alphabet, qsizetype m, int maxErrors,
                 qsizetype from, qsizetype firstStart, qsizetype lastStart, const BitapOptions &options)
{
    const int errors = Errors >= 0 ? Errors : maxErrors;
    std::array<std::uint64_t, Errors >= 0 ? Errors + 1 : kMaxPatternLength> state;
    for (int k = 0; k <= errors; ++k) {
        state[size_t(k)] = (std::uint64_t(1) << k) - 1; // the first k pattern characters may be left out
    }
    const std::uint64_t matched = std::uint64_t(1) << (m - 1);
    double best = std::numeric_limits<double>::infinity();
    qsizetype j = from;
    // Starts beyond lastStart cannot score within the threshold: their characters only feed the states.
    for (; j > lastStart; --j) {
        bitapStep<Errors>(state.data(), maxErrors, alphabet.mask(text[size_t(j)]));
    }
    for (; j >= firstStart; --j) {
        bitapStep<Errors>(state.data(), maxErrors, alphabet.mask(text[size_t(j)]));
        if (state[size_t(errors)] & matched) {
            int k = 0;
            while (!(state[size_t(k)] & matched)) {
                ++k; // fewer edits at the same start always score better
            }
            best = std::min(best, double(k) / double(m) + proximity(j, options));
        }
    }
    return best;
}

// Lowest score of the pattern anywhere in the text, or nothing above the threshold. Scans the text once from its
// end, keeping one state word per allowed edit count; only starts that could still score within the threshold
// are looked at, so long texts cost no more than their first few dozen characters.
template <typename Char>
std::optional<double> bitapScore(std::basic_string_view<Char> pattern, std::basic_string_view<Char> text,
                                 const Alphabet &alphabet, const BitapOptions &options)
{
    const qsizetype m = qsizetype(pattern.size());
    const qsizetype n = qsizetype(text.size());
    const double limit = options.threshold + kScoreEpsilon;
    if (m == 0) {
        const double score = proximity(std::clamp<qsizetype>(options.location, 0, n), options);
        return score <= limit ? std::optional(score) : std::nullopt;
    }
    if (m > kMaxPatternLength || options.threshold < 0) {
        return std::nullopt;
    }
    if (pattern == text) {
        return proximity(0, options) <= limit ? std::optional(proximity(0, options)) : std::nullopt;
    }

    const int maxErrors = int(std::min<double>(double(m - 1), std::floor(options.threshold * double(m) + 1e-9)));
    const qsizetype reach =
        options.distance <= 0 ? 0 : qsizetype(std::floor(options.threshold * options.distance + 1e-9));
    const qsizetype firstStart = std::max<qsizetype>(0, options.location - reach);
    const qsizetype lastStart = std::min<qsizetype>(n - 1, options.location + reach);
    if (n == 0 || firstStart > lastStart) {
        return std::nullopt;
    }
    // With the expected location at the start, exact and edited matches are looked for apart. The first exact
    // occurrence is the best exact match; when it lies so close that any edit would cost more than its distance, it
    // is the answer. An edited match costs at least one edit, so only starts where one edit still fits under the
    // threshold (plus one, against rounding) can win: the scan covers just those.
    double exact = std::numeric_limits<double>::infinity();
    qsizetype scanLast = lastStart;
    if (options.location == 0 && options.distance > 0) {
        // Only an occurrence starting by lastStart counts, and it ends within lastStart + m characters.
        const auto at = text.substr(0, size_t(lastStart + m)).find(pattern);
        if (at != std::basic_string_view<Char>::npos) {
            exact = proximity(qsizetype(at), options);
            if (qsizetype(at) * m < options.distance) {
                return exact <= limit ? std::optional(exact) : std::nullopt;
            }
        }
        const double room = (limit - 1.0 / double(m)) * double(options.distance);
        if (room < -1) {
            return exact <= limit ? std::optional(exact) : std::nullopt;
        }
        scanLast = std::min<qsizetype>(lastStart, qsizetype(std::floor(room)) + 1);
        if (scanLast < firstStart) {
            return exact <= limit ? std::optional(exact) : std::nullopt;
        }
    }
    // A match that starts at scanLast spans at most m + maxErrors characters.
    const qsizetype from = std::min<qsizetype>(n - 1, scanLast + m + maxErrors - 1);

    double best = 0;
    switch (maxErrors) {
    case 0:
        best = bitapBest<0>(text, alphabet, m, maxErrors, from, firstStart, scanLast, options);
        break;
    case 1:
        best = bitapBest<1>(text, alphabet, m, maxErrors, from, firstStart, scanLast, options);
        break;
    case 2:
        best = bitapBest<2>(text, alphabet, m, maxErrors, from, firstStart, scanLast, options);
        break;
    case 3:
        best = bitapBest<3>(text, alphabet, m, maxErrors, from, firstStart, scanLast, options);
        break;
    case 4:
        best = bitapBest<4>(text, alphabet, m, maxErrors, from, firstStart, scanLast, options);
        break;
    default:
        best = bitapBest<-1>(text, alphabet, m, maxErrors, from, firstStart, scanLast, options);
        break;
    }
    best = std::min(best, exact);
    return best <= limit ? std::optional(best) : std::nullopt;
}

// The last query a thread matched, prepared once for a run over many names.
struct PreparedQuery {
    QString source;
    bool valid = false;
    bool lower = true;
    Prepared text;
    Alphabet asciiAlphabet; // over the bytes, when the query is ASCII
    Alphabet wideAlphabet;  // over the code points; built on first need
    bool wideAlphabetReady = false;

    void prepare(const QString &query, bool lowerCase)
    {
        if (valid && lower == lowerCase && source == query) {
            return;
        }
        source = query;
        lower = lowerCase;
        valid = true;
        text.assign(query, lowerCase);
        wideAlphabetReady = false;
        if (text.ascii) {
            asciiAlphabet.build(std::string_view(text.bytes));
        }
    }

    const Alphabet &widePatternAlphabet()
    {
        if (!wideAlphabetReady) {
            wideAlphabet.build(std::u32string_view(text.widened()));
            wideAlphabetReady = true;
        }
        return wideAlphabet;
    }
};

struct ThreadBuffers {
    PreparedQuery query;
    Prepared text;
};

ThreadBuffers &buffers()
{
    thread_local ThreadBuffers local;
    return local;
}

std::optional<double> searchPrepared(PreparedQuery &query, Prepared &text, const BitapOptions &options)
{
    if (query.text.ascii && text.ascii) {
        return bitapScore(std::string_view(query.text.bytes), std::string_view(text.bytes), query.asciiAlphabet,
                          options);
    }
    const Alphabet &alphabet = query.widePatternAlphabet();
    return bitapScore(std::u32string_view(query.text.widened()), std::u32string_view(text.widened()), alphabet,
                      options);
}

enum class Relation { equal, prefix, substring, none };

template <typename Char>
Relation relate(std::basic_string_view<Char> query, std::basic_string_view<Char> text)
{
    if (text.size() == query.size() && text == query) {
        return Relation::equal;
    }
    if (text.starts_with(query)) {
        return Relation::prefix;
    }
    return text.find(query) != std::basic_string_view<Char>::npos ? Relation::substring : Relation::none;
}

Relation relate(PreparedQuery &query, Prepared &text)
{
    if (query.text.ascii && text.ascii) {
        return relate(std::string_view(query.text.bytes), std::string_view(text.bytes));
    }
    return relate(std::u32string_view(query.text.widened()), std::u32string_view(text.widened()));
}

// The fixed rungs above any fuzzy score.
std::optional<double> ladderScore(Relation relation)
{
    switch (relation) {
    case Relation::equal:
        return 1.0;
    case Relation::prefix:
        return 0.95;
    case Relation::substring:
        return 0.8;
    case Relation::none:
        break;
    }
    return std::nullopt;
}

// The one fuzzy string matcher behind every search: expected location 0, distance 100, threshold 0.4, ignoring case.
constexpr BitapOptions kFuzzyOptions{.location = 0, .distance = 100, .threshold = 0.4, .caseSensitive = false};

const BitapMatcher &fuzzyMatcher()
{
    static const BitapMatcher matcher(kFuzzyOptions);
    return matcher;
}

double fuzzyMapping(std::optional<double> score)
{
    if (!score) {
        return 0.0;
    }
    const double value = 1.0 - *score;
    return value >= 0.3 ? 0.75 * value : 0.0;
}

// Fuzzy answers by the caller's own strings: the answer depends only on them, and copies of QStrings share data.
struct CacheKey {
    bool list = false;
    QString query;
    QString text;
    QStringList terms;

    bool operator==(const CacheKey &other) const
    {
        return list == other.list && same(query, other.query) && same(text, other.text) &&
               (terms.constData() == other.terms.constData() || terms == other.terms);
    }

    // Callers hand in the same QStrings search after search; their shared data compares at once.
    static bool same(const QString &a, const QString &b)
    {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    }
};

size_t qHash(const CacheKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.list, key.query, key.text, key.terms);
}

class FuzzyCache {
public:
    static constexpr qsizetype kLimit = 10000;

    FuzzyCache() { m_values.reserve(kLimit); }

    std::optional<double> find(const CacheKey &key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.constFind(key);
        return it == m_values.cend() ? std::nullopt : std::optional(*it);
    }

    void insert(CacheKey key, double value)
    {
        std::lock_guard lock(m_mutex);
        // Starting over keeps the bound at a cost spread over the next 10,000 answers; dropping single entries
        // would walk the table on every insert once it is full.
        if (m_values.size() >= kLimit && !m_values.contains(key)) {
            m_values.clear();
            m_values.reserve(kLimit);
        }
        m_values.insert(std::move(key), value);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
        m_values.reserve(kLimit);
    }

private:
    std::mutex m_mutex;
    QHash<CacheKey, double> m_values;
};

FuzzyCache &cache()
{
    static FuzzyCache instance;
    return instance;
}

} // namespace

std::optional<double> BitapMatcher::search(const QString &pattern, const QString &text) const
{
    ThreadBuffers &local = buffers();
    local.query.prepare(pattern, !m_options.caseSensitive);
    local.text.assign(text, !m_options.caseSensitive);
    return searchPrepared(local.query, local.text, m_options);
}

QList<BitapMatcher::ListMatch> BitapMatcher::search(const QString &pattern, const QStringList &texts) const
{
    ThreadBuffers &local = buffers();
    local.query.prepare(pattern, !m_options.caseSensitive);
    QList<ListMatch> matches;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        local.text.assign(texts[i], !m_options.caseSensitive);
        if (const auto score = searchPrepared(local.query, local.text, m_options)) {
            matches.append({i, *score});
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const ListMatch &a, const ListMatch &b) { return a.score < b.score; });
    return matches;
}

BitapMatcher::PreparedRecords::PreparedRecords(const QList<QList<WeightedKey>> &records, bool caseSensitive)
    : m_caseSensitive(caseSensitive)
{
    m_records.reserve(size_t(records.size()));
    Prepared text;
    for (const QList<WeightedKey> &record : records) {
        double totalWeight = 0;
        for (const WeightedKey &key : record) {
            totalWeight += std::max(0.0, key.weight);
        }
        std::vector<Key> keys;
        for (const WeightedKey &key : record) {
            if (key.weight <= 0 || key.text.isEmpty()) {
                continue;
            }
            text.assign(key.text, !caseSensitive);
            Key prepared;
            prepared.ascii = text.ascii;
            prepared.share = key.weight / totalWeight;
            if (text.ascii) {
                prepared.bytes = text.bytes;
                for (const char c : prepared.bytes) {
                    prepared.characters |= std::uint64_t(1) << (static_cast<unsigned char>(c) & 63);
                }
            } else {
                prepared.wide = text.wide;
                for (const char32_t c : prepared.wide) {
                    prepared.characters |= std::uint64_t(1) << (c & 63);
                }
            }
            keys.push_back(std::move(prepared));
        }
        m_records.push_back(std::move(keys));
    }
}

QList<BitapMatcher::ListMatch> BitapMatcher::search(const QString &pattern,
                                                    const QList<QList<WeightedKey>> &records) const
{
    return search(pattern, PreparedRecords(records, m_options.caseSensitive));
}

QList<BitapMatcher::ListMatch> BitapMatcher::search(const QString &pattern, const PreparedRecords &records) const
{
    ThreadBuffers &local = buffers();
    local.query.prepare(pattern, !records.caseSensitive());
    PreparedQuery &query = local.query;

    // Every pattern character absent from a text costs an edit: a key missing more of them than the threshold
    // allows cannot match, and is passed over without running the matcher.
    const qsizetype m = query.text.length();
    const int maxErrors =
        m == 0 ? 0 : int(std::min<double>(double(m - 1), std::floor(m_options.threshold * double(m) + 1e-9)));
    std::vector<std::uint64_t> patternBits;
    if (query.text.ascii) {
        for (const char c : query.text.bytes) {
            patternBits.push_back(std::uint64_t(1) << (static_cast<unsigned char>(c) & 63));
        }
    } else {
        for (const char32_t c : query.text.widened()) {
            patternBits.push_back(std::uint64_t(1) << (c & 63));
        }
    }
    const auto cannotMatch = [&](std::uint64_t characters) {
        int missing = 0;
        for (const std::uint64_t bit : patternBits) {
            if ((characters & bit) == 0 && ++missing > maxErrors) {
                return true;
            }
        }
        return false;
    };

    QList<ListMatch> matches;
    for (size_t i = 0; i < records.m_records.size(); ++i) {
        bool matched = false;
        double score = 1.0;
        for (const PreparedRecords::Key &key : records.m_records[i]) {
            if (m > 0 && cannotMatch(key.characters)) {
                continue;
            }
            std::optional<double> keyScore;
            if (query.text.ascii && key.ascii) {
                keyScore = bitapScore(std::string_view(query.text.bytes), std::string_view(key.bytes),
                                      query.asciiAlphabet, m_options);
            } else {
                const std::u32string wide = key.ascii ? std::u32string(key.bytes.begin(), key.bytes.end()) : key.wide;
                keyScore = bitapScore(std::u32string_view(query.text.widened()), std::u32string_view(wide),
                                      query.widePatternAlphabet(), m_options);
            }
            if (keyScore) {
                matched = true;
                score *= std::pow(std::max(*keyScore, std::numeric_limits<double>::epsilon()), key.share);
            }
        }
        if (matched) {
            matches.append({qsizetype(i), std::clamp(score, 0.0, 1.0)});
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const ListMatch &a, const ListMatch &b) { return a.score < b.score; });
    return matches;
}

namespace {

// The answer that needs no fuzzy search (equal, prefix, substring, or a query too short to be fuzzy), if there is one.
std::optional<double> directAnswer(const QString &query, const QString &text)
{
    ThreadBuffers &local = buffers();
    local.query.prepare(query, true);
    local.text.assign(text, true);
    if (const auto score = ladderScore(relate(local.query, local.text))) {
        return score;
    }
    if (local.query.text.length() < 3) {
        return 0.0;
    }
    return std::nullopt;
}

} // namespace

double FuzzyMatcher::match(const QString &query, const QString &text)
{
    if (const auto direct = directAnswer(query, text)) {
        return *direct;
    }
    CacheKey key{false, query, text, {}};
    if (const auto cached = cache().find(key)) {
        return *cached;
    }
    // The thread's buffers still hold both texts as directAnswer prepared them.
    ThreadBuffers &local = buffers();
    const double value = fuzzyMapping(searchPrepared(local.query, local.text, kFuzzyOptions));
    cache().insert(std::move(key), value);
    return value;
}

double FuzzyMatcher::matchUncached(const QString &query, const QString &text)
{
    if (const auto direct = directAnswer(query, text)) {
        return *direct;
    }
    ThreadBuffers &local = buffers();
    return fuzzyMapping(searchPrepared(local.query, local.text, kFuzzyOptions));
}

double FuzzyMatcher::matchBest(const QString &query, const QStringList &terms)
{
    ThreadBuffers &local = buffers();
    local.query.prepare(query, true);
    bool substringSeen = false;
    for (const QString &term : terms) {
        local.text.assign(term, true);
        const Relation relation = relate(local.query, local.text);
        if (relation == Relation::equal || relation == Relation::prefix) {
            return *ladderScore(relation);
        }
        substringSeen = substringSeen || relation == Relation::substring;
    }
    if (substringSeen) {
        return *ladderScore(Relation::substring);
    }
    if (local.query.text.length() < 3) {
        return 0.0;
    }

    CacheKey key{true, query, {}, terms};
    if (const auto cached = cache().find(key)) {
        return *cached;
    }
    // The matcher ignores case itself, so it takes the terms as they are; only its best entry counts.
    const QList<BitapMatcher::ListMatch> matches = fuzzyMatcher().search(query, terms);
    const double value = fuzzyMapping(matches.isEmpty() ? std::nullopt : std::optional(matches.first().score));
    cache().insert(std::move(key), value);
    return value;
}

void FuzzyMatcher::clearCache()
{
    cache().clear();
}

} // namespace mivolk
