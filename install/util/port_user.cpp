/*
 * port_user.cpp — can a server bind this port, and run as this user?
 *
 * The port test really binds a socket; the user test, run as root, really
 * gives a probe file to the user, since some systems refuse to give files
 * to certain accounts.
 */
#include "install/util/install_helpers.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "install/util/internal/helper_messages.h"
#include "install/util/internal/ownership_probe.h"

using namespace ost_util_msg;

extern "C" int trybind(const char *host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        close(fd);
        return -1;
    }
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = host ? inet_addr(host) : htonl(INADDR_ANY);
    sa.sin_port = htons((unsigned short)port);
    int result = bind(fd, (struct sockaddr *)&sa, sizeof sa);
    int saved = errno;
    if (result == 0) listen(fd, 5);
    close(fd);
    // The caller tells "in use" from "needs root" by errno.
    errno = saved;
    return result == 0 ? 0 : -1;
}

extern "C" int tryuser(const char *user) {
    if (!user) return -1;
    setpwent();
    struct passwd *pw = getpwnam(user);
    if (!pw) {
        endpwent();
        return -1;
    }
    uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    endpwent();
    if (geteuid() != 0) return 0;

    return ost_util::probe_ownership("trychown", uid, gid) != 0 ? -2 : 0;
}

extern "C" const char *httpconf_checkuser(const char *user) {
    switch (tryuser(user)) {
    case -2:
        return kUserNotAllowed;
    case -1:
        return formatError(kUserNotFound, user ? user : "(null)");
    default:
        return nullptr;
    }
}

extern "C" const char *httpconf_checkport(const char *host, const char *port) {
    const char *text = port ? port : "";
    // Same value as atoi (strtol narrowed to int), without atoi's undefined
    // behaviour on overflow. Printing it back rejects leading zeros, signs,
    // blanks, trailing characters and the empty text in one comparison.
    int number = (int)strtol(text, nullptr, 10);
    char back[32];
    snprintf(back, sizeof back, "%d", number);
    if (strcmp(back, text) != 0) return formatError(kPortText, text);
    if (number < 1 || number > 65535) return formatError(kPortRange, number);
    if (trybind(host, number) == 0) return nullptr;
    if (errno == EADDRINUSE) return formatError(kPortInUse, number);
    if (errno == EACCES) return kPortNeedsRoot;
    return formatError(kPortUnavailable, number);
}
