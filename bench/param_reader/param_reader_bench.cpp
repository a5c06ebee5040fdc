// Benchmark: ADM_pi_init on generated parameter files of 10,000 and 100,000
// lines. Reading must stay linear, so the cost per line of the larger file
// is printed against the smaller one's (goal: a ratio of at most 1.3). A
// plain getline loop over the same files is measured as the peer, to show
// how much of the cost is the reader's own.
//
//   bench_param_reader [directory for the generated files, default /tmp]
#include "conf/param_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

// A file shaped like a large install cache: values of the three kinds of
// separator, booleans and comments; the first half of the lines at the top
// level (so that its arrays grow large), the second half in a new section
// every 50 lines (so that the array of sections grows too).
std::string generate(const std::string &path, int lines)
{
    FILE *out = fopen(path.c_str(), "w");
    if (!out) {
        perror(path.c_str());
        exit(1);
    }
    for (int i = 0; i < lines; i++) {
        switch (i >= lines / 2 && i % 50 == 0 ? 5 : i % 5) {
        case 0: fprintf(out, "Key%d= /usr/local/server/value/%d\n", i, i); break;
        case 1: fprintf(out, "Name%d   some value with blanks %d\n", i, i); break;
        case 2: fprintf(out, "Flag%d? %s\n", i, i % 2 ? "true" : "false"); break;
        case 3: fprintf(out, "# comment line %d\n", i); break;
        case 4: fprintf(out, "List%d: a, b, c, %d\n", i, i); break;
        default: fprintf(out, "[Section%d]\n", i); break;
        }
    }
    if (fclose(out) != 0) {
        perror(path.c_str());
        exit(1);
    }
    return path;
}

using Clock = std::chrono::steady_clock;

// Best time in nanoseconds of repeats runs of body.
template <typename Body> double best_ns(int repeats, Body body)
{
    double best = 1e300;
    for (int r = 0; r < repeats; r++) {
        auto start = Clock::now();
        body();
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (ns < best)
            best = ns;
    }
    return best;
}

double reader_ns_per_line(const std::string &path, int lines, int repeats)
{
    return best_ns(repeats, [&] {
               ADM_piTree *tree = ADM_pi_init(path.c_str(), 0);
               if (tree->value_count == 0 || tree->section_count == 0)
                   abort();
               ADM_pi_done(tree);
           }) /
           lines;
}

double getline_ns_per_line(const std::string &path, int lines, int repeats)
{
    return best_ns(repeats, [&] {
               FILE *in = fopen(path.c_str(), "r");
               char *line = nullptr;
               size_t size = 0;
               long count = 0;
               while (getline(&line, &size, in) != -1)
                   count++;
               free(line);
               fclose(in);
               if (count == 0)
                   abort();
           }) /
           lines;
}

} // namespace

int main(int argc, char **argv)
{
    // Each measurement is the best of several reads. With glibc's default
    // trimming, the larger tree's memory goes back to the system after each
    // release and every repeat pays the page faults again, while the smaller
    // one stays resident; keep the heap for both so that the repeats compare
    // the reader's own work. (A single read in a fresh process faults in
    // its memory once per page for either size.)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    std::string dir = argc > 1 ? argv[1] : "/tmp";
    std::string small = generate(dir + "/bench_param_10k.inf", 10000);
    std::string large = generate(dir + "/bench_param_100k.inf", 100000);

    // The two sizes are measured in alternating rounds, so that a change in
    // the machine's load or clock during the run affects both alike; each
    // figure is the best of its rounds.
    double reader_small = 1e300, reader_large = 1e300, peer_small = 1e300, peer_large = 1e300;
    for (int round = 0; round < 20; round++) {
        reader_small = std::min(reader_small, reader_ns_per_line(small, 10000, 5));
        reader_large = std::min(reader_large, reader_ns_per_line(large, 100000, 2));
        peer_small = std::min(peer_small, getline_ns_per_line(small, 10000, 3));
        peer_large = std::min(peer_large, getline_ns_per_line(large, 100000, 1));
    }

    printf("ADM_pi_init, 10,000 lines:   %8.1f ns/line (getline loop %6.1f ns/line, x%.2f)\n", reader_small,
           peer_small, reader_small / peer_small);
    printf("ADM_pi_init, 100,000 lines:  %8.1f ns/line (getline loop %6.1f ns/line, x%.2f)\n", reader_large,
           peer_large, reader_large / peer_large);
    double ratio = reader_large / reader_small;
    printf("cost per line, 100,000 vs 10,000 lines: ratio %.2f (goal <= 1.30): %s\n", ratio,
           ratio <= 1.3 ? "ok" : "ABOVE GOAL");
    // The same ratio of the plain getline loop shows how much of it the
    // machine's caches add for the larger file whatever reads it.
    printf("the getline loop's own ratio: %.2f\n", peer_large / peer_small);
    unlink(small.c_str());
    unlink(large.c_str());
    return 0;
}
