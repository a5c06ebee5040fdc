/*
 * ownership.cpp — handing an instance's files to the server's run-time user.
 *
 * Only the superuser can give files away, so every operation here does
 * nothing for an ordinary user. Paths are composed in 1024-byte working
 * copies; a path that does not fit is refused, never cut, so a change can
 * never land on a shorter path than the one meant.
 *
 * The trees below the server root may belong to the server user, who can
 * plant links and swap directories while we work. Every change therefore
 * goes through a descriptor: the tree walk opens each directory relative
 * to its parent's descriptor with O_NOFOLLOW and changes entries with
 * fchownat(AT_SYMLINK_NOFOLLOW), and a single path is opened under the
 * file writer's link rule (a final link followed only when root or this
 * user owns it) and changed with fchown.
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
#include <string>

#include "conf/internal/file_system_calls.h"
#include "conf/internal/file_writer.h"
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

// Gives name in dir and, when it is a directory, everything below it to
// uid and gid, depth first. The walk holds a descriptor of each directory
// it is in and names entries only relative to it, so a directory swapped
// for a link meanwhile is never descended into: a link is changed itself,
// never followed. Returns the result of the change of name itself.
int chown_entry(int dir, const char *name, uid_t uid, gid_t gid) {
    const ost_fs::SystemCalls &sc = ost_fs::system_calls;
    struct stat st;
    if (sc.stat_at(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        int fd = sc.open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        struct stat opened;
        // Only the directory that was examined is walked; one put in its
        // place meanwhile is changed by name like any other entry.
        if (fd >= 0 && (sc.fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
            sc.close(fd);
            fd = -1;
        }
        DIR *entries = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!entries && fd >= 0) sc.close(fd);
        if (entries) {
            while (struct dirent *e = readdir(entries)) {
                if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
                if (e->d_ino == 0 || strlen(e->d_name) > kEntryNameMax) continue;
                chown_entry(fd, e->d_name, uid, gid);
            }
            // The directory walked is the one changed.
            int rc = sc.fchown(fd, uid, gid);
            closedir(entries);
            return rc;
        }
    }
    return sc.chown_at(dir, name, uid, gid, AT_SYMLINK_NOFOLLOW);
}

// Gives what path names to uid and gid through a descriptor: a final link
// is followed only when root or this user owns it, any other fails with
// ELOOP. 0, or -1 with errno set.
int chown_path(const char *path, uid_t uid, gid_t gid) {
    int fd = -1;
    if (int rc = ost_fs::open_for_attributes(path, &fd)) {
        errno = rc;
        return -1;
    }
    int rc = ost_fs::system_calls.fchown(fd, uid, gid);
    int saved = errno;
    ost_fs::system_calls.close(fd);
    errno = saved;
    return rc;
}

}  // namespace

extern "C" int chown_tree(const char *path, uid_t uid, gid_t gid) {
    if (!path || path[0] != '/') return -1;
    int dir = -1;
    std::string name;
    if (ost_fs::open_parent(path, &dir, &name) != 0) return -1;
    int rc = chown_entry(dir, name.c_str(), uid, gid);
    ost_fs::system_calls.close(dir);
    return rc;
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
    if (chown_path(logs, uid, gid) != 0) return formatError(kChownFailed, logs, strerror(errno));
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
        if (chown_path(acl, uid, gid) != 0) {
            if (errno == ENOENT) continue;  // only the files that exist
            return formatError(kChownFailed, acl, strerror(errno));
        }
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
            chown_path(p, uid, gid);
    }
}
