/*
 * config_lines.cpp — the pieces shared by the instance and administration
 * server writers (see internal/config_lines.h).
 */
#include "install/server/internal/config_lines.h"
#include "conf/internal/file_writer.h"

#include "install/server/internal/server_messages.h"
#include "install/util/install_helpers.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace ost_server {

namespace {

// The generated start script finds the server's libraries through these
// variables at run time; they are written into it unexpanded.
const char kGeneratorLibraryPath[] = "${SERVER_ROOT}/bin/${PRODUCT_NAME}/lib:${LD_LIBRARY_PATH}";

// Runs the product's script generator: perl with makeScript and the given
// KEY=VALUE arguments, template and output, each one argument, no shell.
bool run_generator(const std::string &root, const std::vector<std::string> &args)
{
    std::vector<std::string> argv;
    argv.push_back(root + "/bin/https/perl/perl");
    argv.push_back(root + "/bin/https/install/misc/makeScript");
    argv.insert(argv.end(), args.begin(), args.end());
    // run_program gives -1 when perl cannot be started or dies by a signal, so only a normal exit
    // with status 0 counts as success.
    return run_program(argv) == 0;
}

} // namespace

const char *dns_directive_value(const char *dns)
{
    // The null test must come before strcmp, which may not be given a null pointer. A null dns
    // falls through to text() and becomes an empty value; other words pass unchanged, so "nolog"
    // gives on and "off" stays off.
    if (dns && std::strcmp(dns, "nolog") == 0)
        return "on";
    return text(dns);
}

int write_cluster_filter(const std::string &path, const char *program)
{
    InstanceFile f;
    if (!f.open(path))
        return f.error();
    // One printf format: the file holds %OLDFILE% and %NEWFILE%.
    f.print("#\n"
            "# Filter specification for receiving cluster file transfer\n"
            "#\n"
            "FILTER=%s %%OLDFILE%% %%NEWFILE%%\n",
            program);
    // print() returns nothing, so a write that failed on the way is reported here, where the
    // finished file also replaces the previous one.
    return f.close();
}

void write_log_init(InstanceFile &out, const server_config_s *cf, const std::string &root,
                    const std::string &instance)
{
    // The tests run in order of priority: with both fields set, only obj_init_clf is used. An
    // empty string is not null and still selects its branch. In the built-in format each doubled
    // percent sign comes out single, so %%SYSDATE%% is written as %SYSDATE%; the content-length
    // item goes in through %s and therefore carries single ones already.
    if (cf->obj_init_clf)
        out.print("\nInit fn=init-clf %s\n", cf->obj_init_clf);
    else if (cf->obj_flex_init)
        out.print("Init fn=\"flex-init\" %s\n", cf->obj_flex_init);
    else
        // The common log format: client, user, date, request line in
        // escaped quotes, status and length.
        out.print("\nInit fn=flex-init access=\"%s/%s/logs/access\" format.access=\"%%Ses->client.ip%% - "
                  "%%Req->vars.auth-user%% [%%SYSDATE%%] \\\"%%Req->reqpb.clf-request%%\\\" "
                  "%%Req->srvhdrs.clf-status%% %s\"\n",
                  root.c_str(), instance.c_str(), "%Req->srvhdrs.content-length%");
}

const char *make_instance_scripts(const std::string &root, const std::string &instance_dir)
{
    const std::string misc = root + "/bin/https/install/misc";
    // No shell sees these arguments, so the ${...} references in the library path reach makeScript
    // as literal text. The last two arguments are the template and the output file. A failure
    // returns at once and leaves the scripts generated before it in place.
    if (!run_generator(root, {"ROOT=" + root, "BIN=svwatch", "SUBDIR=" + instance_dir, "NAME=https",
                              std::string("LD_LIBRARY_PATH=") + kGeneratorLibraryPath, misc + "/start",
                              instance_dir + "/start"}))
        return formatError(kProblemCreatingStart, instance_dir.c_str());
    if (!run_generator(root, {"SUBDIR=" + instance_dir, misc + "/stop", instance_dir + "/stop"}))
        return formatError(kProblemCreatingStop, instance_dir.c_str());
    if (!run_generator(root, {"SUBDIR=" + instance_dir, misc + "/restart", instance_dir + "/restart"}))
        return formatError(kProblemCreatingRestart, instance_dir.c_str());

    const std::string rotate = instance_dir + "/rotate";
    if (const char *msg = httpconf_copy((misc + "/rotate").c_str(), rotate.c_str(), 0644))
        return msg;
    (void)ost_fs::change_mode(rotate.c_str(), ost_fs::kScriptMode);
    return nullptr;
}

void write_server_lines(InstanceFile &out, const server_config_s *cf, const char *root, const char *instance)
{
    // A null field still produces its directive, with an empty value, because text() turns null
    // into "".
    out.print("ServerName %s\n", text(cf->server_name));
    out.print("Port %s\n", text(cf->port));
    out.print("LoadObjects %s\n", text(cf->load_objects));
    out.print("RootObject %s\n", text(cf->root_object));
    if (cf->error_log)
        out.print("ErrorLog %s\n", cf->error_log);
    else
        out.print("ErrorLog %s/%s/logs/errors\n", root, instance);
    // Unlike ErrorLog, this path is not taken from the record: root /srv/ost and instance https-a
    // give /srv/ost/https-a/logs/pid.
    out.print("PidLog %s/%s/logs/pid\n", root, instance);
    out.print("User %s\n", text(cf->server_user));
}

void write_security_lines(InstanceFile &out, const server_config_s *cf)
{
    if (cf->mta_host)
        out.print("MtaHost %s\n", cf->mta_host);
    out.print("DNS %s\n", dns_directive_value(cf->dns));
    if (cf->cert_file)
        out.print("Certfile %s\n", cf->cert_file);
    if (cf->key_file)
        out.print("Keyfile %s\n", cf->key_file);
    out.print("Security %s\n", text(cf->security));
    // Only a null list selects the built-in one; an empty string is written as it stands.
    out.print("Ciphers %s\n", cf->ciphers ? cf->ciphers : kDefaultCiphers);
    out.print("SSL3Ciphers %s\n", cf->ssl3_ciphers ? cf->ssl3_ciphers : kDefaultSsl3Ciphers);
}

} // namespace ost_server
