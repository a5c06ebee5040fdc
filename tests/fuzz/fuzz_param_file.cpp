// Parameter files of arbitrary content: the first byte picks the format
// mode, the rest is the file. Reading must never fault and must give a tree
// that keeps the format's invariants; the tree must survive every list
// conversion, a copy, being written and read back (giving the same tree),
// and release.
#include "conf/param_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratch_dir()
{
    static std::string dir = [] {
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/pifuzzXXXXXX" : "/tmp/pifuzzXXXXXX";
        if (!mkdtemp(&tmpl[0]))
            abort();
        return tmpl;
    }();
    return dir;
}

// The files of one input are removed after it; the directory goes at exit.
void remove_scratch()
{
    rmdir(scratch_dir().c_str());
}

void check(bool ok)
{
    if (!ok)
        abort();
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void check_section(const ADM_piTree *tree, bool top)
{
    for (int i = 0; i < tree->value_count; i++) {
        const char *name = tree->value_names[i];
        size_t n = strlen(name);
        check(n > 0 && !is_blank(name[0]) && !is_blank(name[n - 1]));
        check(tree->value_texts[i] != nullptr);
    }
    for (int i = 0; i < tree->bool_count; i++)
        check(tree->bool_names[i][0] != '\0' && tree->bool_flags[i] <= 1);
    check(tree->list_count == 0);
    check(top || tree->section_count == 0);
    for (int i = 0; i < tree->section_count; i++) {
        check(tree->sections[i].name[0] != '\0');
        check(tree->sections[i].tree->format == tree->format);
        check_section(tree->sections[i].tree, false);
    }
}

bool same(const char *a, const char *b)
{
    return a && b ? strcmp(a, b) == 0 : a == b;
}

// What a file carries of a tree read from a file: time stamps, names,
// values and flags, sections, all in order.
bool same_tree(const ADM_piTree *a, const ADM_piTree *b)
{
    if (a->value_count != b->value_count || a->bool_count != b->bool_count ||
        a->section_count != b->section_count || !same(a->time_stamp, b->time_stamp))
        return false;
    for (int i = 0; i < a->value_count; i++)
        if (!same(a->value_names[i], b->value_names[i]) || !same(a->value_texts[i], b->value_texts[i]))
            return false;
    for (int i = 0; i < a->bool_count; i++)
        if (!same(a->bool_names[i], b->bool_names[i]) || a->bool_flags[i] != b->bool_flags[i])
            return false;
    for (int i = 0; i < a->section_count; i++)
        if (!same(a->sections[i].name, b->sections[i].name) || !same_tree(a->sections[i].tree, b->sections[i].tree))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int mode = data[0] % 4;
    // Registered after the directory name exists, so it runs before the
    // name is destroyed at exit.
    static const int cleanup_registered = (scratch_dir(), atexit(remove_scratch));
    (void)cleanup_registered;
    std::string in = scratch_dir() + "/in.inf";
    std::string out = scratch_dir() + "/out.inf";
    FILE *f = fopen(in.c_str(), "wb");
    check(f && fwrite(data + 1, 1, size - 1, f) == size - 1 && fclose(f) == 0);

    ADM_piTree *tree = ADM_pi_init(in.c_str(), mode);
    check(tree && tree->format == mode);
    check_section(tree, true);

    ADM_piTree *copy = ADM_pi_init(nullptr, mode);
    ADM_pi_copy(copy, tree);
    // Every value of the copy becomes a list; names may repeat, so convert
    // until no value is left.
    while (copy->value_count > 0) {
        int before = copy->value_count;
        ADM_pi_2List(copy, copy->value_names[0]);
        check(copy->value_count == before - 1);
    }
    check(ADM_pi_write(copy, out.c_str()) == 0);
    check(ADM_pi_write(tree, out.c_str()) == 0);
    ADM_piTree *again = ADM_pi_init(out.c_str(), mode);
    check_section(again, true);
    // Written and read back with the same mode, a tree read from a file
    // gives back the same tree.
    check(same_tree(tree, again));

    ADM_pi_done(again);
    ADM_pi_done(copy);
    ADM_pi_done(tree);
    unlink(in.c_str());
    unlink(out.c_str());
    return 0;
}
