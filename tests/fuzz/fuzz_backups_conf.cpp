// backups.conf of arbitrary content: opening must never fault, and the text
// the tree writes back must read back as the same tree. Reading is lenient,
// so the first write-back may drop what cannot be resolved (a reference to
// an unknown name, anything after a line starting with '-'); from then on
// every write-back must reproduce the text exactly.
//
// Then registration, snapshot, expiry, restore and close run on the fuzzed
// tree in the scratch directory. The files the content names are pointed at
// a scratch file first, and a '/' in a name (which would place its copies
// outside the backup directory) becomes '_', so that nothing the content
// says reaches the real file system; commit, which writes to the live
// paths the content names, does not run.
#include "install/backup/backup_tree.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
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

// Removes everything in the scratch directory but backups.conf and the
// scratch sources (numbered copies of earlier inputs).
void clear_copies() {
    DIR *d = opendir(scratch_dir().c_str());
    if (!d)
        abort();
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && n != "backups.conf" && n != "source.a" && n != "source.b")
            unlink((scratch_dir() + "/" + n).c_str());
    }
    closedir(d);
}

void remove_scratch() {
    clear_copies();
    unlink((scratch_dir() + "/backups.conf").c_str());
    unlink((scratch_dir() + "/source.a").c_str());
    unlink((scratch_dir() + "/source.b").c_str());
    rmdir(scratch_dir().c_str());
}

void write_text(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        abort();
}

char *own_copy(const std::string &s) {
    char *c = strdup(s.c_str());
    if (!c)
        abort();
    return c;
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

// Registration, snapshot, expiry, restore and close on the tree the
// content gives; then the written file must open to a tree that holds the
// registered file and whose references all resolve.
void cycle(const std::string &conf, const uint8_t *data, size_t size) {
    ADM_bkTree *tree = instADM_bk_initTree(scratch_dir().c_str(), conf.c_str(), 0, 1);
    if (!tree)
        abort();
    // A snapshot copies every file; many entries only make it slow.
    if (tree->file_count > 16) {
        if (instADM_bk_done(tree) != 0)
            abort();
        return;
    }
    const std::string source = scratch_dir() + "/source.a";
    for (int i = 0; i < tree->file_count; ++i) {
        ADM_bkFile &f = tree->files[i];
        free(f.full_path);
        f.full_path = own_copy(source);
        for (char *c = f.name; *c; ++c)
            if (*c == '/')
                *c = '_';
    }
    const int max_tags = size > 0 ? data[0] % 4 : 0;
    int rc = instADM_bk_addFile(tree, nullptr, "source.b", nullptr, "registered");
    if (rc != 0 && rc != ENAMETOOLONG)
        abort();
    const int registered = instADM_bk_findFile(tree, "source.b");
    if (rc == 0 && registered < 0)
        abort();
    if (max_tags)
        instADM_bk_setMaxTags(tree, max_tags);
    rc = instADM_bk_doBackups(tree, "snapshot");
    if (rc != 0 && rc != ENAMETOOLONG && rc != EOVERFLOW)
        abort();
    if (max_tags && rc == 0 && tree->tag_count > max_tags)
        abort();
    for (int i = 0; i < tree->file_count; ++i)
        (void)instADM_bk_restoreFile(tree, i, tree->files[i].version);
    if (instADM_bk_done(tree) != 0)
        abort();

    tree = instADM_bk_initTree(scratch_dir().c_str(), conf.c_str(), 1, 1);
    if (!tree)
        abort();
    if (registered >= 0 && instADM_bk_findFile(tree, "source.b") < 0)
        abort();
    for (int t = 0; t < tree->tag_count; ++t)
        for (int r = 0; r < tree->tags[t].ref_count; ++r)
            if (tree->tags[t].refs[r].file < 0 || tree->tags[t].refs[r].file >= tree->file_count)
                abort();
    if (instADM_bk_done(tree) != 0)
        abort();
    clear_copies();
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
    write_text(scratch_dir() + "/source.a", "first\n");
    write_text(scratch_dir() + "/source.b", "second\n");
    cycle(conf, data, size);
    return 0;
}
