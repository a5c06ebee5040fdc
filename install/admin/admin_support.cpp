/*
 * admin_support.cpp — the administration server's support writers and the
 * text helpers they use. Every file goes through the library's file
 * writer: it counts as written only when every write, the fsync, the close
 * and the rename into place succeeded, and a failure leaves the previous
 * file whole.
 */
#include "install/admin/admin_support.h"
#include "conf/internal/file_writer.h"
#include "install/util/inst_util.h"
#include "install/util/install_helpers.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// adminPath() and the log, pid and password paths written into qx-admin.conf share this name, so
// the files and the configuration agree on one place.
const char kAdminDir[] = "https-admserv";
const char kProductLine[] = "https:Vostrana Ostravelle Server\n";

const char kErrMkdir[] = "ERROR: httpconf_mkdir failed [%s]\n";
const char kErrFopen[] = "ERROR: fopen failed [%s]\n";

std::string adminPath(const char *root, const char *rest) {
    return std::string(root) + "/" + kAdminDir + "/" + rest;
}


// The range from '-' to '9' also takes in '.' and '/'. A '%' lies outside, so text that is already
// escaped is escaped again: "%20" becomes "%2520".
bool uriSafe(unsigned char c) {
    return (c >= '-' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

}  // namespace

extern "C" const char installuuset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

extern "C" void escape_ldap_uri(char *dest, const char *source) {
    if (!dest || !source) return;
    static const char hex[] = "0123456789ABCDEF";
    char *d = dest + strlen(dest);
    // Unsigned bytes keep both table indexes within 0 to 15 for bytes above 127. A ',' is 0x2C, so
    // its halves 2 and 12 give "%2C".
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
    // Without a URL or a base DN the bind lines are left out too, whatever the bind arguments
    // hold. An empty base DN is accepted and leaves nothing after the '/'.
    if (!url || !*url || !base_dn) {
        fputs("directory default null:///none\n", out);
        return;
    }
    // Each byte can grow to three characters, so a 10-byte base DN needs up to 31 with the
    // terminator. The memory must be zeroed because escape_ldap_uri() looks for the end of the
    // text already in it.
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
    // Each started group of 3 bytes gives 4 characters: 10 bytes take 16 plus the terminator, and
    // 4 * (10 / 3 + 1) + 1 is 17. A multiple of 3 gets one spare group.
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
        // Only the space character is dropped, not tabs. "a.com, b.com" becomes "(a.com|b.com)",
        // while a single "a.com" stays without parentheses.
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
    ost_fs::FileWriter f;
    if (f.open(path.c_str()) != 0) return 0;
    f.print("CorvaneRoot %s\n", root);
    f.print("Port %s\n", port);
    f.print("User %s\n", user);
    f.print("ErrorLog %s/%s/logs/errors\n", root, kAdminDir);
    f.print("AccessLog %s/%s/logs/access\n", root, kAdminDir);
    f.print("PidLog %s/%s/logs/pid\n", root, kAdminDir);
    f.print("ServerName %s\n", server_name);
    f.print("Backups %s\n", backups ? backups : "10");
    f.print("AdminUsers %s/%s/config/admpw\n", root, kAdminDir);
    if (hosts && *hosts) {
        char *shexp = make_shexp(hosts);
        f.print("Hosts %s\n", shexp ? shexp : "");
        free(shexp);
    }
    if (addresses && *addresses) {
        char *shexp = make_shexp(addresses);
        f.print("Addresses %s\n", shexp ? shexp : "");
        free(shexp);
    }
    // The results of the single print() calls are not looked at; what commit() returns decides
    // between 1 and 0.
    return f.commit() == 0 ? 1 : 0;
}

extern "C" int CreateAdminServersLstFile(char *root) {
    if (!root) return 0;
    std::string path = adminPath(root, "config/servers.lst");
    // Starts true so that an empty list gets the product line with no blank line before it.
    bool ends_line = true;
    // The list is read whole and written back with the product line added,
    // so a full disk leaves the previous list as it was.
    std::string content;
    if (FILE *in = fopen(path.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, in)) {
            // The comparison includes the line end. A list that already holds the line is left
            // untouched, so repeated calls do not add another.
            if (strcmp(line, kProductLine) == 0) {
                fclose(in);
                return 1;
            }
            size_t n = strlen(line);
            content.append(line, n);
            // A line longer than 1023 characters arrives in pieces; the last piece read decides,
            // so the flag describes the end of the file.
            if (n > 0) ends_line = line[n - 1] == '\n';
        }
        // fgets() returns null both at the end and on an error. Writing back a list cut short by
        // an error would lose entries, so the stream is asked before it is closed.
        bool read_ok = !ferror(in);
        fclose(in);
        if (!read_ok) return 0;
    }
    // A last line without its line end must not swallow the product line.
    if (!ends_line) content += '\n';
    content += kProductLine;
    return ost_fs::replace_file(path.c_str(), content) == 0 ? 1 : 0;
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
    // Taken from the open stream, so the owner belongs to the very file whose line is read. If
    // this fails, src_st is unset and the ownership step below is skipped.
    bool have_owner = fstat(fileno(in), &src_st) == 0;
    char line[1024];
    if (!fgets(line, sizeof line, in)) line[0] = '\0';
    fclose(in);
    std::string dst = adminPath(root, "config/admpw");
    // The password hash is readable by its owner only, whatever mode an
    // earlier file had; as the superuser the file is given to the copied
    // file's owner (the server user who reads it).
    ost_fs::WriteOptions options = ost_fs::with_mode(ost_fs::kSecretMode, true);
    if (have_owner && geteuid() == 0) {
        options.give_owner = true;
        options.uid = src_st.st_uid;
        options.gid = src_st.st_gid;
    }
    return ost_fs::replace_file(dst.c_str(), line, options) == 0 ? 1 : 0;
}

extern "C" int CreateAdminAdmpwFile(void) { return 1; }

extern "C" int CreateLdapDefaultSwitch(char *root) {
    if (!root) return 0;
    // Parents stand before their children, so each directory has its parent by the time it is
    // made. A failure leaves the directories made so far in place.
    const char *dirs[] = {"userdb", "userdb/ldap", "userdb/ldap/config", "userdb/ldap/db"};
    for (const char *d : dirs) {
        std::string path = std::string(root) + "/" + d;
        if (httpconf_mkdir(path.c_str(), 0755) != 0) {
            fprintf(stderr, kErrMkdir, path.c_str());
            return 0;
        }
    }
    std::string path = std::string(root) + "/userdb/ldap/config/lcache.conf";
    ost_fs::FileWriter f;
    if (f.open(path.c_str()) != 0) {
        fprintf(stderr, kErrFopen, path.c_str());
        return 0;
    }
    f.put("#############################\n"
          "# local database definition #\n"
          "#############################\n"
          "suffix\t\t\"\"\n"
          "\n"
          "index\t\tentrydn\t\teq\n"
          "index\t\tcn,sn\t\teq,sub,approx\n"
          "index\t\tmail\t\teq,sub\n"
          "index\t\tuid\t\teq\n"
          "index\t\tdefault\t\tnone\n"
          "\n");
    f.print("directory\t%s/%s\n", root, "userdb/ldap/db");
    f.print("lockfile\t%s/%s/lock\n", root, "userdb/ldap/db");
    f.put("dbcachesize\t100000\nlookthrough\t10\n");
    // A failed commit prints the same text as a failed open, so "fopen failed" can also mean that
    // writing or renaming the file failed.
    if (f.commit() != 0) {
        fprintf(stderr, kErrFopen, path.c_str());
        return 0;
    }
    return 1;
}

extern "C" void ConvertNtSlashesToUnix(const char *source, char *dest) {
    if (!source || !dest) return;
    // Each character is read before its position is written, so source and dest may be the same
    // buffer; the text then keeps its own terminator.
    for (; *source; source++, dest++) *dest = (*source == '\\') ? '/' : *source;
}
