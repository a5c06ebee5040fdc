// backups.conf of arbitrary content: opening must never fault, and the text
// the tree writes back must read back as the same tree. Reading is lenient,
// so the first write-back may drop what cannot be resolved (a reference to
// an unknown name, anything after a line starting with '-'); from then on
// every write-back must reproduce the text exactly.
//
// Only opening and write-back run here: expiry, restore and commit act on
// paths named by the content, which must not reach the real file system.
#include "install/backup/backup_tree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string &scratch_dir() {
    static std::string dir = [] {
        // tmpfs when there is one: the write-back syncs every file it writes.
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/bkfuzzXXXXXX" : "/tmp/bkfuzzXXXXXX";
        if (!mkdtemp(&tmpl[0]))
            abort();
        return tmpl;
    }();
    return dir;
}

// The scratch directory holds only backups.conf (the write-back's
// temporary file is gone once it returns).
void remove_scratch() {
    unlink((scratch_dir() + "/backups.conf").c_str());
    rmdir(scratch_dir().c_str());
}

std::string slurp(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        abort();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

// Opens the tree, marks it changed and closes it, which writes it back.
void rewrite(const std::string &conf) {
    ADM_bkTree *tree = instADM_bk_initTree(scratch_dir().c_str(), conf.c_str(), 0, 1);
    if (!tree)
        abort();
    for (int t = 0; t < tree->tag_count; ++t)
        for (int r = 0; r < tree->tags[t].ref_count; ++r)
            if (tree->tags[t].refs[r].file < 0 || tree->tags[t].refs[r].file >= tree->file_count)
                abort();
    instADM_bk_setQuota(tree, tree->disk_quota);
    if (instADM_bk_done(tree) != 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Registered after the directory name exists, so it runs before the
    // name is destroyed at exit.
    static const int cleanup_registered = (scratch_dir(), atexit(remove_scratch));
    (void)cleanup_registered;
    const std::string conf = scratch_dir() + "/backups.conf";
    FILE *f = fopen(conf.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        abort();
    rewrite(conf);
    rewrite(conf);
    std::string once = slurp(conf);
    rewrite(conf);
    if (slurp(conf) != once)
        abort();
    return 0;
}
