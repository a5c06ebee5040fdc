/*
 * admin_install.cpp — installAdmin and the administration server's
 * kestal.conf, obj.conf, ACL file, permission-denied page and product list.
 *
 * The administration server is built like an instance, with the same
 * tools as installServer (InstanceFile, the script steps, the cipher and
 * log lines), under its own fixed name "https-admserv" and with its own
 * default object, which checks the administrator's password file before
 * anything else.
 */
#include "install/admin/admin_install.h"

#include "driver/package_registry.h"
#include "install/admin/admin_support.h"
#include "install/admin/password.h"
#include "install/backup/backup_tree.h"
#include "install/server/internal/config_lines.h"
#include "install/server/internal/instance_files.h"
#include "install/util/install_helpers.h"
#include "install/util/internal/shell_word.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ost_server::InstanceFile;
using ost_server::text;

namespace {

const char kAdminName[] = "https-admserv";

// Messages of installAdmin and its writers.
const char kMkdirFailed[] = "mkdir %s failed (%s)";             // directory, error
const char kProblemDbswitch[] = "Problem creating dbswitch.conf";
const char kProblemAdmpw[] = "Problem creating admpw file";
const char kCannotWriteTo[] = "Cannot write to %s (%s).";      // path, error
const char kCannotCreateBackupTree[] = "Cannot create backup tree.";
const char kNoMimeTypesBackup[] = "Could not create backup for mime.types";
const char kNoKestalBackup[] = "Could not add kestal.conf to backups.";
const char kNoObjBackup[] = "Could not add obj.conf to backups";
// Warnings: the ACL file and the deny page are not worth stopping for.
const char kWarnAclDirectory[] = "httpconf_mkdir:  failed %s\n"; // directory
const char kWarnAclFile[] = "failed open  ACLFile %s\n";         // path
const char kWarnDenyPage[] = "Could not write file %s\n";        // path
const char kWarnDnsSetting[] = "Ignoring " ADMIN_DNS_VARIABLE ": it is empty or holds a quote, a backslash "
                               "or a control character; admdns is \"" ADMIN_DNS_DEFAULT "\"\n";

const int kRqThrottle = 512;

// The files copied from the product's distribution into the
// administration server's config directory.
const char *const kGatewayFiles[] = {"dsgw.conf", "dsgw-language.conf", "dsgw-orgperson.conf", "dsgwfilter.conf",
                                     "dsgwsearchprefs.conf"};

// Only the administrator may use everything; the user environment is open
// to every authenticated user, with the deny page for the rest.
const char kAdminAcl[] =
    "version 3.0;\n"
    "acl \"admin-defaults\";\n"
    "authenticate(user, group)  {\n"
    "    method=\"basic\";\n"
    "    database=\"default\";\n"
    "};\n"
    "deny with uri=\"/user-environment/bin/index\";\n"
    "allow absolute (all) user=\"%s\";\n"
    "\n"
    "acl user-environment;\n"
    "authenticate(user, group)  {\n"
    "    method=\"basic\";\n"
    "    database=\"default\";\n"
    "};\n"
    "\n"
    "deny with file=\"%s/admin-denymsg.html\";\n"
    "allow (all) user=\"*\";\n"
    "\n";

const char kAdminObjectRest[] =
    "PathCheck fn=\"check-acl\" acl=\"admin-defaults\"\n"
    "PathCheck fn=\"unix-uri-clean\"\n"
    "PathCheck fn=find-index index-names=\"index.html\"\n"
    "ObjectType fn=\"admin-ftype\"\n"
    "Service fn=\"send-cgi\" type=\"kestal-internal/cgi\"\n"
    "Service fn=\"imagemap\" method=\"GET\" type=\"kestal-internal/imagemap\"\n"
    "Service fn=\"send-file\" method=\"GET\"\n"
    "Error fn=\"admin-error\" reason=\"server error\"\n"
    "AddLog fn=\"flex-log\" name=\"access\"\n"
    "</Object>\n"
    "\n"
    "<Object name=\"user-environment\">\n"
    "PathCheck fn=\"check-acl\" acl=\"user-environment\"\n"
    "</Object>\n"
    "\n";

// No closing HTML tag, and alink without '#': the page as the console
// has always shown it.
const char kDenyPage[] =
    "<HTML>\n"
    "<BODY bgcolor=#C0C0C0 link=\"#0000EE\" vlink=\"#551A8B\" alink=\"FF0000\">\n"
    "<div align=center>\n"
    "<HR>\n"
    "<FONT size=+2>Permission Denied</FONT>\n"
    "<HR>\n"
    "</div>\n"
    "\n"
    "<p>You do not have permission to access this part of the admin server.</p>\n"
    "</BODY>\n";

// A host pattern goes between double quotes of one obj.conf line.
bool usable_dns_pattern(const char *s)
{
    if (!s || !*s)
        return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        if (*p == '"' || *p == '\\' || *p < 0x20 || *p == 0x7f)
            return false;
    }
    return true;
}

// The options of a file that holds a secret: readable by its owner only,
// whatever mode an earlier file had, and as the superuser given to the
// server user, who must be able to read it. An unknown user is left to
// chownlogs to report.
ost_fs::WriteOptions secret_options(const char *server_user)
{
    ost_fs::WriteOptions options = ost_fs::with_mode(ost_fs::kSecretMode, true);
    if (geteuid() == 0 && server_user) {
        if (const struct passwd *pw = getpwnam(server_user)) {
            options.give_owner = true;
            options.uid = pw->pw_uid;
            options.gid = pw->pw_gid;
        }
    }
    return options;
}

const char *cannot_write(const std::string &path, int err)
{
    return formatError(kCannotWriteTo, path.c_str(), std::strerror(err));
}

const char *write_dbswitch(server_config_s *cf, const std::string &root)
{
    const std::string path = root + "/userdb/dbswitch.conf";
    // CreateDbswitch writes to a stream: it writes into memory, and the
    // text reaches the file whole or not at all.
    char *content = nullptr;
    size_t size = 0;
    std::FILE *fp = open_memstream(&content, &size);
    if (!fp)
        return kProblemDbswitch;
    std::string root_arg = root;
    CreateDbswitch(&root_arg[0], fp, cf->ldap_url, cf->ldap_base_dn, cf->ldap_bind_dn, cf->ldap_bind_password);
    bool composed = std::fflush(fp) == 0 && !std::ferror(fp);
    composed = std::fclose(fp) == 0 && composed;
    InstanceFile out;
    if (composed && content && out.open(path, secret_options(cf->server_user)))
        out.put(std::string(content, size));
    std::free(content);
    if (!composed || out.close() != 0)
        return kProblemDbswitch;
    return nullptr;
}

// The administrator's name and password hash, one line without a line end.
const char *write_admpw(server_config_s *cf, const std::string &admin_dir)
{
    char *hash = https_sha1_pw_enc(cf->admin_password);
    InstanceFile out;
    if (!out.open(admin_dir + "/config/admpw", secret_options(cf->server_user))) {
        std::free(hash);
        return kProblemAdmpw;
    }
    out.print("%s:%s", text(cf->admin_user), text(hash));
    std::free(hash);
    if (out.close() != 0)
        return kProblemAdmpw;
    return nullptr;
}

// The generated ACL file of the administration server, made only when it
// does not exist yet.
void make_admin_acl(const std::string &root, const std::string &acl_path, const server_config_s *cf)
{
    if (httpconf_exists(acl_path.c_str()))
        return;
    const std::string dir = root + "/httpacl";
    if (httpconf_mkdir(dir.c_str(), 0755) != 0)
        printWarning(kWarnAclDirectory, dir.c_str());
    InstanceFile acl;
    if (!acl.open(acl_path)) {
        printWarning(kWarnAclFile, acl_path.c_str());
        return;
    }
    acl.print(kAdminAcl, text(cf->admin_user), root.c_str());
    // An existing ACL file is never rewritten, so one that cannot be
    // written whole never appears.
    if (acl.close() != 0)
        printWarning(kWarnAclFile, acl_path.c_str());
}

// The console start script, written only when nothing of that name exists
// (not even a link, which is never followed). A script that cannot be
// written whole never appears.
void make_startconsole(const server_config_s *cf, const std::string &root)
{
    const std::string path = root + "/startconsole";
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        return;
    const std::string url = std::string("http://") + text(cf->server_name) + ":" + text(cf->port) + "/";
    InstanceFile out;
    if (!out.open(path, ost_fs::with_mode(ost_fs::kScriptMode, true)))
        return;
    out.print("#!/bin/sh\n%s\necho \"Launching browser....\"\nvostrana %s &\n",
              ost_util::shell_word(root + "/https-admserv/start").c_str(), ost_util::shell_word(url).c_str());
    (void)out.close();
}

// Steps that run while the backup tree is open.
const char *write_admin_files(server_config_s *cf, ADM_bkTree *tree, const std::string &root,
                              const std::string &admin_dir)
{
    if (const char *msg = create_admin_kestal(root.c_str(), cf, tree))
        return msg;
    if (const char *msg = create_admin_obj(root.c_str(), cf, tree))
        return msg;
    if (const char *msg = chownacl(root.c_str(), cf->server_id, cf->server_user))
        return msg;
    create_admin_denymsg((root + "/httpacl/admin-denymsg.html").c_str());

    const std::string misc = root + "/bin/https/install/misc/";
    const std::string mime = misc + "mime.types";
    if (const char *msg = httpconf_copy(mime.c_str(), (admin_dir + "/config/mime.types").c_str(), 0644))
        return msg;
    if (const char *msg = httpconf_copy(mime.c_str(), (admin_dir + "/conf_bk/mime.types").c_str(), 0644))
        return msg;
    if (instADM_bk_addFile(tree, nullptr, "https-admserv/conf_bk/mime.types", "https-admserv/config/mime.types\n",
                           nullptr) != 0)
        return kNoMimeTypesBackup;

    for (const char *name : kGatewayFiles) {
        if (const char *msg = httpconf_copy((misc + name).c_str(), (admin_dir + "/config/" + name).c_str(), 0644))
            return msg;
    }
    if (const char *msg =
            httpconf_copy((misc + "certmap.conf").c_str(), (root + "/userdb/certmap.conf").c_str(), 0644))
        return msg;

    const std::string cron = admin_dir + "/config/cron.conf";
    const std::string qx_cron = admin_dir + "/config/qx-cron.conf";
    const std::string scheduler = "ConfFile " + root + "/https-admserv/config/cron.conf\nDir /tmp\nStatus on\n";
    if (int err = ost_server::write_whole_file(qx_cron, scheduler.c_str()))
        return cannot_write(qx_cron, err);
    if (int err = ost_server::write_whole_file(cron, "\n"))
        return cannot_write(cron, err);

    make_startconsole(cf, root);
    return nullptr;
}

} // namespace

extern "C" const char *admin_dns_pattern(void)
{
    const char *value = std::getenv(ADMIN_DNS_VARIABLE);
    return usable_dns_pattern(value) ? value : ADMIN_DNS_DEFAULT;
}

extern "C" const char *installAdmin(server_config_s *cf)
{
    if (cf->installed[COMPONENT_SVRCORE])
        return nullptr;
    if (const char *msg = sanity_check(cf, 0, 0))
        return msg;

    const std::string root = text(cf->server_root);
    const std::string admin_dir = root + "/" + kAdminName;

    const std::string dirs[] = {root + "/alias",        admin_dir,        admin_dir + "/config",
                                admin_dir + "/conf_bk", admin_dir + "/logs", root + "/userdb"};
    for (const std::string &dir : dirs) {
        errno = 0;
        if (httpconf_mkdir(dir.c_str(), 0755) != 0)
            return formatError(kMkdirFailed, dir.c_str(), std::strerror(errno));
    }

    if (const char *msg = write_dbswitch(cf, root))
        return msg;
    if (const char *msg = ost_server::make_instance_scripts(root, admin_dir))
        return msg;
    if (const char *msg = chownlogs(admin_dir.c_str(), cf->server_user))
        return msg;
    if (const char *msg = write_admpw(cf, admin_dir))
        return msg;
    update_servers_lst(root.c_str(), cf->server_type, cf->product_name);

    const std::string backups = admin_dir + "/conf_bk/backups.conf";
    if (int err = ost_server::write_whole_file(backups, ""))
        return cannot_write(backups, err);
    ADM_bkTree *tree = instADM_bk_initTree(root.c_str(), backups.c_str(), 0, 1);
    if (!tree)
        return kCannotCreateBackupTree;

    if (const char *msg = write_admin_files(cf, tree, root, admin_dir)) {
        // The tree is closed all the same, so no stream or memory is left
        // behind and backups.conf lists the copies already made. The
        // message may live in the formatError buffer; keep it across.
        std::string saved = msg;
        (void)instADM_bk_done(tree);
        return formatError("%s", saved.c_str());
    }
    // Closing writes backups.conf; a full disk must not pass for success.
    if (int err = instADM_bk_done(tree))
        return cannot_write(backups, err);

    if (const char *msg = registerPackage(cf, COMPONENT_SVRCORE))
        return msg;
    createIndexList(cf);
    return nullptr;
}

extern "C" const char *create_admin_kestal(const char *server_root, server_config_s *cf, ADM_bkTree *tree)
{
    const std::string root = text(server_root);
    const std::string conf = root + "/" + kAdminName + "/config/kestal.conf";
    const std::string work = root + "/" + kAdminName + "/conf_bk/kestal.conf";
    const std::string filter = conf + ".clfilter";
    const std::string acl_path = root + "/httpacl/generated.https-admserv.acl";
    const std::string acl_work = root + "/httpacl/genwork.https-admserv.acl";
    const char *R = root.c_str();
    const char *N = kAdminName;

    if (int err = ost_server::write_cluster_filter(filter, "filterkestal"))
        return cannot_write(filter, err);

    InstanceFile out;
    if (!out.open(conf))
        return cannot_write(conf, out.error());

    out.print("#ServerRoot %s/%s\n", R, N);
    out.print("CorvaneRoot %s\n", R);
    out.print("ServerID %s\n", N);
    ost_server::write_server_lines(out, cf, R, N);
    out.print("AdminUsers %s/%s/config/admpw\n", R, N);
    ost_server::write_security_lines(out, cf);

    if (cf->acl_file) {
        out.print("ACLFile %s\n", cf->acl_file);
    } else {
        make_admin_acl(root, acl_path, cf);
        out.print("ACLFile %s\n", acl_path.c_str());
    }

    // The ACL working copy is registered in every case; without a
    // generated file the copy and the registration fail quietly.
    if (!httpconf_exists(acl_work.c_str()))
        (void)copy_file(acl_path.c_str(), acl_work.c_str(), 0644);
    (void)instADM_bk_addFile(tree, "https-admserv.acl", "httpacl/genwork.https-admserv.acl",
                             "httpacl/generated.https-admserv.acl\n", nullptr);

    if (cf->kestal_extra)
        out.put(cf->kestal_extra);
    // The console's languages are fixed at installation; qx-admin.conf is
    // written later from this file.
    out.print("ClientLanguage en\nAdminLanguage en\nDefaultLanguage en\nAcceptLanguage off\n");
    out.print("RqThrottle %d\n", kRqThrottle);
    if (int err = out.close())
        return cannot_write(conf, err);

    if (const char *msg = httpconf_copy(conf.c_str(), work.c_str(), 0644))
        return msg;
    if (instADM_bk_addFile(tree, nullptr, "https-admserv/conf_bk/kestal.conf", "https-admserv/config/kestal.conf\n",
                           nullptr) != 0)
        return kNoKestalBackup;
    return nullptr;
}

extern "C" const char *create_admin_obj(const char *server_root, server_config_s *cf, ADM_bkTree *tree)
{
    const std::string root = text(server_root);
    const std::string conf = root + "/" + kAdminName + "/config/obj.conf";
    const std::string work = root + "/" + kAdminName + "/conf_bk/obj.conf";
    const std::string filter = conf + ".clfilter";

    if (int err = ost_server::write_cluster_filter(filter, "filterobj"))
        return cannot_write(filter, err);

    InstanceFile out;
    if (!out.open(conf))
        return cannot_write(conf, out.error());

    ost_server::write_log_init(out, cf, root, kAdminName);
    if (cf->obj_init_extra)
        out.put(cf->obj_init_extra);

    const char *env = std::getenv(ADMIN_DNS_VARIABLE);
    if (env && !usable_dns_pattern(env))
        printWarning("%s", kWarnDnsSetting);

    out.print("\n<Object name=\"default\">\n");
    out.print("AuthTrans fn=\"admin-check-admpw\" admpwfile=\"%s/%s/config/admpw\" admdns=\"", root.c_str(),
              kAdminName);
    out.put(admin_dns_pattern());
    out.print("\" admip=\"*\" final=false\n");
    out.print("NameTrans fn=\"assign-name\" name=\"user-environment\" from=\"/user-environment/*\"\n");
    out.print("NameTrans fn=\"admin-uri2path\" root=\"%s/https-admserv/config\"\n", root.c_str());
    out.put(kAdminObjectRest);
    if (int err = out.close())
        return cannot_write(conf, err);

    if (const char *msg = httpconf_copy(conf.c_str(), work.c_str(), 0644))
        return msg;
    if (instADM_bk_addFile(tree, nullptr, "https-admserv/conf_bk/obj.conf", "https-admserv/config/obj.conf\n",
                           nullptr) != 0)
        return kNoObjBackup;
    return nullptr;
}

extern "C" void create_admin_denymsg(const char *path)
{
    InstanceFile page;
    if (!path || !page.open(path)) {
        printWarning(kWarnDenyPage, text(path));
        return;
    }
    page.put(kDenyPage);
    if (page.close() != 0)
        printWarning(kWarnDenyPage, path);
}

extern "C" void update_servers_lst(const char *server_root, const char *key, const char *value)
{
    if (!key)
        return;
    const std::string path = std::string(text(server_root)) + "/" + kAdminName + "/config/servers.lst";
    const std::string entry = std::string(key) + ":" + text(value) + "\n";
    const size_t key_len = std::strlen(key);

    std::string content;
    bool replaced = false;
    bool ends_line = true;
    if (std::FILE *in = std::fopen(path.c_str(), "r")) {
        // Whole lines of any length, so a long line is never cut into
        // pieces that might themselves look like an entry.
        std::string line;
        while (ost_server::read_line(in, line)) {
            if (line.compare(0, key_len, key) == 0 && line.size() > key_len && line[key_len] == ':') {
                content += entry;
                replaced = true;
            } else {
                content += line;
            }
            ends_line = line.back() == '\n';
        }
        std::fclose(in);
    }
    if (!replaced) {
        // A list whose last line lacks its line end must not have the
        // entry glued onto that line.
        if (!ends_line)
            content += '\n';
        content += entry;
    }

    // Replaced only once the new list is complete, so a full disk leaves
    // the previous list whole; the list keeps its mode and owner.
    (void)ost_server::write_whole_file(path, content.c_str());
}
