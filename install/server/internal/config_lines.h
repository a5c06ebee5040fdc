/*
 * config_lines.h — pieces that the configuration files of a server
 * instance and those of the administration server have in common: the
 * built-in cipher lists, the DNS directive, the cluster transfer filter,
 * the access log initialisation of obj.conf, and the start, stop, restart
 * and rotate scripts of an instance directory. Not part of the exported
 * API.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_INTERNAL_CONFIG_LINES_H
#define OSTRAVELLE_INSTALL_SERVER_INTERNAL_CONFIG_LINES_H

#include "driver/server_config.h"
#include "install/server/internal/instance_files.h"

#include <string>

namespace ost_server {

// Written when the record names no cipher lists of its own.
constexpr const char kDefaultCiphers[] = "+rc4,+rc4export,+rc2,+rc2export,+des,+desede3";
constexpr const char kDefaultSsl3Ciphers[] =
    "+rsa_rc4_128_md5,+rsa_3des_sha,+rsa_des_sha,+rsa_rc4_40_md5,+rsa_rc2_40_md5,-rsa_null_md5";

// The value of kestal.conf's DNS directive for the record's dns field:
// "nolog" (resolve names for access control, log addresses only) is
// "on" to the server itself; anything else is written as it is.
const char *dns_directive_value(const char *dns);

// The kestal.conf directives every server has, from ServerName to User:
// ServerName, Port, LoadObjects, RootObject, ErrorLog (the record's, else
// <root>/<instance>/logs/errors), PidLog and User.
void write_server_lines(InstanceFile &out, const server_config_s *cf, const char *root, const char *instance);

// The kestal.conf directives from MtaHost to SSL3Ciphers: MtaHost,
// Certfile and Keyfile when set, DNS, Security and the two cipher lists
// (the record's, else the built-in ones).
void write_security_lines(InstanceFile &out, const server_config_s *cf);

// Creates or truncates path as a cluster file-transfer filter that runs
// program ("filterkestal", "filterobj") on %OLDFILE% and %NEWFILE%.
// 0 or the error number of the failed open, write or close.
int write_cluster_filter(const std::string &path, const char *program);

// The log initialisation of obj.conf: init-clf when the record gives its
// parameters, else flex-init with the record's parameters, else flex-init
// of <root>/<instance>/logs/access in the common log format.
void write_log_init(InstanceFile &out, const server_config_s *cf, const std::string &root,
                    const std::string &instance);

// Has the product's script generator write <instance_dir>/start, stop and
// restart, then copies the product's rotate script to <instance_dir>/rotate
// (mode 0755). Null, or the message of the first step that failed.
const char *make_instance_scripts(const std::string &root, const std::string &instance_dir);

} // namespace ost_server

#endif
