/*
 * inst_util.h — questions an installer asks before it writes an install
 * cache: host name, domain and address, a free port, whether a user or
 * group can run a server, values recorded under a server root, and small
 * file and directory tests.
 *
 * InstUtil has static members only and keeps no state. An empty QXString
 * means the value is not known.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_INST_UTIL_H
#define OSTRAVELLE_INSTALL_UTIL_INST_UTIL_H

#include "../../conf/qxstring.h"

#include <sys/types.h>
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

class InstUtil {
public:
    InstUtil() = delete;

    /* "ServerName" of <root>/admin-serv/config/qx-admin.conf. */
    static QXString getDefaultHostName(const char *server_root);
    /* Dotted-decimal first address of host (null: guessHostname()). */
    static QXString getHostIpAddress(const char *host);
    /* "VantroselUser" / "VantroselGroup" of <root>/shared/config/vtusers.conf. */
    static QXString getDefaultUser(const char *server_root);
    static QXString getDefaultGroup(const char *server_root);
    /* "siepid" of <root>/admin-serv/config/adm.conf (colon form), as stored. */
    static QXString getAdmPwd(const char *server_root);
    /* System name immediately followed by its release. */
    static QXString getSysVersion();
    /* The domain from /etc/resolv.conf's "domain " line, else the system's
     * domain name; without a leading '.'; empty when neither tells. */
    static QXString guessDomain();
    /* The same, reading the resolver configuration at resolv_conf. */
    static QXString guessDomain(const char *resolv_conf);
    /* The host name, qualified with guessDomain() when it has no '.'. */
    static QXString guessHostname();

    /* 1 when a TCP socket can be bound to the port on any address. */
    static int portAvailable(int port);
    /* A free port in 1024..65534 drawn with rand(); keeps drawing. */
    static int guessPort();

    /* 0 usable, -1 unknown user, -2 not usable. */
    static int availUser(const char *user);
    /* 0 usable, -1 unknown user, -2 unknown group, -3 user not in group,
     * -4 not usable. */
    static int availGroup(const char *user, const char *group);
    /* Login name of the effective user; empty when it has no entry. */
    static QXString getSelfUserID();
    /* Current directory (at most 511 characters); empty on failure. */
    static QXString getCurrentDir();

    static int dirWritable(const char *path);
    static int fileExists(const char *path);
    static int dirExists(const char *path);
    /* 1 when the directory holds nothing but "." and ".."; 0 otherwise,
     * also when it cannot be opened. */
    static int dirEmpty(const char *path);
    /* Copies src over dst (destination first). 0 or the error number. */
    static int copyFile(const char *dst, const char *src);
    static QXString dirName(const char *path);
    /* 0 created or present and writable; -1 a creation failed; -2 a prefix
     * exists but is not a directory; -3 the result is not writable. */
    static int createDirectory(const char *path, mode_t mode);
    static int isServerRoot(const char *dir);
    static int isLegacyServerRoot(const char *dir);
    /* Runs command through the shell, in dir when given; the shell's status. */
    static int execProgram(const char *command, const char *dir);
    /* Base64 of len bytes into out, NUL-terminated; characters written. */
    static int doUUEncode(const unsigned char *in, unsigned char *out, int len);
};

OST_EXPORT_END

#endif
