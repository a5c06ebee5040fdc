/*
 * kestal_conf.cpp — writes an instance's kestal.conf, its cluster filter,
 * the instance's default ACL file and the ACL working copy, and registers
 * the working copies with the instance's backup tree.
 *
 * The directive lines are fixed texts filled from the record; the four
 * language lines are taken from the administration server's qx-admin.conf
 * so that a new instance speaks the language chosen for the console.
 */
#include "install/server/kestal_conf.h"

#include "install/backup/backup_tree.h"
#include "install/server/internal/config_lines.h"
#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"
#include "install/util/install_helpers.h"

#include <cstring>
#include <string>

using ost_server::format;
using ost_server::text;

namespace {

// The default ACL of a new instance: everybody may read, authenticated
// users may write; the ky-internal object (icons, manuals) is read-only.
const char kDefaultAcl[] =
    "version 3.0;\n"
    "acl \"default\";\n"
    "authenticate (user, group) {\n"
    "  prompt = \"Ostravelle Server\";\n"
    "};\n"
    "allow (read, list, execute,info) user = \"anyone\";\n"
    "allow (write, delete) user = \"all\";\n"
    "\n"
    "acl \"ky-internal\";\n"
    "allow (read, list, execute,info) user = \"anyone\";\n"
    "deny (write, delete) user = \"anyone\";\n"
    "\n";

const int kRqThrottle = 512;
const unsigned kStackSize = 131072;

// The language directives, in the order their defaults are written.
struct LanguageLine {
    const char *word;
    const char *fallback;
};
const LanguageLine kLanguageLines[] = {
    {"ClientLanguage", "ClientLanguage en\n"},
    {"AdminLanguage", "AdminLanguage en\n"},
    {"DefaultLanguage", "DefaultLanguage en\n"},
    {"AcceptLanguage", "AcceptLanguage off\n"},
};
const int kAcceptLanguage = 3;

// Writes s, then a line end when s does not end with one, so that the
// last line of qx-admin.conf never runs into the next directive.
void put_line(ost_server::InstanceFile &out, const char *s)
{
    out.put(s);
    size_t n = std::strlen(s);
    if (n == 0 || s[n - 1] != '\n')
        out.put("\n");
}

// Copies the language lines of the administration configuration: the
// Client, Admin and Default lines whole, the AcceptLanguage line from
// that word on (the administration file may carry it behind a comment or
// an indentation). Defaults fill in whatever the file did not mention.
void write_language_lines(ost_server::InstanceFile &out, const std::string &admin_conf)
{
    bool found[4] = {false, false, false, false};
    std::FILE *in = std::fopen(admin_conf.c_str(), "r");
    if (in) {
        std::string line;
        while (ost_server::read_line(in, line)) {
            for (int k = 0; k < 4; ++k) {
                const char *at = std::strstr(line.c_str(), kLanguageLines[k].word);
                if (!at)
                    continue;
                put_line(out, k == kAcceptLanguage ? at : line.c_str());
                found[k] = true;
            }
        }
        std::fclose(in);
    }
    for (int k = 0; k < 4; ++k) {
        if (!found[k])
            out.put(kLanguageLines[k].fallback);
    }
}

// Creates the generated ACL file when it does not exist yet. Problems are
// warnings only: the instance still works with an ACL file made later.
void make_generated_acl(const std::string &server_root, const std::string &acl_path)
{
    if (httpconf_exists(acl_path.c_str()))
        return;
    std::string dir = server_root + "/httpacl";
    if (httpconf_mkdir(dir.c_str(), 0755) != 0)
        printWarning(ost_server::kWarnAclDirectory, dir.c_str());
    ost_server::InstanceFile acl;
    if (!acl.open(acl_path)) {
        printWarning(ost_server::kWarnAclFile, acl_path.c_str());
        return;
    }
    acl.put(kDefaultAcl);
    // An ACL file that cannot be written whole never appears: every later
    // run would keep a cut-off one (an existing file is never rewritten).
    if (acl.close() != 0)
        printWarning(ost_server::kWarnAclFile, acl_path.c_str());
}

} // namespace

extern "C" const char *create_kestal(server_config_s *cf, ADM_bkTree *tree)
{
    const std::string root = text(cf->server_root);
    const std::string id = text(cf->server_id);
    const std::string instance = "https-" + id;
    const std::string conf = root + "/" + instance + "/config/kestal.conf";
    const std::string work = root + "/" + instance + "/conf_bk/kestal.conf";
    const std::string filter = conf + ".clfilter";
    const std::string acl_path = format("%s/httpacl/generated.%s-%s.acl", root.c_str(), "https", id.c_str());
    const std::string acl_work = format("%s/httpacl/genwork.%s-%s.acl", root.c_str(), "https", id.c_str());

    if (int err = ost_server::write_cluster_filter(filter, "filterkestal"))
        return ost_server::cannot_write(filter, err);

    ost_server::InstanceFile out;
    if (!out.open(conf))
        return ost_server::cannot_write(conf, out.error());

    out.print("#ServerRoot %s/%s\n", root.c_str(), instance.c_str());
    out.print("ServerID %s\n", instance.c_str());
    ost_server::write_server_lines(out, cf, root.c_str(), instance.c_str());
    ost_server::write_security_lines(out, cf);

    if (cf->acl_file) {
        out.print("ACLFile %s\n", cf->acl_file);
    } else {
        make_generated_acl(root, acl_path);
        out.print("ACLFile %s\n", acl_path.c_str());
    }

    // The working copy of the generated ACL is registered even when the
    // record names an ACL file of its own; without a generated file the
    // copy and the registration simply fail, which is not an error here.
    if (!httpconf_exists(acl_work.c_str()))
        (void)copy_file(acl_path.c_str(), acl_work.c_str(), 0644);
    {
        std::string name = format("%s-%s.acl", "https", id.c_str());
        std::string reg_path = format("httpacl/genwork.%s-%s.acl", "https", id.c_str());
        std::string reg_live = format("httpacl/generated.%s-%s.acl\n", "https", id.c_str());
        (void)instADM_bk_addFile(tree, &name[0], &reg_path[0], &reg_live[0], nullptr);
    }

    if (cf->kestal_extra)
        out.put(cf->kestal_extra);

    write_language_lines(out, root + "/https-admserv/config/qx-admin.conf");

    out.print("RqThrottle %d\n", kRqThrottle);
    out.print("StackSize %u\n", kStackSize);
    if (int err = out.close())
        return ost_server::cannot_write(conf, err);

    if (const char *msg = httpconf_copy(conf.c_str(), work.c_str(), 0644))
        return msg;

    std::string reg_path = instance + "/conf_bk/kestal.conf";
    std::string reg_live = instance + "/config/kestal.conf\n";
    if (instADM_bk_addFile(tree, nullptr, &reg_path[0], &reg_live[0], nullptr) != 0)
        return ost_server::kNoKestalBackup;
    return nullptr;
}
