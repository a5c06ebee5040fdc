// Benchmark: Hashtable (LongKey and UnicodeStringKey) against
// std::unordered_map, and Unicode::toUpperCase over all code units against
// the C library's towupper in the C.UTF-8 locale. Prints each time and the
// ratio to its peer (above 1 means slower than the peer).

#include "unicode/hashtable.h"
#include "unicode/unicode.h"
#include "unicode/unistring.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>
#include <wctype.h>

namespace {

template <typename F>
double seconds(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, double ours, const char* peer, double theirs)
{
    printf("%-34s %8.3f s   %-28s %8.3f s   ratio %.2f\n", what, ours, peer, theirs, ours / theirs);
}

volatile unsigned long sink;

} // namespace

int main()
{
    const long n = 200000;
    const int rounds = 20;

    double ours = seconds([&] {
        Hashtable table(true, nullptr);
        for (long i = 0; i < n; ++i)
            table.put(new LongKey(i * 7919), reinterpret_cast<void*>(i + 1));
        unsigned long sum = 0;
        for (int r = 0; r < rounds; ++r) {
            for (long i = 0; i < n; ++i)
                sum += reinterpret_cast<unsigned long>(table.get(LongKey(i * 7919)));
        }
        sink = sum;
    });
    double theirs = seconds([&] {
        std::unordered_map<long, void*> map;
        for (long i = 0; i < n; ++i)
            map[i * 7919] = reinterpret_cast<void*>(i + 1);
        unsigned long sum = 0;
        for (int r = 0; r < rounds; ++r) {
            for (long i = 0; i < n; ++i)
                sum += reinterpret_cast<unsigned long>(map.find(i * 7919)->second);
        }
        sink = sum;
    });
    report("Hashtable<LongKey> put+get", ours, "std::unordered_map<long>", theirs);

    std::vector<UnicodeString> names;
    std::vector<std::u16string> names16;
    for (long i = 0; i < n / 4; ++i) {
        std::string s = "resource.key." + std::to_string(i * 31);
        names.emplace_back(s.c_str());
        names16.emplace_back(s.begin(), s.end());
    }
    ours = seconds([&] {
        Hashtable table(true, nullptr);
        for (size_t i = 0; i < names.size(); ++i)
            table.put(new UnicodeStringKey(names[i]), reinterpret_cast<void*>(i + 1));
        unsigned long sum = 0;
        for (int r = 0; r < rounds; ++r) {
            for (const UnicodeString& s : names)
                sum += reinterpret_cast<unsigned long>(table.get(UnicodeStringKey(s)));
        }
        sink = sum;
    });
    theirs = seconds([&] {
        std::unordered_map<std::u16string, void*> map;
        for (size_t i = 0; i < names16.size(); ++i)
            map[names16[i]] = reinterpret_cast<void*>(i + 1);
        unsigned long sum = 0;
        for (int r = 0; r < rounds; ++r) {
            for (const std::u16string& s : names16)
                sum += reinterpret_cast<unsigned long>(map.find(s)->second);
        }
        sink = sum;
    });
    report("Hashtable<UnicodeStringKey>", ours, "std::unordered_map<u16string>", theirs);

    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        printf("C.UTF-8 locale not available: case mapping comparison skipped\n");
        return 0;
    }
    ours = seconds([&] {
        unsigned long sum = 0;
        for (int r = 0; r < 100; ++r) {
            for (unsigned c = 0; c < 0x10000; ++c)
                sum += Unicode::toUpperCase(static_cast<unsigned short>(c));
        }
        sink = sum;
    });
    theirs = seconds([&] {
        unsigned long sum = 0;
        for (int r = 0; r < 100; ++r) {
            for (unsigned c = 0; c < 0x10000; ++c)
                sum += static_cast<unsigned long>(towupper(static_cast<wint_t>(c)));
        }
        sink = sum;
    });
    report("Unicode::toUpperCase x 65536 x 100", ours, "towupper (C.UTF-8)", theirs);
    return 0;
}
