/*
 * server_messages.h — every message the server instance steps return, in
 * one place so the exact wording can be reviewed. Formats take the
 * arguments named beside them.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_INTERNAL_SERVER_MESSAGES_H
#define OSTRAVELLE_INSTALL_SERVER_INTERNAL_SERVER_MESSAGES_H

namespace ost_server {

// installServer
constexpr const char kServerCoreNotInstalled[] = "Server core not installed!";
constexpr const char kCannotCreateDirectory[] = "Could not create directory %s (%s)."; // path, error
constexpr const char kProblemCreatingStart[] = "Problem creating %s/start";           // instance dir
constexpr const char kProblemCreatingStop[] = "Problem creating %s/stop";
constexpr const char kProblemCreatingRestart[] = "Problem creating %s/restart";
constexpr const char kCannotCreateBackupTree[] = "Cannot create backup tree.";
constexpr const char kNoMimeTypesBackup[] = "Could not create backup for mime.types";

// Any file written whole: cluster filters, kestal.conf, obj.conf,
// backups.conf, key and certificate lists.
constexpr const char kCannotWriteTo[] = "Cannot write to %s (%s)"; // path, error

// create_kestal, create_obj
constexpr const char kNoKestalBackup[] = "Could not add kestal.conf to backups";
constexpr const char kNoObjBackup[] = "Could not add obj.conf to backups";
// Warnings of create_kestal on standard error (the ACL file is optional).
constexpr const char kWarnAclDirectory[] = "httpconf_mkdir failed %s\n"; // directory
constexpr const char kWarnAclFile[] = "failed open  ACLFile %s\n";       // path

// addConfig
constexpr const char kCannotOpenServerRoot[] = "Cannot open server root!";
constexpr const char kCannotReadObjConf[] = "Couldn't read %s."; // path
constexpr const char kNothingToAdd[] = "Package does not have anything that needs to be added.";

// installDummy: a component index outside the table.
constexpr const char kCannotRegisterPackage[] = "Cannot register package";

// make_homepage
constexpr const char kCannotOpenForReading[] = "Cannot open %s for reading (%s)"; // path, error

// installWAI
constexpr const char kNoOrbDirectory[] = "ORB directory not specified.";
constexpr const char kCannotWriteWaiEnvironment[] = "Could not write %s (%s)."; // path, error
constexpr const char kUserNameNotFound[] = "User name not found";

} // namespace ost_server

#endif
