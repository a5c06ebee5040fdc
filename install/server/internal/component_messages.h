/*
 * component_messages.h — the messages of the Java and web publishing
 * configuration steps, in one place so the exact wording can be reviewed.
 * Formats take the arguments named beside them. The texts shared with the
 * instance steps ("Cannot create backup tree.", "Cannot write to %s (%s)")
 * live in server_messages.h.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_INTERNAL_COMPONENT_MESSAGES_H
#define OSTRAVELLE_INSTALL_SERVER_INTERNAL_COMPONENT_MESSAGES_H

namespace ost_server {

// Working directories of either component.
constexpr const char kMkdirFailed[] = "mkdir %s failed (%s)"; // directory, error

// create_jvm, create_servlets, create_rules. The JVM settings file was
// once called jvm.conf, and its message still says so.
constexpr const char kNoJvmBackup[] = "Could not add jvm.conf to backups";
constexpr const char kNoServletsBackup[] = "Could not add servlets.properties to backups";
constexpr const char kNoRulesBackup[] = "Could not add rules.properties to backups";

// webpub.conf, language.conf and dblist.ini. Unlike kCannotWriteTo, which
// the cluster filter uses, this one ends with a full stop.
constexpr const char kCannotWriteToStop[] = "Cannot write to %s (%s)."; // path, error
constexpr const char kNoWebPubBackup[] = "Could not add webpub.conf to backups";

} // namespace ost_server

#endif
