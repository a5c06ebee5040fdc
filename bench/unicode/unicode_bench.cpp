// Benchmark: Hashtable (LongKey and UnicodeStringKey) against
// std::unordered_map, and Unicode::toUpperCase over all code units against
// the C library's towupper in the C.UTF-8 locale.
//
// Each pair is timed in several rounds, the rounds of all pairs interleaved
// and the order within a pair alternating, so that a change in the
// machine's load weighs on both sides alike. Printed per pair: the median
// time of each side, the median of the rounds' ratios (above 1 means slower
// than the peer) and the lowest and highest ratio of a round.

#include "unicode/hashtable.h"
#include "unicode/unicode.h"
#include "unicode/unistring.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>
#include <wctype.h>

namespace {

// Uses the steady clock, so a change of the system time during a run cannot distort a result.
// Whatever f builds and destroys inside its own body is part of the time.
template <typename F>
double seconds(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, because sorting must not disturb the caller's round order. With 11 values it
// returns values[5]; with an even count, the mean of the two middle ones. The vector must not be
// empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One row: our side and the peer's, with the times of every round.
struct Pair {
    const char* what;
    const char* peer;
    std::function<void()> ours;
    std::function<void()> theirs;
    // The three grow together: index r in each belongs to round r.
    std::vector<double> oursTimes, theirsTimes, ratios;
};

// The printed ratio is the median of the per-round ratios, so it need not equal the quotient of
// the two median times beside it.
void report(const Pair& p)
{
    const auto spread = std::minmax_element(p.ratios.begin(), p.ratios.end());
    printf("%-34s %7.3f s   %-29s %7.3f s   ratio %.2f (%.2f-%.2f over %zu rounds)\n", p.what,
           median(p.oursTimes), p.peer, median(p.theirsTimes), median(p.ratios), *spread.first,
           *spread.second, p.ratios.size());
}

// Each body stores its sum here; the volatile write keeps the compiler from discarding the loops
// that computed it.
volatile unsigned long sink;

} // namespace

int main()
{
    const long n = 200000;
    // Lookup passes per timed body: 20 passes over 200,000 keys make 4 million gets against
    // 200,000 puts, so lookups dominate.
    const int rounds = 20;
    const int measuredRounds = 11;

    // Both vectors hold the same 50,000 ASCII keys, filled before any timing so that making the
    // strings is not measured. The bodies below capture them by reference, so they must outlive
    // the pairs.
    std::vector<UnicodeString> names;
    std::vector<std::u16string> names16;
    for (long i = 0; i < n / 4; ++i) {
        std::string s = "resource.key." + std::to_string(i * 31);
        names.emplace_back(s.c_str());
        names16.emplace_back(s.begin(), s.end());
    }

    std::vector<Pair> pairs;
    pairs.push_back({"Hashtable<LongKey> put+get", "std::unordered_map<long>",
                     [&] {
                         Hashtable table(true, nullptr);
                         // The stored value is i + 1, so even the first key maps to a non-null
                         // pointer.
                         for (long i = 0; i < n; ++i)
                             table.put(new LongKey(i * 7919), reinterpret_cast<void*>(i + 1));
                         unsigned long sum = 0;
                         for (int r = 0; r < rounds; ++r) {
                             // A temporary key is built for each lookup, and its cost counts
                             // towards this side.
                             for (long i = 0; i < n; ++i)
                                 sum += reinterpret_cast<unsigned long>(table.get(LongKey(i * 7919)));
                         }
                         sink = sum;
                     },
                     [&] {
                         std::unordered_map<long, void*> map;
                         for (long i = 0; i < n; ++i)
                             map[i * 7919] = reinterpret_cast<void*>(i + 1);
                         unsigned long sum = 0;
                         for (int r = 0; r < rounds; ++r) {
                             // Dereferencing find() without a check relies on the loop above
                             // having inserted exactly these keys.
                             for (long i = 0; i < n; ++i)
                                 sum += reinterpret_cast<unsigned long>(map.find(i * 7919)->second);
                         }
                         sink = sum;
                     },
                     {}, {}, {}});
    pairs.push_back({"Hashtable<UnicodeStringKey>", "std::unordered_map<u16string>",
                     [&] {
                         Hashtable table(true, nullptr);
                         for (size_t i = 0; i < names.size(); ++i)
                             table.put(new UnicodeStringKey(names[i]), reinterpret_cast<void*>(i + 1));
                         unsigned long sum = 0;
                         for (int r = 0; r < rounds; ++r) {
                             // Each lookup wraps the string in a new key, while the peer searches
                             // with its stored u16string directly.
                             for (const UnicodeString& s : names)
                                 sum += reinterpret_cast<unsigned long>(table.get(UnicodeStringKey(s)));
                         }
                         sink = sum;
                     },
                     [&] {
                         std::unordered_map<std::u16string, void*> map;
                         for (size_t i = 0; i < names16.size(); ++i)
                             map[names16[i]] = reinterpret_cast<void*>(i + 1);
                         unsigned long sum = 0;
                         for (int r = 0; r < rounds; ++r) {
                             for (const std::u16string& s : names16)
                                 sum += reinterpret_cast<unsigned long>(map.find(s)->second);
                         }
                         sink = sum;
                     },
                     {}, {}, {}});
    // towupper follows the process's LC_CTYPE, so the locale must be set before the rounds start.
    // Without it the pair is left out rather than timed under other case rules.
    const bool utf8 = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    if (utf8) {
        pairs.push_back({"Unicode::toUpperCase x 65536 x 100", "towupper (C.UTF-8)",
                         [&] {
                             unsigned long sum = 0;
                             for (int r = 0; r < 100; ++r) {
                                 // The counter is wider than 16 bits: an unsigned short would wrap
                                 // from 65535 to 0 and the loop would never end.
                                 for (unsigned c = 0; c < 0x10000; ++c)
                                     sum += Unicode::toUpperCase(static_cast<unsigned short>(c));
                             }
                             sink = sum;
                         },
                         [&] {
                             unsigned long sum = 0;
                             for (int r = 0; r < 100; ++r) {
                                 for (unsigned c = 0; c < 0x10000; ++c)
                                     sum += static_cast<unsigned long>(towupper(static_cast<wint_t>(c)));
                             }
                             sink = sum;
                         },
                         {}, {}, {}});
    }

    // Of the 11 rounds, the six even ones (0 to 10) run our side first and the five odd ones the
    // peer.
    for (int round = 0; round < measuredRounds; ++round) {
        // Taken by reference, so that the times land in the stored pair that report reads later.
        for (Pair& p : pairs) {
            double ours, theirs;
            if (round % 2 == 0) {
                ours = seconds(p.ours);
                theirs = seconds(p.theirs);
            } else {
                theirs = seconds(p.theirs);
                ours = seconds(p.ours);
            }
            p.oursTimes.push_back(ours);
            p.theirsTimes.push_back(theirs);
            p.ratios.push_back(ours / theirs);
        }
    }
    for (const Pair& p : pairs)
        report(p);
    if (!utf8)
        printf("C.UTF-8 locale not available: case mapping comparison skipped\n");
    // The result is 0 whatever the ratios are; the figures are only printed, not judged.
    return 0;
}
