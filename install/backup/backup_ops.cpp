/*
 * backup_ops.cpp — the operations on an open backup tree: registration,
 * snapshots, the space computation and expiry, restore, limits, commit and
 * the creation of an empty backups.conf. Loading and saving the tree are in
 * backup_tree.cpp.
 *
 * A numbered copy is recorded only once it exists whole: registration and
 * snapshots make the copy first and raise the version (or append the
 * entry) afterwards, so the index never names a copy that failed.
 */
#include "install/backup/backup_tree.h"
#include "install/backup/internal/replace_file.h"
#include "install/backup/internal/tree_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ost_backup;

namespace {

bool too_long(const std::string &path) { return path.size() > kMaxComposedPath; }

/* The candidate backup name: every ':' replaced by '_' (the files section
 * is colon-separated). */
std::string without_colons(std::string name) {
    for (char &c : name)
        if (c == ':')
            c = '_';
    return name;
}

/* True when some tag from index first on refers to that copy. */
bool copy_is_kept(const ADM_bkTree *tree, int first, int file, int version) {
    for (int t = first; t < tree->tag_count; ++t) {
        const ADM_bkTag &tag = tree->tags[t];
        for (int r = 0; r < tag.ref_count; ++r)
            if (tag.refs[r].file == file && tag.refs[r].version == version)
                return true;
    }
    return false;
}

/* Deletes the copy a dropped tag refers to unless a kept tag (index first
 * on) still refers to it or it is the file's newest copy. With the tags the
 * tree makes (versions never decrease from one tag to the next) this is the
 * same as comparing with the next kept tag's reference; the full check also
 * keeps a copy safe in a tree read from a hand-edited file. */
void drop_copy(const ADM_bkTree *tree, int first, const ADM_bkRef &ref) {
    if (ref.version == tree->files[ref.file].version || copy_is_kept(tree, first, ref.file, ref.version))
        return;
    std::string copy = copy_path_of(tree, tree->files[ref.file].name, ref.version);
    if (!too_long(copy))
        unlink(copy.c_str()); // a copy already gone is not an error
}

/* Space used by the copies the tags refer to, in kilobytes: each copy
 * counted once, its size rounded up to whole I/O blocks. A copy that no
 * longer exists uses no space. */
long space_used(const ADM_bkTree *tree) {
    std::vector<int> counted(static_cast<size_t>(tree->file_count), 0);
    unsigned long long bytes = 0;
    for (int t = 0; t < tree->tag_count; ++t) {
        const ADM_bkTag &tag = tree->tags[t];
        for (int r = 0; r < tag.ref_count; ++r) {
            const ADM_bkRef &ref = tag.refs[r];
            if (ref.version == counted[static_cast<size_t>(ref.file)])
                continue;
            counted[static_cast<size_t>(ref.file)] = ref.version;
            std::string copy = copy_path_of(tree, tree->files[ref.file].name, ref.version);
            struct stat st;
            if (too_long(copy) || stat(copy.c_str(), &st) != 0 || st.st_size <= 0)
                continue;
            unsigned long long size = static_cast<unsigned long long>(st.st_size);
            unsigned long long block = st.st_blksize > 0 ? static_cast<unsigned long long>(st.st_blksize) : 1;
            bytes += (size + block - 1) / block * block;
        }
    }
    unsigned long long kilobytes = (bytes + 1023) / 1024;
    return kilobytes > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(kilobytes);
}

void remove_oldest_tags(ADM_bkTree *tree, int count) {
    for (int t = 0; t < count; ++t)
        free_tag(&tree->tags[t]);
    memmove(tree->tags, tree->tags + count, sizeof(ADM_bkTag) * static_cast<size_t>(tree->tag_count - count));
    tree->tag_count -= count;
}

void expire_by_quota(ADM_bkTree *tree) {
    while (tree->tag_count >= 2 && space_used(tree) > tree->disk_quota) {
        const ADM_bkTag &oldest = tree->tags[0];
        for (int r = 0; r < oldest.ref_count; ++r)
            drop_copy(tree, 1, oldest.refs[r]);
        remove_oldest_tags(tree, 1);
        ++tree->state;
    }
}

void expire_by_count(ADM_bkTree *tree) {
    if (tree->tag_count <= tree->max_tags)
        return;
    int kept = tree->tag_count - tree->max_tags; // index of the oldest tag kept
    for (int t = kept - 1; t >= 0; --t) {
        const ADM_bkTag &tag = tree->tags[t];
        for (int r = tag.ref_count - 1; r >= 0; --r)
            drop_copy(tree, kept, tag.refs[r]);
    }
    remove_oldest_tags(tree, kept);
    ++tree->state;
}

/* Copies a registered file (or anything) to a numbered copy. */
int make_copy(const std::string &from, const std::string &to) {
    return replace_with_copy(from.c_str(), to.c_str(), ReplaceOptions());
}

int add_file(ADM_bkTree *tree, const char *name, const char *path, const char *live_path, const char *comment) {
    if (!tree || !path)
        return EINVAL;
    std::string full = full_path_of(tree->server_root, path);
    if (tree->state == 0)
        return EACCES;
    // Each of these would be cut at the wrong place when backups.conf is
    // read back: the files section is colon-separated and line-based, and a
    // tag names its files as "<name>/<version>".
    if (strpbrk(path, ":\n"))
        return EINVAL;
    if (live_path) {
        const char *end = strchr(live_path, '\n');
        if (end && end[1] != '\0')
            return EINVAL;
    }
    if (name && strpbrk(name, "/\n"))
        return EINVAL;
    if (too_long(full))
        return ENAMETOOLONG;
    struct stat st;
    if (stat(full.c_str(), &st) != 0)
        return errno;

    std::string base;
    if (name) {
        base = name;
    } else {
        const char *slash = strrchr(path, '/');
        base = slash ? slash + 1 : path;
    }
    std::string candidate = without_colons(base);
    for (int n = 1;; ++n) {
        int found = instADM_bk_findFile(tree, candidate.c_str());
        if (found < 0)
            break;
        if (strcmp(tree->files[found].path, path) == 0)
            return 0;
        candidate = without_colons(base + "." + std::to_string(n));
    }

    std::string copy = copy_path_of(tree, candidate.c_str(), 1);
    if (too_long(copy))
        return ENAMETOOLONG;
    int rc = make_copy(full, copy);
    if (rc != 0)
        return rc;
    struct stat copied;
    if (stat(copy.c_str(), &copied) != 0)
        return errno;

    rc = append_file(tree, candidate.c_str(), candidate.size(), path, strlen(path), 1, static_cast<long>(st.st_mtime),
                     live_path, live_path ? strlen(live_path) : 0);
    if (rc != 0)
        return rc;
    ++tree->state;
    return append_tag(tree, static_cast<long>(copied.st_mtime), comment);
}

int do_backups(ADM_bkTree *tree, const char *comment) {
    if (!tree)
        return EINVAL;
    for (int i = 0; i < tree->file_count; ++i) {
        ADM_bkFile &f = tree->files[i];
        if (too_long(f.full_path))
            return ENAMETOOLONG;
        struct stat st;
        if (stat(f.full_path, &st) != 0)
            return errno;
        if (tree->state == 0)
            continue;
        if (f.version == INT_MAX)
            return EOVERFLOW;
        std::string copy = copy_path_of(tree, f.name, f.version + 1);
        if (too_long(copy))
            return ENAMETOOLONG;
        int rc = make_copy(f.full_path, copy);
        if (rc != 0)
            return rc;
        ++f.version;
        f.mtime = static_cast<long>(st.st_mtime);
        ++tree->state;
    }
    if (tree->file_count > 0) {
        int rc = append_tag(tree, static_cast<long>(time(nullptr)), comment);
        if (rc != 0)
            return rc;
    }
    instADM_bk_expire(tree);
    return 0;
}

int restore_file(ADM_bkTree *tree, int index, int version) {
    if (!tree || index < 0 || index >= tree->file_count)
        return EINVAL;
    const ADM_bkFile &f = tree->files[index];
    std::string copy = copy_path_of(tree, f.name, version);
    if (too_long(copy) || strlen(f.full_path) > kMaxComposedPath)
        return ENAMETOOLONG;
    return replace_with_copy(copy.c_str(), f.full_path, ReplaceOptions());
}

/* The tag a restore to time t uses, or -1 for none. The walk never looks at
 * the newest tag (restoring it would give back what the files already
 * hold); only a tree with a single tag falls back to it as the oldest. */
int tag_for_time(const ADM_bkTree *tree, long t) {
    if (tree->tag_count == 0 || tree->tags[tree->tag_count - 1].time < t)
        return -1;
    for (int k = tree->tag_count - 2; k >= 1; --k) {
        if (tree->tags[k].time == t)
            return k;
        if (tree->tags[k].time < t)
            return k - 1;
    }
    return 0;
}

int commit(ADM_bkTree *tree) {
    if (!tree)
        return -1;
    for (int i = 0; i < tree->file_count; ++i) {
        const ADM_bkFile &f = tree->files[i];
        if (!f.live_path)
            continue;
        std::string dest = full_path_of(tree->server_root, f.live_path);
        if (!dest.empty() && dest.back() == '\n')
            dest.pop_back(); // the line end the live path is stored with
        if (too_long(dest))
            return -1;
        ReplaceOptions options;
        options.creation_mode_given = true;
        options.creation_mode = 0644;
        options.set_times = true;
        options.time = f.mtime;
        if (replace_with_copy(f.full_path, dest.c_str(), options) != 0)
            return -1;
    }
    return 0;
}

} // namespace

extern "C" int instADM_bk_addFile(ADM_bkTree *tree, const char *name, const char *path, const char *live_path,
                                  const char *comment) {
    try {
        return add_file(tree, name, path, live_path, comment);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

extern "C" int instADM_bk_doBackups(ADM_bkTree *tree, const char *comment) {
    try {
        return do_backups(tree, comment);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

extern "C" int instADM_bk_makeBackups(const char *conf_path, const char *server_root, const char *comment) {
    ADM_bkTree *tree = instADM_bk_initTree(server_root, conf_path, 0, 1);
    if (!tree)
        return -1;
    int rc = instADM_bk_doBackups(tree, comment);
    // The copies just made are known only to the index: a failed
    // write-back is a failed snapshot.
    int saved = instADM_bk_done(tree);
    return rc != 0 ? rc : saved;
}

extern "C" int instADM_bk_restoreFile(ADM_bkTree *tree, int index, int version) {
    try {
        return restore_file(tree, index, version);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

extern "C" int instADM_bk_restoreToTime(ADM_bkTree *tree, long t, ADM_bkRestoreCallback on_error,
                                        ADM_bkRestoreCallback on_success, void *data) {
    if (!tree)
        return 0;
    int selected = tag_for_time(tree, t);
    if (selected < 0)
        return 0;
    int reported = 0;
    const ADM_bkTag &tag = tree->tags[selected];
    for (int r = 0; r < tag.ref_count; ++r) {
        int file = tag.refs[r].file;
        int version = tag.refs[r].version;
        if (instADM_bk_restoreFile(tree, file, version) != 0) {
            if (on_error) {
                on_error(data, tree, file, version);
                reported = 1;
            }
        } else if (on_success) {
            on_success(data, tree, file, version);
        }
    }
    return reported;
}

extern "C" void instADM_bk_expire(ADM_bkTree *tree) {
    if (!tree || tree->state == 0)
        return;
    try {
        if (tree->disk_quota > 0)
            expire_by_quota(tree);
        if (tree->max_tags > 0)
            expire_by_count(tree);
    } catch (const std::bad_alloc &) {
        // Expiry stops where it is; the tree stays consistent.
    }
}

extern "C" void instADM_bk_setQuota(ADM_bkTree *tree, long kilobytes) {
    if (!tree)
        return;
    tree->disk_quota = kilobytes;
    if (tree->state != 0)
        ++tree->state;
}

extern "C" void instADM_bk_setMaxTags(ADM_bkTree *tree, int count) {
    if (!tree)
        return;
    tree->max_tags = count;
    if (tree->state != 0)
        ++tree->state;
}

extern "C" int instADM_bk_newConfFile(const char *dir, const char *file) {
    if (!dir || !file)
        return EINVAL;
    try {
        std::string path = std::string(dir) + "/" + file;
        return replace_with_text("backups.conf:Version 3.0\n\n", path.c_str(), ReplaceOptions());
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

extern "C" int instADM_commitBackups(ADM_bkTree *tree) {
    try {
        return commit(tree);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}
