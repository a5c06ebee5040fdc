/*
 * inst_util.cpp — InstUtil. Nothing here prints or throws; lookups that
 * fail give an empty QXString or the negative codes of the header.
 *
 * The ownership probes as root go through the same exclusive /tmp probe
 * file as tryuser.
 */
#include "install/util/inst_util.h"

#include "conf/internal/file_writer.h"
#include "conf/nvpair.h"
#include "install/util/base64.h"
#include "install/util/internal/ownership_probe.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char kResolvConf[] = "/etc/resolv.conf";

// Parses the file anew on each call, so a later call sees an edited file. A file that yields no
// pairs gives an empty QXString before any key is looked up.
QXString valueOf(const std::string &path, const char *key) {
    NVPair pairs(path.c_str());
    if (pairs.isEmpty()) return QXString();
    return QXString(pairs.get(key));
}

// Only the first character decides: "web1" is taken as a name, "101" as a numeric id. The cast
// keeps bytes above 127 within the range isalpha accepts.
bool isName(const char *text) { return text && isalpha((unsigned char)text[0]); }

// The entry returned belongs to the C library and the next lookup may overwrite it, so callers
// copy the ids they need and then call endpwent(), on the failure path too.
struct passwd *lookUpUser(const char *user) {
    setpwent();
    struct passwd *pw = isName(user) ? getpwnam(user) : getpwuid((uid_t)atoi(user ? user : ""));
    return pw;
}

}  // namespace

QXString InstUtil::getDefaultHostName(const char *server_root) {
    return valueOf(std::string(server_root ? server_root : "") + "/admin-serv/config/qx-admin.conf",
                   "ServerName");
}

QXString InstUtil::getDefaultUser(const char *server_root) {
    return valueOf(std::string(server_root ? server_root : "") + "/shared/config/vtusers.conf",
                   "VantroselUser");
}

QXString InstUtil::getDefaultGroup(const char *server_root) {
    return valueOf(std::string(server_root ? server_root : "") + "/shared/config/vtusers.conf",
                   "VantroselGroup");
}

QXString InstUtil::getAdmPwd(const char *server_root) {
    std::string path = std::string(server_root ? server_root : "") + "/admin-serv/config/adm.conf";
    NVPair pairs;
    // The format must be set before read() parses the text, so the path is not handed to the
    // constructor as valueOf does.
    pairs.setFormat(2);
    pairs.read(path.c_str());
    return QXString(pairs.get("siepid"));
}

QXString InstUtil::getSysVersion() {
    struct utsname u;
    if (uname(&u) != 0) return QXString();
    // No separator is put between the two: "Linux" and "5.4.0" give "Linux5.4.0".
    return QXString((std::string(u.sysname) + u.release).c_str());
}

QXString InstUtil::guessDomain() { return guessDomain(kResolvConf); }

QXString InstUtil::guessDomain(const char *resolv_conf) {
    std::string domain;
    bool found = false;
    // A null or unreadable path is not an error; it leaves found false and the system's domain
    // name is asked for instead.
    if (FILE *f = resolv_conf ? fopen(resolv_conf, "r") : nullptr) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            if (strncasecmp(line, "domain ", 7) != 0) continue;
            const char *p = line + 7;
            while (*p == ' ' || *p == '\t') p++;
            // Ends the name at the first blank or at the newline that fgets keeps, so "domain
            // example.com \n" gives "example.com".
            size_t n = strcspn(p, " \t\r\n");
            domain.assign(p, n);
            // Set even when the name is empty: a "domain " line with nothing after it still keeps
            // the system's domain name from being consulted.
            found = true;
            break;
        }
        fclose(f);
    }
    if (!found) {
        // Zero filling and passing one byte less than the size keep the text terminated even if
        // the call fills the buffer.
        char buf[256] = {0};
        if (getdomainname(buf, sizeof buf - 1) == 0) domain = buf;
        // The system answers "(none)" when it has no domain name.
        if (domain == "(none)") domain.clear();
    }
    // Removes one dot, from either source: ".example.com" becomes "example.com".
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    return domain.empty() ? QXString() : QXString(domain.c_str());
}

QXString InstUtil::guessHostname() {
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) != 0) return QXString();
    QXString domain = guessDomain();
    // A host name that already has a dot is taken as qualified; "web" with domain "example.com"
    // becomes "web.example.com".
    if (!strchr(host, '.') && domain.length() > 0)
        return QXString((std::string(host) + "." + (const char *)domain).c_str());
    return QXString(host);
}

QXString InstUtil::getHostIpAddress(const char *host) {
    // Declared outside the block because host may point into it until the lookup below is done.
    QXString guessed;
    if (!host) {
        guessed = guessHostname();
        host = guessed;
        if (!host) return QXString();
    }
    struct hostent *he = gethostbyname(host);
    // Only an IPv4 answer may pass, since the first address is copied as a struct in_addr.
    if (!he || he->h_addrtype != AF_INET || !he->h_addr_list[0]) return QXString();
    struct in_addr addr;
    memcpy(&addr, he->h_addr_list[0], sizeof addr);
    return QXString(inet_ntoa(addr));
}

// Binds without listening and closes at once. The answer holds only for that moment: nothing
// reserves the port for the caller. Failure to get a socket counts as not available.
int InstUtil::portAvailable(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons((unsigned short)port);
    int rc = bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    close(fd);
    return rc == 0 ? 1 : 0;
}

int InstUtil::guessPort() {
    // Reseeds the process-wide rand() sequence. Calls within the same second draw the same ports
    // in the same order.
    srand((unsigned)time(nullptr));
    for (;;) {
        // The remainder is 0 to 64510, which gives 1024 to 65534 and stays clear of the privileged
        // ports.
        int port = 1024 + rand() % 64511;
        if (portAvailable(port)) return port;
    }
}

int InstUtil::availUser(const char *user) {
    struct passwd *pw = lookUpUser(user);
    if (!pw) {
        endpwent();
        return -1;
    }
    uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    endpwent();
    // Without root a server can only run as the current user, so comparing ids settles it; only
    // root goes on to try a real change of ownership.
    if (geteuid() != 0) return geteuid() == uid ? 0 : -2;
    return ost_util::probe_ownership("trychown", uid, gid) == 0 ? 0 : -2;
}

int InstUtil::availGroup(const char *user, const char *group) {
    struct passwd *pw = lookUpUser(user);
    if (!pw) {
        endpwent();
        return -1;
    }
    uid_t uid = pw->pw_uid;
    gid_t primary = pw->pw_gid;
    endpwent();
    struct group *gr = isName(group) ? getgrnam(group) : getgrgid((gid_t)atoi(group ? group : ""));
    if (!gr) return -2;
    gid_t gid = gr->gr_gid;
    // The primary group comes from the password entry and is often not repeated in the group's
    // member list, so it is accepted before that list is searched.
    if (primary != gid) {
        bool member = false;
        for (char **m = gr->gr_mem; m && *m && !member; m++) {
            if (isName(*m))
                member = user && strcmp(*m, user) == 0;
            else
                member = (uid_t)atoi(*m) == uid;
        }
        if (!member) return -3;
    }
    // Reached only once membership is settled, so -4 means that user and group fit together but
    // this process cannot use them.
    if (geteuid() != 0) return geteuid() == uid ? 0 : -4;
    return ost_util::probe_ownership("trychown_grp", uid, gid) == 0 ? 0 : -4;
}

QXString InstUtil::getSelfUserID() {
    struct passwd *pw = getpwuid(geteuid());
    return pw ? QXString(pw->pw_name) : QXString();
}

QXString InstUtil::getCurrentDir() {
    char buf[512];
    if (!getcwd(buf, sizeof buf)) return QXString();
    return QXString(buf);
}

int InstUtil::dirWritable(const char *path) { return path && access(path, W_OK) == 0 ? 1 : 0; }

int InstUtil::fileExists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

int InstUtil::dirExists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int InstUtil::dirEmpty(const char *path) {
    DIR *d = path ? opendir(path) : nullptr;
    if (!d) return 0;
    int empty = 1;
    // Stops at the first entry other than the two every directory has, so a large directory is not
    // read to its end.
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(d);
    return empty;
}

int InstUtil::copyFile(const char *dst, const char *src) {
    if (!src || !dst) return EINVAL;
    // Through the file writer: a copy whose last block never reached the
    // disk is no copy, and the destination keeps what it had.
    return ost_fs::copy_file(src, dst, ost_fs::WriteOptions(), false, nullptr);
}

// Works on the text alone, without touching the disk: "/a/b/" gives "/a", "/a" gives "/", and "a"
// gives ".".
QXString InstUtil::dirName(const char *path) {
    if (!path || !*path || strcmp(path, ".") == 0 || strcmp(path, "..") == 0) return QXString(".");
    if (strcmp(path, "/") == 0) return QXString("/");
    std::string p(path);
    if (p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return QXString(".");
    p.resize(slash);
    // Nothing is left when the only slash was the leading one, so the parent is the root.
    return p.empty() ? QXString("/") : QXString(p.c_str());
}

int InstUtil::createDirectory(const char *path, mode_t mode) {
    if (!path || !*path) return -1;
    std::string p(path);
    // Each '/' after the first character ends a prefix; the whole path is last.
    for (size_t i = 1; i <= p.size(); i++) {
        if (i < p.size() && p[i] != '/') continue;
        // "/a/b" is handled as "/a", then "/a/b", so each parent exists before its child is made.
        std::string prefix = p.substr(0, i);
        struct stat st;
        // stat follows symbolic links, so a link to a directory is accepted as a prefix.
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return -2;
        } else if (mkdir(prefix.c_str(), mode) != 0) {
            // Prefixes made before the failure stay in place.
            return -1;
        }
    }
    // An existing directory keeps its mode and a new one is subject to the creation mask, so
    // writability is tested at the end. access() judges by the real user id, not the effective
    // one.
    return access(path, W_OK) == 0 ? 0 : -3;
}

int InstUtil::isServerRoot(const char *dir) {
    return fileExists((std::string(dir ? dir : "") + "/.vantrosel").c_str());
}

// One of these directories is enough; a plain file of the same name does not count.
int InstUtil::isLegacyServerRoot(const char *dir) {
    const char *markers[] = {"/admin-serv", "/admserv", "/setup", "/userdb"};
    for (const char *m : markers)
        if (dirExists((std::string(dir ? dir : "") + m).c_str())) return 1;
    return 0;
}

int InstUtil::execProgram(const char *command, const char *dir) {
    // Taken before the change of directory, which affects the whole process, so that it can be
    // undone after the command.
    QXString here = getCurrentDir();
    // A failure to change directory is ignored: the command runs where we are.
    if (dir) (void)!chdir(dir);
    int status = system(command);
    if (dir && (const char *)here) (void)!chdir(here);
    // This is the wait status from system(), not the bare exit code; callers need WIFEXITED and
    // WEXITSTATUS to read it.
    return status;
}

int InstUtil::doUUEncode(const unsigned char *in, unsigned char *out, int len) {
    // Catches a negative len before the cast to size_t would turn it into a huge count.
    if (len <= 0) {
        if (out) out[0] = '\0';
        return 0;
    }
    // Column -1 turns line breaks off, so out needs 4*ceil(len/3)+1 bytes: 20 bytes of input take
    // 28 characters and the NUL.
    return ost_base64::encode(in, (size_t)len, reinterpret_cast<char *>(out), -1);
}
