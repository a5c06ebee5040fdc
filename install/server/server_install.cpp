/*
 * server_install.cpp — installServer, addConfig and installDummy.
 *
 * installServer builds an instance in a fixed order: directories, the
 * three scripts from the product's script generator, rotate, the empty
 * backups.conf and the backup tree, the configuration files, mime.types,
 * the home page; then, for an instance added to an existing server root,
 * the components installed there. A failing step returns its message and
 * leaves on disk what was made before it.
 */
#include "install/server/server_install.h"

#include "driver/package_registry.h"
#include "install/backup/backup_tree.h"
#include "install/server/components.h"
#include "install/server/homepage.h"
#include "install/server/internal/config_lines.h"
#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"
#include "install/server/internal/instance_walk.h"
#include "install/server/kestal_conf.h"
#include "install/server/obj_conf.h"
#include "install/util/install_helpers.h"

#include <prio.h>

#include <cerrno>
#include <cstring>
#include <string>

using ost_server::text;

namespace {

// Steps that write into the open backup tree: the configuration files,
// ACL ownership, mime.types and the home page.
const char *write_instance_files(server_config_s *cf, ADM_bkTree *tree, const std::string &root,
                                 const std::string &id, const std::string &instance_dir)
{
    if (const char *msg = create_kestal(cf, tree))
        return msg;
    if (const char *msg = create_obj(cf, tree))
        return msg;
    if (const char *msg = chownacl(root.c_str(), id.c_str(), cf->server_user))
        return msg;

    const std::string mime = root + "/bin/https/install/misc/mime.types";
    if (const char *msg = httpconf_copy(mime.c_str(), (instance_dir + "/config/mime.types").c_str(), 0644))
        return msg;
    const std::string work = root + "/https-" + id + "/conf_bk/mime.types";
    if (const char *msg = httpconf_copy(mime.c_str(), work.c_str(), 0644))
        return msg;
    std::string reg_path = "https-" + id + "/conf_bk/mime.types";
    std::string reg_live = "https-" + id + "/config/mime.types\n";
    if (instADM_bk_addFile(tree, nullptr, &reg_path[0], &reg_live[0], nullptr) != 0)
        return ost_server::kNoMimeTypesBackup;

    return make_homepage(root.c_str(), cf);
}

} // namespace

extern "C" const char *installServer(server_config_s *cf)
{
    if (!cf->installed[COMPONENT_SVRCORE])
        return ost_server::kServerCoreNotInstalled;
    if (!cf->selected[COMPONENT_SVRCORE] && !cf->new_instance)
        return nullptr;
    if (const char *msg = sanity_check(cf, 1, COMPONENT_SVRCORE))
        return msg;

    const std::string root = text(cf->server_root);
    const std::string id = text(cf->server_id);
    const std::string instance_dir = root + "/https-" + id;

    const std::string dirs[] = {instance_dir, instance_dir + "/config", root + "/https-" + id + "/conf_bk",
                                instance_dir + "/logs"};
    for (const std::string &dir : dirs) {
        errno = 0;
        if (httpconf_mkdir(dir.c_str(), 0755) != 0)
            return formatError(ost_server::kCannotCreateDirectory, dir.c_str(), std::strerror(errno));
    }

    if (const char *msg = ost_server::make_instance_scripts(root, instance_dir))
        return msg;

    if (const char *msg = chownlogs(instance_dir.c_str(), cf->server_user))
        return msg;

    std::string backups = root + "/https-" + id + "/conf_bk/backups.conf";
    if (int err = ost_server::write_whole_file(backups, ""))
        return ost_server::cannot_write(backups, err);

    std::string root_arg = root;
    ADM_bkTree *tree = instADM_bk_initTree(&root_arg[0], &backups[0], 0, 1);
    if (!tree)
        return ost_server::kCannotCreateBackupTree;

    if (const char *msg = write_instance_files(cf, tree, root, id, instance_dir)) {
        // Close the tree even so: backups.conf then lists the working
        // copies made before the failure, and no stream or memory is left
        // behind. The message may live in the formatError buffer, so it is
        // kept across the close.
        std::string saved = msg;
        (void)instADM_bk_done(tree);
        return formatError("%s", saved.c_str());
    }
    // Closing writes backups.conf; a full disk must not pass for success.
    if (int err = instADM_bk_done(tree))
        return ost_server::cannot_write(backups, err);

    if (!cf->new_instance)
        return nullptr;
    if (const char *msg = installJava(cf))
        return msg;
    if (const char *msg = installWebPub(cf))
        return msg;
    return installWAI(cf);
}

namespace ost_server {

const char *for_each_instance(server_config_s *cf, const InstanceStep &step)
{
    PRDir *dir = PR_OpenDir(text(cf->server_root));
    if (!dir)
        return kCannotOpenServerRoot;

    char *const saved_id = cf->server_id;
    char *const saved_doc_root = cf->doc_root;
    // The record points into these for the time of one instance's step. An
    // instance whose obj.conf names no document root gets the value the
    // record had on entry, never the root of the instance walked before it
    // (the directory order is arbitrary).
    std::string id;
    std::string doc_root;
    const char *result = nullptr;

    while (PRDirEntry *entry = PR_ReadDir(dir, PR_SKIP_HIDDEN)) {
        const char *name = entry->name;
        if (std::strncmp(name, "https-", 6) != 0 || std::strcmp(name, "https-admserv") == 0)
            continue;
        id = name + 6;
        cf->server_id = &id[0];
        cf->doc_root = saved_doc_root;

        std::string path = std::string(text(cf->server_root)) + "/https-" + id + "/config/obj.conf";
        std::FILE *in = std::fopen(path.c_str(), "r");
        if (!in) {
            result = formatError(kCannotReadObjConf, path.c_str());
            break;
        }
        // The instance's document root is that of its first document-root
        // line; lines for per-address roots ("address=") are passed over.
        std::string line;
        while (read_line(in, line)) {
            if (line.find("document-root") == std::string::npos || line.find("address=") != std::string::npos)
                continue;
            size_t at = line.find("root=");
            if (at != std::string::npos) {
                at += 5;
                if (at < line.size() && line[at] == '"')
                    ++at;
                size_t end = line.find_first_of("\"\n", at);
                doc_root = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
                cf->doc_root = &doc_root[0];
            }
            break;
        }
        std::fclose(in);

        if (const char *msg = step(cf)) {
            result = msg;
            break;
        }
    }

    PR_CloseDir(dir);
    cf->server_id = saved_id;
    cf->doc_root = saved_doc_root;
    return result;
}

} // namespace ost_server

extern "C" const char *addConfig(server_config_s *cf, int component)
{
    return ost_server::for_each_instance(cf, [component](server_config_s *instance) -> const char * {
        if (component == COMPONENT_JAVA)
            return createJavaConfig(instance);
        if (component == COMPONENT_WEBPUB)
            return createWebPubConfig(instance);
        return ost_server::kNothingToAdd;
    });
}

extern "C" const char *installDummy(server_config_s *cf, int component)
{
    // The flags arrays have one entry per component; anything else cannot
    // be registered.
    if (component < 0 || component >= COMPONENT_COUNT)
        return ost_server::kCannotRegisterPackage;
    if (cf->installed[component])
        return nullptr;
    if (const char *msg = sanity_check(cf, 1, -1))
        return msg;
    if (cf->selected[component]) {
        if (const char *msg = registerPackage(cf, component))
            return msg;
    }
    createIndexList(cf);
    return nullptr;
}
