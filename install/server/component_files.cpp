/*
 * component_files.cpp — writing, copying and registering one configuration
 * file of the Java or web publishing component (internal/component_files.h).
 */
#include "install/server/internal/component_files.h"

#include "install/backup/backup_tree.h"
#include "install/server/internal/component_messages.h"
#include "install/server/internal/instance_files.h"
#include "install/util/install_helpers.h"

#include <cstring>

namespace ost_server {

const char *write_config_file(const std::string &server_root, const char *server_id, const ConfigFile &file,
                              const std::string &text_in, ADM_bkTree *tree)
{
    const std::string instance = std::string("https-") + text(server_id);
    const std::string live = server_root + "/" + instance + "/config/" + file.name;
    const std::string work = server_root + "/" + instance + "/conf_bk/" + file.name;

    // Write, flush and close are all checked: a cut-off file on a full disk
    // is reported like one that could not be opened.
    if (int err = write_whole_file(live, text_in.c_str()))
        return file.full_stop ? formatError(kCannotWriteToStop, live.c_str(), std::strerror(err))
                              : cannot_write(live, err);
    if (const char *msg = httpconf_copy(live.c_str(), work.c_str(), 0644))
        return msg;

    // backups.conf stores paths relative to the server root; the live path
    // carries its line end as the tree keeps it.
    const std::string reg_path = instance + "/conf_bk/" + file.name;
    const std::string reg_live = instance + "/config/" + file.name + "\n";
    if (instADM_bk_addFile(tree, nullptr, reg_path.c_str(), reg_live.c_str(), nullptr) != 0)
        return file.no_backup;
    return nullptr;
}

const char *finish_tree(server_config_s *cf, ADM_bkTree *tree, const char *msg)
{
    if (msg) {
        std::string saved = msg;
        (void)instADM_bk_done(tree);
        return formatError("%s", saved.c_str());
    }
    if (int err = instADM_bk_done(tree)) {
        const std::string backups =
            std::string(text(cf->server_root)) + "/https-" + text(cf->server_id) + "/conf_bk/backups.conf";
        return cannot_write(backups, err);
    }
    return nullptr;
}

} // namespace ost_server
