/*
 * admin_support.cpp — the administration server's support writers and the
 * text helpers they use. A file counts as written only when every write
 * and its close succeeded.
 */
#include "install/admin/admin_support.h"
#include "install/util/inst_util.h"
#include "install/util/internal/finish_file.h"
#include "install/util/install_helpers.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAdminDir[] = "https-admserv";
const char kProductLine[] = "https:Vostrana Ostravelle Server\n";

const char kErrMkdir[] = "ERROR: httpconf_mkdir failed [%s]\n";
const char kErrFopen[] = "ERROR: fopen failed [%s]\n";

std::string adminPath(const char *root, const char *rest) {
    return std::string(root) + "/" + kAdminDir + "/" + rest;
}


// Opens path for writing (created or truncated) readable by its owner
// only, before anything is written: the administrator's password file
// holds the password hash. As the superuser the file is given to the owner
// of *owner (the copied file's owner, the server user who reads it). Null
// on failure.
FILE *createOwnerOnly(const std::string &path, const struct stat *owner) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // An existing file keeps its mode through O_TRUNC; narrow it too.
    bool ok = fchmod(fd, 0600) == 0;
    if (ok && owner && geteuid() == 0) ok = fchown(fd, owner->st_uid, owner->st_gid) == 0;
    FILE *f = ok ? fdopen(fd, "w") : nullptr;
    if (!f) close(fd);
    return f;
}

bool uriSafe(unsigned char c) {
    return (c >= '-' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

}  // namespace

extern "C" const char installuuset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

extern "C" void escape_ldap_uri(char *dest, const char *source) {
    if (!dest || !source) return;
    static const char hex[] = "0123456789ABCDEF";
    char *d = dest + strlen(dest);
    for (const unsigned char *s = (const unsigned char *)source; *s; s++) {
        if (uriSafe(*s)) {
            *d++ = (char)*s;
        } else {
            *d++ = '%';
            *d++ = hex[*s >> 4];
            *d++ = hex[*s & 15];
        }
    }
    *d = '\0';
}

extern "C" int do_uuencode(const unsigned char *in, unsigned char *out, int len) {
    return InstUtil::doUUEncode(in, out, len);
}

extern "C" void CreateDbswitch(char *, FILE *out, char *url, char *base_dn, char *bind_dn,
                               char *bind_password) {
    if (!out) return;
    if (!url || !*url || !base_dn) {
        fputs("directory default null:///none\n", out);
        return;
    }
    size_t cap = 3 * strlen(base_dn) + 1;
    char *escaped = static_cast<char *>(calloc(cap, 1));
    if (escaped) {
        escape_ldap_uri(escaped, base_dn);
        fprintf(out, "directory default %s/%s\n", url, escaped);
        free(escaped);
    } else {
        fprintf(out, "directory default %s\n", url);
    }
    if (!bind_dn || !*bind_dn) return;
    fprintf(out, "default:binddn %s\n", bind_dn);
    if (!bind_password || !*bind_password) return;
    size_t len = strlen(bind_password);
    char *encoded = static_cast<char *>(malloc(4 * (len / 3 + 1) + 1));
    if (!encoded) return;
    do_uuencode(reinterpret_cast<const unsigned char *>(bind_password),
                reinterpret_cast<unsigned char *>(encoded), (int)len);
    fprintf(out, "default:encoded bindpw %s\n", encoded);
    free(encoded);
}

extern "C" char *make_shexp(const char *list) {
    if (!list) return nullptr;
    std::string text;
    bool comma = false;
    for (const char *p = list; *p; p++) {
        if (*p == ' ') continue;
        if (*p == ',') {
            comma = true;
            text += '|';
        } else {
            text += *p;
        }
    }
    if (comma) text = "(" + text + ")";
    return strdup(text.c_str());
}

extern "C" int CreateAdminQxAdminConfFile(char *root, char *server_name, char *port, char *user,
                                          char *hosts, char *addresses, char *backups) {
    if (!root) return 0;
    std::string path = adminPath(root, "config/qx-admin.conf");
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return 0;
    fprintf(f, "CorvaneRoot %s\n", root);
    fprintf(f, "Port %s\n", port);
    fprintf(f, "User %s\n", user);
    fprintf(f, "ErrorLog %s/%s/logs/errors\n", root, kAdminDir);
    fprintf(f, "AccessLog %s/%s/logs/access\n", root, kAdminDir);
    fprintf(f, "PidLog %s/%s/logs/pid\n", root, kAdminDir);
    fprintf(f, "ServerName %s\n", server_name);
    fprintf(f, "Backups %s\n", backups ? backups : "10");
    fprintf(f, "AdminUsers %s/%s/config/admpw\n", root, kAdminDir);
    if (hosts && *hosts) {
        char *shexp = make_shexp(hosts);
        fprintf(f, "Hosts %s\n", shexp ? shexp : "");
        free(shexp);
    }
    if (addresses && *addresses) {
        char *shexp = make_shexp(addresses);
        fprintf(f, "Addresses %s\n", shexp ? shexp : "");
        free(shexp);
    }
    return ostutil::finish_file(f) ? 1 : 0;
}

extern "C" int CreateAdminServersLstFile(char *root) {
    if (!root) return 0;
    std::string path = adminPath(root, "config/servers.lst");
    bool ends_line = true;
    if (FILE *in = fopen(path.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, in)) {
            if (strcmp(line, kProductLine) == 0) {
                fclose(in);
                return 1;
            }
            size_t n = strlen(line);
            if (n > 0) ends_line = line[n - 1] == '\n';
        }
        fclose(in);
    }
    FILE *out = fopen(path.c_str(), "a");
    if (!out) return 0;
    // A last line without its line end must not swallow the product line.
    if (!ends_line) fputc('\n', out);
    fputs(kProductLine, out);
    return ostutil::finish_file(out) ? 1 : 0;
}

extern "C" int CreateAdminLogsDirectory(char *root) {
    if (!root) return 0;
    std::string path = adminPath(root, "logs");
    if (httpconf_mkdir_p(path.c_str(), 0755) != nullptr) {
        fprintf(stderr, kErrMkdir, path.c_str());
        return 0;
    }
    return 1;
}

extern "C" int CopyAdminAdmpwFile(char *root, char *source_dir) {
    if (!root || !source_dir) return 0;
    std::string src = std::string(source_dir) + "/admpw";
    FILE *in = fopen(src.c_str(), "r");
    if (!in) return 0;
    struct stat src_st;
    bool have_owner = fstat(fileno(in), &src_st) == 0;
    char line[1024];
    if (!fgets(line, sizeof line, in)) line[0] = '\0';
    fclose(in);
    std::string dst = adminPath(root, "config/admpw");
    FILE *out = createOwnerOnly(dst, have_owner ? &src_st : nullptr);
    if (!out) return 0;
    fputs(line, out);
    return ostutil::finish_file(out) ? 1 : 0;
}

extern "C" int CreateAdminAdmpwFile(void) { return 1; }

extern "C" int CreateLdapDefaultSwitch(char *root) {
    if (!root) return 0;
    const char *dirs[] = {"userdb", "userdb/ldap", "userdb/ldap/config", "userdb/ldap/db"};
    for (const char *d : dirs) {
        std::string path = std::string(root) + "/" + d;
        if (httpconf_mkdir(path.c_str(), 0755) != 0) {
            fprintf(stderr, kErrMkdir, path.c_str());
            return 0;
        }
    }
    std::string path = std::string(root) + "/userdb/ldap/config/lcache.conf";
    FILE *f = fopen(path.c_str(), "w");
    if (!f) {
        fprintf(stderr, kErrFopen, path.c_str());
        return 0;
    }
    fputs("#############################\n"
          "# local database definition #\n"
          "#############################\n"
          "suffix\t\t\"\"\n"
          "\n"
          "index\t\tentrydn\t\teq\n"
          "index\t\tcn,sn\t\teq,sub,approx\n"
          "index\t\tmail\t\teq,sub\n"
          "index\t\tuid\t\teq\n"
          "index\t\tdefault\t\tnone\n"
          "\n",
          f);
    fprintf(f, "directory\t%s/%s\n", root, "userdb/ldap/db");
    fprintf(f, "lockfile\t%s/%s/lock\n", root, "userdb/ldap/db");
    fputs("dbcachesize\t100000\nlookthrough\t10\n", f);
    if (!ostutil::finish_file(f)) {
        fprintf(stderr, kErrFopen, path.c_str());
        return 0;
    }
    return 1;
}

extern "C" void ConvertNtSlashesToUnix(const char *source, char *dest) {
    if (!source || !dest) return;
    for (; *source; source++, dest++) *dest = (*source == '\\') ? '/' : *source;
}
