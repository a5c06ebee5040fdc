/*
 * backup_tree.cpp — opening a backup tree from its backups.conf, writing it
 * back and releasing it; the string and tag helpers the operations share.
 * The operations on an open tree are in backup_ops.cpp.
 *
 * backups.conf, as written here:
 *
 *     backups.conf:Version 4.0          version line, never interpreted
 *     DiskQuota=<kilobytes>             only when nonzero
 *     MaxTags=<count>                   only when nonzero
 *                                       empty line: end of header
 *     <name>:<path>:<version>:<mtime>:<live path>\n    one per file
 *                                       empty line: end of files
 *     <time>:<name>/<version>:...::<comment>\n         one per tag
 *     --EOF--
 *
 * The reader is lenient by design (the file may be hand-edited, truncated
 * or left over from an older version): lines of any length, numbers read
 * like strtol with out-of-range values clamped, file lines without a live
 * path kept, lines with fewer than three colons skipped, tag references to names the files section does not
 * hold skipped. Whatever the content, opening never reads outside a line
 * and never fails on it.
 */
#include "install/backup/backup_tree.h"
#include "install/backup/internal/replace_file.h"
#include "install/backup/internal/tree_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace ost_backup {

std::string full_path_of(const char *root, const char *path) {
    if (path[0] == '/')
        return path;
    return std::string(root) + "/" + path;
}

std::string copy_path_of(const ADM_bkTree *tree, const char *name, int version) {
    return std::string(tree->backup_dir) + "/" + name + "." + std::to_string(version);
}

char *tag_comment(const char *comment) {
    if (!comment || !*comment)
        return strdup("\n");
    std::string text(comment);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    text += '\n';
    return strndup(text.c_str(), text.size());
}

int append_tag(ADM_bkTree *tree, long t, const char *comment, bool with_refs) {
    ADM_bkTag tag{};
    tag.time = t;
    tag.comment = tag_comment(comment);
    if (!tag.comment)
        return ENOMEM;
    if (with_refs && tree->file_count > 0) {
        tag.refs = static_cast<ADM_bkRef *>(malloc(sizeof(ADM_bkRef) * static_cast<size_t>(tree->file_count)));
        if (!tag.refs) {
            free(tag.comment);
            return ENOMEM;
        }
        for (int i = 0; i < tree->file_count; ++i) {
            tag.refs[i].file = i;
            tag.refs[i].version = tree->files[i].version;
        }
        tag.ref_count = tree->file_count;
    }
    void *grown = realloc(tree->tags, sizeof(ADM_bkTag) * (static_cast<size_t>(tree->tag_count) + 1));
    if (!grown) {
        free_tag(&tag);
        return ENOMEM;
    }
    tree->tags = static_cast<ADM_bkTag *>(grown);
    tree->tags[tree->tag_count++] = tag;
    return 0;
}

void free_tag(ADM_bkTag *tag) {
    free(tag->refs);
    free(tag->comment);
    tag->refs = nullptr;
    tag->comment = nullptr;
    tag->ref_count = 0;
}

/* A live path as the tree keeps it: null for none (absent, empty, or a
 * lone line end, which is how a file without one is written), otherwise
 * ending with exactly the line end it is stored with. */
static char *live_path_copy(const char *live, size_t n) {
    if (n == 0 || (n == 1 && live[0] == '\n'))
        return nullptr;
    if (live[n - 1] == '\n')
        return strndup(live, n);
    std::string text(live, n);
    text += '\n';
    return strndup(text.c_str(), text.size());
}

int append_file(ADM_bkTree *tree, const char *name, size_t name_len, const char *path, size_t path_len,
                int version, long mtime, const char *live, size_t live_len) {
    ADM_bkFile f{};
    std::string path_text(path, path_len);
    f.name = strndup(name, name_len);
    f.path = strndup(path, path_len);
    std::string full = full_path_of(tree->server_root, path_text.c_str());
    f.full_path = strndup(full.c_str(), full.size());
    f.version = version;
    f.mtime = mtime;
    f.live_path = live ? live_path_copy(live, live_len) : nullptr;
    bool live_lost = live && !f.live_path && !(live_len == 0 || (live_len == 1 && live[0] == '\n'));
    void *grown = nullptr;
    if (f.name && f.path && f.full_path && !live_lost)
        grown = realloc(tree->files, sizeof(ADM_bkFile) * (static_cast<size_t>(tree->file_count) + 1));
    if (!grown) {
        free(f.name);
        free(f.path);
        free(f.full_path);
        free(f.live_path);
        return ENOMEM;
    }
    tree->files = static_cast<ADM_bkFile *>(grown);
    tree->files[tree->file_count++] = f;
    return 0;
}

} // namespace ost_backup

using namespace ost_backup;

namespace {

/* Decimal numbers as the file holds them: leading white space skipped,
 * reading stops at the first non-digit, values beyond the type's range are
 * clamped rather than wrapped. */
long read_long(const char *s) { return strtol(s, nullptr, 10); }

int read_int(const char *s) {
    long v = strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

void free_tree(ADM_bkTree *tree) {
    for (int i = 0; i < tree->file_count; ++i) {
        ADM_bkFile &f = tree->files[i];
        free(f.name);
        free(f.path);
        free(f.full_path);
        free(f.live_path);
    }
    free(tree->files);
    for (int i = 0; i < tree->tag_count; ++i)
        free_tag(&tree->tags[i]);
    free(tree->tags);
    free(tree->server_root);
    free(tree->backup_dir);
    free(tree->conf_path);
    free(tree);
}

/* The backup directory: the conf path cut at the last '/' found searching
 * back from its second-last character; "." when that '/' is the first
 * character or there is none. */
char *backup_dir_of(const char *conf_path) {
    size_t len = strlen(conf_path);
    size_t i = len >= 2 ? len - 1 : 0;
    while (i > 0 && conf_path[i - 1] != '/')
        --i;
    // i is one past the '/' found, or 0 when none was found.
    if (i <= 1)
        return strdup(".");
    return strndup(conf_path, i - 1);
}

void read_header_line(ADM_bkTree *tree, const char *line) {
    const char *eq = strchr(line, '=');
    if (!eq)
        return;
    size_t key_len = static_cast<size_t>(eq - line);
    // Trailing blanks and tabs are not part of the key; its first character
    // always is.
    while (key_len > 1 && (line[key_len - 1] == ' ' || line[key_len - 1] == '\t'))
        --key_len;
    if (key_len == 9 && strncasecmp(line, "diskquota", 9) == 0)
        tree->disk_quota = read_long(eq + 1);
    else if (key_len == 7 && strncasecmp(line, "maxtags", 7) == 0)
        tree->max_tags = read_int(eq + 1);
}

/* name:path:version:mtime:live path. A line without the fourth colon is an
 * entry without a live path (nothing it names is dropped at write-back);
 * lines with fewer than three colons hold no version and time and are
 * skipped. So is a line whose backup name is empty, "." or "..", or holds
 * a '/': numbered copies are made and deleted as "<backup dir>/<name>.<n>",
 * and such a name (which registration never gives) would reach files
 * outside the backup directory. */
int read_file_line(ADM_bkTree *tree, const char *line) {
    const char *colon[4] = {nullptr, nullptr, nullptr, nullptr};
    const char *p = line;
    for (int i = 0; i < 4; ++i) {
        colon[i] = strchr(p, ':');
        if (!colon[i]) {
            if (i < 3)
                return 0;
            break;
        }
        p = colon[i] + 1;
    }
    const std::string name(line, static_cast<size_t>(colon[0] - line));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return 0;
    const char *live = colon[3] ? colon[3] + 1 : "";
    return append_file(tree, line, static_cast<size_t>(colon[0] - line), colon[0] + 1,
                       static_cast<size_t>(colon[1] - colon[0] - 1), read_int(colon[1] + 1), read_long(colon[2] + 1),
                       live, strlen(live));
}

/* time:name/version:name/version::comment. A reference without '/' or to a
 * name the files section does not hold is skipped: it cannot be resolved to
 * a file, and keeping it would make the write-back name a file that does
 * not exist. A line cut short keeps the references read so far. names maps
 * each backup name to its first entry, as instADM_bk_findFile would. */
int read_tag_line(ADM_bkTree *tree, const char *line, const std::unordered_map<std::string, int> &names) {
    // A tag read back refers to what its line names, not to every file.
    int rc = append_tag(tree, read_long(line), nullptr, false);
    if (rc != 0)
        return rc;
    ADM_bkTag &tag = tree->tags[tree->tag_count - 1];
    size_t capacity = 0;
    const char *p = strchr(line, ':');
    std::string name;
    while (p) {
        ++p; // past the ':' that ended the previous field
        if (*p == ':') {
            char *text = tag_comment(p + 1);
            if (!text)
                return ENOMEM;
            free(tag.comment);
            tag.comment = text;
            break;
        }
        if (*p == '\0' || *p == '\n')
            break;
        const char *end = strchr(p, ':');
        size_t field_len = end ? static_cast<size_t>(end - p) : strlen(p);
        const char *slash = static_cast<const char *>(memchr(p, '/', field_len));
        if (slash) {
            name.assign(p, static_cast<size_t>(slash - p));
            auto found = names.find(name);
            if (found != names.end()) {
                if (static_cast<size_t>(tag.ref_count) == capacity) {
                    capacity = capacity ? capacity * 2 : 8;
                    void *grown = realloc(tag.refs, sizeof(ADM_bkRef) * capacity);
                    if (!grown)
                        return ENOMEM;
                    tag.refs = static_cast<ADM_bkRef *>(grown);
                }
                tag.refs[tag.ref_count].file = found->second;
                tag.refs[tag.ref_count].version = read_int(slash + 1);
                ++tag.ref_count;
            }
        }
        p = end;
    }
    return 0;
}

/* Reads everything after the version line. 0 or ENOMEM. */
int read_tree(ADM_bkTree *tree, FILE *in) {
    char *line = nullptr;
    size_t cap = 0;
    int rc = 0;
    int section = 0;
    std::unordered_map<std::string, int> names;
    if (getline(&line, &cap, in) < 0) { // the version line, ignored
        free(line);
        return 0;
    }
    while (rc == 0 && getline(&line, &cap, in) >= 0) {
        if (line[0] == '\n') {
            if (section < INT_MAX)
                ++section;
            continue;
        }
        if (section == 0) {
            read_header_line(tree, line);
        } else if (section == 1) {
            int before = tree->file_count;
            rc = read_file_line(tree, line);
            if (rc == 0 && tree->file_count > before)
                names.emplace(tree->files[before].name, before);
        } else {
            if (line[0] == '-')
                break; // "--EOF--": anything after it is stale
            rc = read_tag_line(tree, line, names);
        }
    }
    free(line);
    return rc;
}

std::string tree_text(const ADM_bkTree *tree) {
    std::string text = "backups.conf:Version 4.0\n";
    if (tree->disk_quota != 0)
        text += "DiskQuota=" + std::to_string(tree->disk_quota) + "\n";
    if (tree->max_tags != 0)
        text += "MaxTags=" + std::to_string(tree->max_tags) + "\n";
    text += "\n";
    for (int i = 0; i < tree->file_count; ++i) {
        const ADM_bkFile &f = tree->files[i];
        text += f.name;
        text += ':';
        text += f.path;
        text += ':' + std::to_string(f.version) + ':' + std::to_string(f.mtime) + ':';
        text += f.live_path ? f.live_path : "\n";
    }
    text += "\n";
    for (int t = 0; t < tree->tag_count; ++t) {
        const ADM_bkTag &tag = tree->tags[t];
        text += std::to_string(tag.time) + ':';
        for (int r = 0; r < tag.ref_count; ++r) {
            text += tree->files[tag.refs[r].file].name;
            text += '/' + std::to_string(tag.refs[r].version) + ':';
        }
        text += ':';
        text += tag.comment;
    }
    text += "--EOF--\n";
    return text;
}

} // namespace

extern "C" ADM_bkTree *instADM_bk_initTree(const char *server_root, const char *conf_path, int read_only,
                                           int unused) {
    (void)unused;
    if (!server_root || !conf_path)
        return nullptr;
    struct stat st;
    // Only a regular file can be a backups.conf: a device or a pipe would
    // never end, and the write-back replaces the file by rename.
    if (stat(conf_path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    FILE *conf = fopen(conf_path, "r+");
    if (!conf)
        return nullptr;
    ADM_bkTree *tree = static_cast<ADM_bkTree *>(calloc(1, sizeof(ADM_bkTree)));
    if (!tree) {
        fclose(conf);
        return nullptr;
    }
    tree->conf = conf;
    tree->state = read_only == 0 ? 1 : 0;
    tree->server_root = strdup(server_root);
    tree->backup_dir = backup_dir_of(conf_path);
    tree->conf_path = strdup(conf_path);
    int rc = tree->server_root && tree->backup_dir && tree->conf_path ? 0 : ENOMEM;
    try {
        if (rc == 0)
            rc = read_tree(tree, conf);
    } catch (const std::bad_alloc &) {
        rc = ENOMEM;
    }
    if (rc != 0) {
        fclose(conf);
        free_tree(tree);
        return nullptr;
    }
    if (tree->state == 0) {
        fclose(conf);
        tree->conf = nullptr;
    }
    return tree;
}

extern "C" int instADM_bk_done(ADM_bkTree *tree) {
    if (!tree)
        return 0;
    int rc = 0;
    if (tree->state > 1) {
        try {
            // The new text goes beside backups.conf and replaces it only
            // once complete: a full disk keeps the previous index whole.
            rc = replace_with_text(tree_text(tree), tree->conf_path, ReplaceOptions());
        } catch (const std::bad_alloc &) {
            rc = ENOMEM;
        }
    }
    if (tree->conf)
        fclose(tree->conf);
    free_tree(tree);
    return rc;
}

extern "C" int instADM_bk_findFile(ADM_bkTree *tree, const char *name) {
    if (!tree || !name)
        return -1;
    for (int i = 0; i < tree->file_count; ++i)
        if (strcmp(tree->files[i].name, name) == 0)
            return i;
    return -1;
}
