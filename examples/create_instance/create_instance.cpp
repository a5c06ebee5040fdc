/*
 * create_instance — creates a web server instance in a server root through
 * the exported install API, the way the product's installer does after
 * setupjre has configured the Java runtime:
 *
 *   create_instance SERVER_ROOT [MACHINE_NAME [PORT]]
 *
 * The record is filled by set_defaults (machine name: this host's name
 * when none is given), the server core is marked installed and chosen,
 * the server runs as the calling user, and the port is the one given or
 * else one that is free right now. The server root must hold the product's
 * files below bin/https (perl, the script generator and its templates,
 * rotate, mime.types, docs.lst and the sample pages).
 *
 * Prints the instance directory and exits 0, or prints "ERROR: " and the
 * install library's message and exits 1.
 */
#include "driver/server_config.h"
#include "install/server/server_install.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A port no one listens on at the moment, picked by the system.
std::string free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return "8080";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    std::string port = "8080";
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = std::to_string(ntohs(a.sin_port));
    close(s);
    return port;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s SERVER_ROOT [MACHINE_NAME [PORT]]\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    std::string machine;
    if (argc > 2) {
        machine = argv[2];
    } else {
        char host[256] = "localhost";
        if (gethostname(host, sizeof host - 1) != 0)
            std::snprintf(host, sizeof host, "localhost");
        host[sizeof host - 1] = '\0';
        machine = host;
    }
    std::string port = argc > 3 ? argv[3] : free_port();
    struct passwd *me = getpwuid(geteuid());
    std::string user = me ? me->pw_name : "nobody";

    server_config_s cf{};
    set_defaults(&root[0], &machine[0], &cf);
    cf.installed[COMPONENT_SVRCORE] = 1;
    cf.selected[COMPONENT_SVRCORE] = 1;
    cf.port = &port[0];
    cf.server_user = &user[0];

    int status = 0;
    if (const char *msg = installServer(&cf)) {
        std::fprintf(stderr, "ERROR: %s\n", msg);
        status = 1;
    } else {
        std::printf("Created instance %s/https-%s (port %s, documents in %s)\n", cf.server_root, cf.server_id,
                    cf.port, cf.doc_root);
    }
    // The two texts set_defaults allocated belong to this program.
    std::free(cf.server_id);
    std::free(cf.doc_root);
    return status;
}
