/*
 * homepage.cpp — the sample pages of a new document root, and the empty
 * key and certificate lists of a server root.
 *
 * The product ships its sample pages below bin/https/install/misc together
 * with docs.lst, which names them one per line, relative to that directory
 * and to the document root alike.
 */
#include "install/server/homepage.h"

#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"
#include "install/util/install_helpers.h"

#include <cerrno>
#include <cstring>
#include <string>

using ost_server::text;

extern "C" const char *copy_homepage_file(const char *server_root, server_config_s *cf, const char *name)
{
    std::string src = std::string(text(server_root)) + "/bin/https/install/misc/" + text(name);
    std::string dst = std::string(text(cf->doc_root)) + "/" + text(name);
    return httpconf_copy(src.c_str(), dst.c_str(), 0644);
}

extern "C" const char *make_homepage(const char *server_root, server_config_s *cf)
{
    const std::string docs = text(cf->doc_root);
    bool created = false;
    if (!httpconf_exists(docs.c_str())) {
        if (const char *msg = httpconf_mkdir_p(docs.c_str(), 0755))
            return msg;
        created = true;
    }
    // An existing home page is the owner's; never overwrite it.
    if (httpconf_exists((docs + "/home.html").c_str()) || httpconf_exists((docs + "/index.html").c_str()))
        return nullptr;

    std::string list = std::string(text(server_root)) + "/bin/https/install/misc/docs.lst";
    std::FILE *in = std::fopen(list.c_str(), "r");
    if (!in)
        return formatError(ost_server::kCannotOpenForReading, list.c_str(), std::strerror(errno));
    std::string line;
    while (ost_server::read_line(in, line)) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // A page missing from the distribution only costs that page.
        (void)copy_homepage_file(server_root, cf, line.c_str());
    }
    std::fclose(in);

    // A document root made here belongs to the server user as a whole; an
    // existing one keeps the owner it has.
    if (created)
        chown_tree_to_user(cf->server_user, docs.c_str());
    return nullptr;
}

namespace {

const char *create_empty_list(const char *server_root, const char *relative)
{
    std::string path = std::string(text(server_root)) + relative;
    if (int err = ost_server::write_whole_file(path, ""))
        return ost_server::cannot_write(path, err);
    return nullptr;
}

} // namespace

extern "C" const char *create_keys(const char *server_root, server_config_s *)
{
    return create_empty_list(server_root, "/Keys/keys.conf");
}

extern "C" const char *create_certs(const char *server_root, server_config_s *)
{
    return create_empty_list(server_root, "/Certs/certs.conf");
}
