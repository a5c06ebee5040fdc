/*
 * backup_tree.cpp — opening the backup tree of a configuration record's
 * instance. The tree itself is install/backup.
 */
#include "driver/server_config.h"
#include "install/backup/backup_tree.h"

#include <new>
#include <string>

extern "C" ADM_bkTree *getBackupTree(server_config_s *cf) {
    if (!cf || !cf->server_root || !cf->server_id)
        return nullptr;
    try {
        std::string conf = std::string(cf->server_root) + "/https-" + cf->server_id + "/conf_bk/backups.conf";
        return instADM_bk_initTree(cf->server_root, conf.c_str(), 0, 1);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
