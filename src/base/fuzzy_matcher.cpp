#include "base/fuzzy_matcher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivolk {

namespace {

constexpr qsizetype kMaxPatternLength = 64;
// Scores are sums of two fractions; this keeps a score that equals the threshold on paper inside it.
constexpr double kScoreEpsilon = 1e-9;

// Copies UTF-16 text that is all ASCII into bytes (lowered when asked), eight code units at a time where the
// processor allows. False, with the bytes unspecified, when any code unit is not ASCII.
bool copyAscii(const char16_t *from, qsizetype size, char *to, bool lower)
{
#if defined(__SSE2__)
    if (size >= 8) {
        const __m128i caseBit = _mm_set1_epi16(0x20);
        const __m128i beforeA = _mm_set1_epi16('A' - 1);
        const __m128i afterZ = _mm_set1_epi16('Z' + 1);
        __m128i any = _mm_setzero_si128();
        const auto copyEight = [&](qsizetype at) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
            any = _mm_or_si128(any, units);
            if (lower) {
                const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, beforeA), _mm_cmplt_epi16(units, afterZ));
                units = _mm_add_epi16(units, _mm_and_si128(upper, caseBit));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i *>(to + at), _mm_packus_epi16(units, units));
        };
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8) {
            copyEight(i);
        }
        if (i < size) {
            copyEight(size - 8); // the last eight again, overlapping what is done
        }
        const __m128i high = _mm_and_si128(any, _mm_set1_epi16(short(0xff80)));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xffff;
    }
#endif
    char16_t seen = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = from[i];
        seen |= c;
        if (lower && unsigned(c - u'A') < 26u) {
            c += u'a' - u'A';
        }
        to[i] = char(c);
    }
    return seen < 0x80;
}

// A string made ready for matching: its code units as bytes when it is all ASCII (the common case, no
// allocation once the buffer has grown), otherwise its code points. The bytes are followed by kPadding more, so a
// search may read sixteen at a time past any position within them.
struct Prepared {
    static constexpr size_t kPadding = 16;

    bool ascii = true;
    std::string storage;
    size_t count = 0;
    std::u32string wide;

    std::string_view bytes() const { return {storage.data(), count}; }
    qsizetype length() const { return ascii ? qsizetype(count) : qsizetype(wide.size()); }

    void assign(const QString &text, bool lower)
    {
        const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype size = text.size();
        count = size_t(size);
        if (storage.size() < count + kPadding) {
            storage.resize(count + kPadding);
        }
        ascii = copyAscii(data, size, storage.data(), lower);
        if (!ascii) {
            // Full Unicode lowering can change the length ("İ"), so it goes through Qt.
            wide = (lower ? text.toLower() : text).toStdU32String();
        }
    }

    // The code points of an ASCII string, for comparing it with a non-ASCII one.
    const std::u32string &widened()
    {
        if (ascii) {
            const std::string_view view = bytes();
            wide.assign(view.begin(), view.end());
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
// -1 to take maxErrors; score(k, j) gives the score of a match with k edits starting at j.
template <int Errors, typename Char, typename Score>
double bitapBest(std::basic_string_view<Char> text, const Alphabet &alphabet, qsizetype m, int maxErrors,
                 qsizetype from, qsizetype firstStart, qsizetype lastStart, const Score &score)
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
            best = std::min(best, score(k, j));
        }
    }
    return best;
}

// The scan with the edit count as a compile-time constant where it is small (the usual case), so its state stays in
// registers.
template <typename Char, typename Score>
double bitapBestWith(std::basic_string_view<Char> text, const Alphabet &alphabet, qsizetype m, int maxErrors,
                     qsizetype from, qsizetype firstStart, qsizetype lastStart, const Score &score)
{
    switch (maxErrors) {
    case 0:
        return bitapBest<0>(text, alphabet, m, maxErrors, from, firstStart, lastStart, score);
    case 1:
        return bitapBest<1>(text, alphabet, m, maxErrors, from, firstStart, lastStart, score);
    case 2:
        return bitapBest<2>(text, alphabet, m, maxErrors, from, firstStart, lastStart, score);
    case 3:
        return bitapBest<3>(text, alphabet, m, maxErrors, from, firstStart, lastStart, score);
    case 4:
        return bitapBest<4>(text, alphabet, m, maxErrors, from, firstStart, lastStart, score);
    default:
        return bitapBest<-1>(text, alphabet, m, maxErrors, from, firstStart, lastStart, score);
    }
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

    const auto score = [m, &options](int k, qsizetype j) { return double(k) / double(m) + proximity(j, options); };
    double best = bitapBestWith(text, alphabet, m, maxErrors, from, firstStart, scanLast, score);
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
    // For the fuzzy matcher's options, worked out once per query: the edits allowed, and the last start at which an
    // edited match could still score within the threshold (negative: none can).
    int fuzzyMaxErrors = 0;
    qsizetype fuzzyLastStart = -1;
    std::array<double, kMaxPatternLength + 1> fuzzyEditCost{}; // k / m for k edits

    void prepare(const QString &query, bool lowerCase)
    {
        // A run over many names hands in the same query every time: its shared data answers without a comparison.
        if (valid && lower == lowerCase &&
            ((source.constData() == query.constData() && source.size() == query.size()) || source == query)) {
            return;
        }
        source = query;
        lower = lowerCase;
        valid = true;
        text.assign(query, lowerCase);
        wideAlphabetReady = false;
        if (text.ascii) {
            asciiAlphabet.build(text.bytes());
        }
        planFuzzy();
    }

    void planFuzzy();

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
        return bitapScore(query.text.bytes(), text.bytes(), query.asciiAlphabet, options);
    }
    const Alphabet &alphabet = query.widePatternAlphabet();
    return bitapScore(std::u32string_view(query.text.widened()), std::u32string_view(text.widened()), alphabet,
                      options);
}

enum class Relation { equal, prefix, substring, none };

template <typename Char>
Relation relate(std::basic_string_view<Char> query, std::basic_string_view<Char> text)
{
    // The first occurrence tells all three: at the start of a text as long as the query, at the start, anywhere.
    const size_t at = text.find(query);
    if (at == std::basic_string_view<Char>::npos) {
        return Relation::none;
    }
    if (at != 0) {
        return Relation::substring;
    }
    return text.size() == query.size() ? Relation::equal : Relation::prefix;
}

// The first occurrence of a query in a text (whose buffer reads kPadding bytes past its end): sixteen places at a
// time are checked for the query's first two characters, and only those go on to a full comparison. Names are short,
// and the library's search calls out for every candidate place.
size_t findAscii(const Prepared &prepared, std::string_view query)
{
    const std::string_view text = prepared.bytes();
    if (query.empty()) {
        return 0;
    }
    if (query.size() > text.size()) {
        return std::string_view::npos;
    }
    const size_t last = text.size() - query.size();
    const auto restEquals = [&](size_t at, size_t from) {
        for (size_t k = from; k < query.size(); ++k) {
            if (text[at + k] != query[k]) {
                return false;
            }
        }
        return true;
    };
#if defined(__SSE2__)
    if (query.size() >= 2) {
        static_assert(Prepared::kPadding >= 16);
        const __m128i first = _mm_set1_epi8(query[0]);
        const __m128i second = _mm_set1_epi8(query[1]);
        for (size_t i = 0; i <= last; i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i + 1));
            auto candidates =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second))));
            while (candidates != 0) {
                const size_t at = i + size_t(__builtin_ctz(candidates));
                if (at > last) {
                    return std::string_view::npos;
                }
                if (restEquals(at, 2)) {
                    return at;
                }
                candidates &= candidates - 1;
            }
        }
        return std::string_view::npos;
    }
#endif
    for (size_t i = 0; i <= last; ++i) {
        if (text[i] == query[0] && restEquals(i, 1)) {
            return i;
        }
    }
    return std::string_view::npos;
}

Relation relate(PreparedQuery &query, Prepared &text)
{
    if (query.text.ascii && text.ascii) {
        const std::string_view q = query.text.bytes();
        const std::string_view t = text.bytes();
        const size_t at = findAscii(text, q);
        if (at == std::string_view::npos) {
            return Relation::none;
        }
        if (at != 0) {
            return Relation::substring;
        }
        return t.size() == q.size() ? Relation::equal : Relation::prefix;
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

// The mapping of a matcher score; infinity stands for no match.
double fuzzyMapping(double score)
{
    if (score == std::numeric_limits<double>::infinity()) {
        return 0.0;
    }
    const double value = 1.0 - score;
    return value >= 0.3 ? 0.75 * value : 0.0;
}

// j / distance for the fuzzy matcher's options (expected location 0), for every start its scan can look at.
double fuzzyDistanceCost(qsizetype j)
{
    static const auto costs = [] {
        std::array<double, 64> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = proximity(qsizetype(i), kFuzzyOptions);
        }
        return table;
    }();
    return size_t(j) < costs.size() ? costs[size_t(j)] : proximity(j, kFuzzyOptions);
}

void PreparedQuery::planFuzzy()
{
    // As bitapScore works them out for kFuzzyOptions (expected location 0).
    constexpr BitapOptions options = kFuzzyOptions;
    const qsizetype m = text.length();
    fuzzyMaxErrors = 0;
    fuzzyLastStart = -1;
    if (m == 0 || m > kMaxPatternLength) {
        return;
    }
    const double limit = options.threshold + kScoreEpsilon;
    fuzzyMaxErrors = int(std::min<double>(double(m - 1), std::floor(options.threshold * double(m) + 1e-9)));
    for (int k = 0; k <= fuzzyMaxErrors; ++k) {
        fuzzyEditCost[size_t(k)] = double(k) / double(m);
    }
    const qsizetype reach = qsizetype(std::floor(options.threshold * options.distance + 1e-9));
    // An edited match costs at least one edit: only starts where one edit still fits under the threshold can count.
    const double room = (limit - 1.0 / double(m)) * double(options.distance);
    if (room < -1) {
        return;
    }
    fuzzyLastStart = std::min<qsizetype>(reach, qsizetype(std::floor(room)) + 1);
}

// The fuzzy matcher's score for a query and a text that holds no occurrence of it (the ladder found none): the same
// as bitapScore with kFuzzyOptions, without its search for an exact occurrence and with its set-up done per query.
template <typename Char>
double fuzzyScoreWithoutOccurrence(std::basic_string_view<Char> pattern, std::basic_string_view<Char> text,
                                   const Alphabet &alphabet, const PreparedQuery &plan)
{
    constexpr BitapOptions options = kFuzzyOptions;
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const qsizetype m = qsizetype(pattern.size());
    const qsizetype n = qsizetype(text.size());
    if (m == 0 || m > kMaxPatternLength || n == 0) {
        return bitapScore(pattern, text, alphabet, options).value_or(kNone);
    }
    const qsizetype scanLast = std::min<qsizetype>(n - 1, plan.fuzzyLastStart);
    if (scanLast < 0) {
        return kNone;
    }
    const int maxErrors = plan.fuzzyMaxErrors;
    const qsizetype from = std::min<qsizetype>(n - 1, scanLast + m + maxErrors - 1);
    // The same sums as the plain score, their parts worked out once: k / m per query, j / distance once for all.
    const auto score = [&plan](int k, qsizetype j) { return plan.fuzzyEditCost[size_t(k)] + fuzzyDistanceCost(j); };
    const double best = bitapBestWith(text, alphabet, m, maxErrors, from, 0, scanLast, score);
    return best <= options.threshold + kScoreEpsilon ? best : kNone;
}

// The score as above, or infinity for no match (a plain number comes back in a register).
double fuzzyScoreWithoutOccurrence(PreparedQuery &query, Prepared &text)
{
    if (query.text.ascii && text.ascii) {
        return fuzzyScoreWithoutOccurrence(query.text.bytes(), text.bytes(), query.asciiAlphabet, query);
    }
    const Alphabet &alphabet = query.widePatternAlphabet();
    return fuzzyScoreWithoutOccurrence(std::u32string_view(query.text.widened()), std::u32string_view(text.widened()),
                                       alphabet, query);
}

// The key of a cached answer, in whole eight-byte words: which operation, then the lowered query and text (or terms),
// each as a word with its length and kind followed by its characters, zero-padded. The answer depends on nothing else.
class CacheKey {
public:
    void start(char operation, const Prepared &query)
    {
        m_used = 0;
        reserve(1);
        m_words[m_used++] = std::uint64_t(static_cast<unsigned char>(operation));
        append(query);
    }

    void append(const Prepared &text)
    {
        const size_t size = text.ascii ? text.count : text.wide.size() * sizeof(char32_t);
        const size_t words = (size + 7) / 8;
        reserve(1 + words);
        m_words[m_used++] = std::uint64_t(size) << 1 | (text.ascii ? 1u : 0u);
        std::uint64_t *to = m_words.data() + m_used;
        if (text.ascii) {
            // The bytes' padding lets whole words be read past their end; what lies beyond is cleared below.
            for (size_t word = 0; word < words; ++word) {
                std::memcpy(to + word, text.storage.data() + 8 * word, 8);
            }
        } else if (words > 0) {
            to[words - 1] = 0;
            std::memcpy(to, text.wide.data(), size);
        }
        if (const size_t used = size % 8; used != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                to[words - 1] &= (std::uint64_t(1) << (8 * used)) - 1;
            } else {
                std::memset(reinterpret_cast<char *>(to + words - 1) + used, 0, 8 - used);
            }
        }
        m_used += words;
    }

    const std::uint64_t *words() const { return m_words.data(); }
    size_t size() const { return m_used; }

    // A multiply-and-fold over two lanes: plenty to spread keys over the table's slots.
    std::uint64_t hash() const
    {
        constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
        std::uint64_t a = m_used;
        std::uint64_t b = kMultiplier;
        size_t i = 0;
        for (; i + 2 <= m_used; i += 2) {
            a = (a ^ m_words[i]) * kMultiplier;
            b = (b ^ m_words[i + 1]) * kMultiplier;
            a ^= a >> 29;
            b ^= b >> 31;
        }
        if (i < m_used) {
            a = (a ^ m_words[i]) * kMultiplier;
        }
        const std::uint64_t h = (a ^ (b >> 17) ^ (b << 23)) * kMultiplier;
        return h ^ (h >> 32);
    }

private:
    void reserve(size_t more)
    {
        if (m_words.size() < m_used + more) {
            m_words.resize(std::max(m_words.size() * 2, m_used + more));
        }
    }

    std::vector<std::uint64_t> m_words;
    size_t m_used = 0;
};

// Guards a few dozen instructions at a time: waiting threads spin briefly rather than sleep.
class SpinLock {
public:
    void lock()
    {
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            while (m_locked.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        }
    }
    void unlock() { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};

// Fuzzy answers by question, at most kLimit of them: an open-addressing table of hashes that starts over once full
// (a sweep of the hashes, once per 10,000 new answers), the keys laid end to end in one buffer, so that a look-up
// touches little memory and a warm table allocates nothing. One short lock covers the look-up and, on a miss, the
// answer's working out and its storing.
class FuzzyCache {
public:
    static constexpr qsizetype kLimit = 10000;

    template <typename Compute>
    double findOrCompute(const CacheKey &key, const Compute &compute)
    {
        const std::uint64_t keyHash = key.hash();
        const std::uint32_t hash = std::uint32_t(keyHash >> 32) | 1; // 0 marks an empty slot
        std::lock_guard lock(m_lock);
        size_t index = keyHash & kMask;
        while (m_hashes[index] != 0) {
            if (m_hashes[index] == hash && sameKey(m_slots[index], key)) {
                return m_slots[index].value;
            }
            index = (index + 1) & kMask;
        }
        const double value = compute();
        if (m_count >= kLimit) {
            clearLocked();
            index = keyHash & kMask;
        }
        m_hashes[index] = hash;
        m_slots[index] = {std::uint32_t(m_keys.size()), std::uint32_t(key.size()), value};
        m_keys.insert(m_keys.end(), key.words(), key.words() + key.size());
        ++m_count;
        return value;
    }

    void clear()
    {
        std::lock_guard lock(m_lock);
        clearLocked();
    }

private:
    static constexpr size_t kSlots = 16384; // a power of two well above the limit, so probes stay short
    static constexpr size_t kMask = kSlots - 1;

    struct Slot {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        double value = 0;
    };

    bool sameKey(const Slot &slot, const CacheKey &key) const
    {
        if (slot.size != key.size()) {
            return false;
        }
        const std::uint64_t *stored = m_keys.data() + slot.offset;
        for (size_t i = 0; i < key.size(); ++i) {
            if (stored[i] != key.words()[i]) {
                return false;
            }
        }
        return true;
    }

    void clearLocked()
    {
        std::fill(m_hashes.begin(), m_hashes.end(), 0);
        m_keys.clear();
        m_count = 0;
    }

    SpinLock m_lock;
    // The upper half of each key's hash (the lower half chose the slot).
    std::vector<std::uint32_t> m_hashes = std::vector<std::uint32_t>(kSlots, 0);
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
    std::vector<std::uint64_t> m_keys; // every stored key, end to end
    qsizetype m_count = 0;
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
                prepared.bytes = std::string(text.bytes());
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
        for (const char c : query.text.bytes()) {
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
                keyScore = bitapScore(query.text.bytes(), std::string_view(key.bytes), query.asciiAlphabet, m_options);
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

// The answer that needs no fuzzy search (equal, prefix, substring, or a query too short to be fuzzy), or NaN when the
// fuzzy matcher must answer. Leaves the thread's buffers holding both texts, lowered.
double directAnswer(const QString &query, const QString &text)
{
    ThreadBuffers &local = buffers();
    local.query.prepare(query, true);
    local.text.assign(text, true);
    if (const auto score = ladderScore(relate(local.query, local.text))) {
        return *score;
    }
    if (local.query.text.length() < 3) {
        return 0.0;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The thread's key under construction: its buffer grows once and is used again.
CacheKey &keyBuffer()
{
    thread_local CacheKey key;
    return key;
}

} // namespace

double FuzzyMatcher::match(const QString &query, const QString &text)
{
    if (const double direct = directAnswer(query, text); !std::isnan(direct)) {
        return direct;
    }
    ThreadBuffers &local = buffers();
    CacheKey &key = keyBuffer();
    key.start('m', local.query.text);
    key.append(local.text);
    return cache().findOrCompute(
        key, [&local] { return fuzzyMapping(fuzzyScoreWithoutOccurrence(local.query, local.text)); });
}

double FuzzyMatcher::matchUncached(const QString &query, const QString &text)
{
    if (const double direct = directAnswer(query, text); !std::isnan(direct)) {
        return direct;
    }
    ThreadBuffers &local = buffers();
    return fuzzyMapping(fuzzyScoreWithoutOccurrence(local.query, local.text));
}

double FuzzyMatcher::matchBest(const QString &query, const QStringList &terms)
{
    ThreadBuffers &local = buffers();
    local.query.prepare(query, true);
    CacheKey &key = keyBuffer();
    key.start('b', local.query.text);
    bool substringSeen = false;
    for (const QString &term : terms) {
        local.text.assign(term, true);
        const Relation relation = relate(local.query, local.text);
        if (relation == Relation::equal || relation == Relation::prefix) {
            return *ladderScore(relation);
        }
        substringSeen = substringSeen || relation == Relation::substring;
        key.append(local.text);
    }
    if (substringSeen) {
        return *ladderScore(Relation::substring);
    }
    if (local.query.text.length() < 3) {
        return 0.0;
    }

    return cache().findOrCompute(key, [&] {
        // No term holds the query, so each term's score is the matcher's edited match; the best (lowest) counts.
        double best = std::numeric_limits<double>::infinity();
        for (const QString &term : terms) {
            local.text.assign(term, true);
            best = std::min(best, fuzzyScoreWithoutOccurrence(local.query, local.text));
        }
        return fuzzyMapping(best);
    });
}

void FuzzyMatcher::clearCache()
{
    cache().clear();
}

} // namespace mivolk
