/*
 * ownership.cpp — handing an instance's files to the server's run-time user.
 *
 * Only the superuser can give files away, so every operation here does
 * nothing for an ordinary user. Paths are composed in 1024-byte working
 * copies; a path that does not fit is refused, never cut, so a change can
 * never land on a shorter path than the one meant.
 */
#include "install/util/install_helpers.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "install/util/internal/helper_messages.h"

using namespace ost_util_msg;

namespace {

constexpr size_t kPathMax = 1024;
// Entries with longer names are passed over, as the tree walk always has.
constexpr size_t kEntryNameMax = 128;

// Formats a path into buf; false when it does not fit.
bool compose(char (&buf)[kPathMax], const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool compose(char (&buf)[kPathMax], const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return n >= 0 && (size_t)n < sizeof buf;
}

// Looks the user up; false when unknown.
bool look_up(const char *user, uid_t &uid, gid_t &gid) {
    if (!user) return false;
    struct passwd *pw = getpwnam(user);
    if (!pw) return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

const char *too_long(const char *what) { return formatError(kChownFailed, what, strerror(ENAMETOOLONG)); }

}  // namespace

extern "C" int chown_tree(const char *path, uid_t uid, gid_t gid) {
    if (!path || path[0] != '/') return -1;
    struct stat st;
    if (lstat(path, &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        // O_NOFOLLOW: should the directory be swapped for a link after the
        // lstat, the walk stops here instead of following it.
        int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!dir && fd >= 0) close(fd);
        if (dir) {
            // "%s/%s" of the directory and an entry name of at most
            // kEntryNameMax characters.
            size_t base = strlen(path);
            char *child = static_cast<char *>(malloc(base + 1 + kEntryNameMax + 1));
            struct dirent *e;
            while (child && (e = readdir(dir)) != nullptr) {
                if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
                if (e->d_ino == 0 || strlen(e->d_name) > kEntryNameMax) continue;
                snprintf(child, base + 1 + kEntryNameMax + 1, "%s/%s", path, e->d_name);
                chown_tree(child, uid, gid);
            }
            free(child);
            closedir(dir);
        }
    }
    // lchown, not chown: whoever can place a link in the tree must not get
    // root to give away the file it points to. A link is changed itself.
    return lchown(path, uid, gid);
}

extern "C" void chown_tree_to_user(const char *user, const char *path) {
    uid_t uid;
    gid_t gid;
    if (geteuid() != 0 || !look_up(user, uid, gid)) return;
    chown_tree(path, uid, gid);
}

extern "C" const char *chownlogs(const char *instance_dir, const char *user) {
    if (geteuid() != 0) return nullptr;
    uid_t uid;
    gid_t gid;
    if (!look_up(user, uid, gid)) return formatError(kNoUserInfo, user ? user : "(null)");
    char logs[kPathMax];
    if (!compose(logs, "%s/logs", instance_dir)) return too_long(instance_dir);
    if (chown(logs, uid, gid) != 0) return formatError(kChownFailed, logs, strerror(errno));
    return nullptr;
}

extern "C" const char *chownacl(const char *server_root, const char *server_id, const char *user) {
    if (geteuid() != 0) return nullptr;
    uid_t uid;
    gid_t gid;
    if (!look_up(user, uid, gid)) return formatError(kNoUserInfo, user ? user : "(null)");
    // "%s/httpacl/generated.%s-%s.acl", then "%s/httpacl/genwork.%s-%s.acl".
    for (const char *kind : {"generated", "genwork"}) {
        char acl[kPathMax];
        if (!compose(acl, "%s/httpacl/%s.%s-%s.acl", server_root, kind, "https", server_id))
            return too_long(server_root);
        struct stat st;
        if (stat(acl, &st) != 0) continue;
        if (chown(acl, uid, gid) != 0) return formatError(kChownFailed, acl, strerror(errno));
    }
    return nullptr;
}

extern "C" void chownwebpub(const char *server_root, const char *user, const char *server_id) {
    uid_t uid;
    gid_t gid;
    if (geteuid() != 0 || !look_up(user, uid, gid)) return;
    char instance[kPathMax];
    if (!compose(instance, "https-%s", server_id)) return;
    // Below the instance directory, or below the server root itself.
    struct Target {
        bool in_instance;
        const char *rest;
        bool whole_tree;
    };
    static const Target targets[] = {
        {true, "search/collections", false},          {true, "search/admin", true},
        {false, "plugins/search/common/style", true}, {false, "plugins/content_mgr/archive", false},
        {false, "plugins/content_mgr/tmp", false},    {false, "plugins/content_mgr/logs", false},
    };
    for (const Target &t : targets) {
        char p[kPathMax];
        bool fits = t.in_instance ? compose(p, "%s/%s/%s", server_root, instance, t.rest)
                                  : compose(p, "%s/%s", server_root, t.rest);
        struct stat st;
        if (!fits || stat(p, &st) != 0) continue;
        if (t.whole_tree)
            chown_tree(p, uid, gid);
        else
            chown(p, uid, gid);
    }
}
