/*
 * sanity.cpp — sanity_check: the tests a record must pass before an
 * install step uses it.
 *
 * The server identifier becomes part of directory and script names that
 * the product's own shell scripts use unquoted, so characters a shell
 * treats specially are refused. Component steps check only that; a server
 * step also checks the run-time user, the port, that the instance does not
 * exist yet, and the document root.
 */
#include "driver/server_config.h"

#include <cstring>

#include "driver/internal/composed_path.h"
#include "install/util/install_helpers.h"

namespace {

// In the order of the program's table: slash, blank, ampersand, semicolon,
// back quote, single quote, double quote, vertical bar, asterisk,
// exclamation mark, question mark, tilde, less-than, greater-than, caret,
// parentheses, brackets, braces, dollar sign, backslash.
const char kShellCharacters[23] = {'/', ' ', '&', ';', '`', '\'', '"', '|', '*', '!', '?', '~',
                                   '<', '>', '^', '(', ')', '[', ']', '{', '}', '$', '\\'};

// Messages of sanity_check.
const char kShellCharacter[] = "You used a shell-specific character in your server id (the character was %c).";
const char kInstanceExists[] = "Server root identifier already exists.";
const char kDocRootRelative[] = "Document root must be an absolute path.";

bool is_shell_character(char c) {
    for (char s : kShellCharacters) {
        if (c == s) return true;
    }
    return false;
}

}  // namespace

extern "C" const char *sanity_check(server_config_s *cf, int server, int component) {
    if (cf->server_id) {
        for (const char *p = cf->server_id; *p; ++p) {
            if (is_shell_character(*p))
                return formatError(kShellCharacter, *p);
        }
    }
    if (component != 0) return nullptr;

    const char *message = httpconf_checkuser(cf->server_user);
    if (message) return message;
    message = httpconf_checkport(cf->bind_address, cf->port);
    if (message) return message;

    const char *root = cf->server_root ? cf->server_root : "";
    const char *id = cf->server_id ? cf->server_id : "";
    ost_driver::ComposedPath instance =
        server ? ost_driver::compose_path("%s/%s-%s", root, "https", id) : ost_driver::compose_path("%s/%s", root, id);
    if (!instance || httpconf_exists(instance.get())) return kInstanceExists;

    if (!cf->doc_root || cf->doc_root[0] != '/') return kDocRootRelative;
    return nullptr;
}
