/*
 * package_registry.h — setup/installed.pkg and the index list.
 */
#ifndef OSTRAVELLE_DRIVER_PACKAGE_REGISTRY_H
#define OSTRAVELLE_DRIVER_PACKAGE_REGISTRY_H

#include "server_config.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* Key names of the package information files that the product's installer
 * reads and writes. This library keeps only setup/installed.pkg and never
 * touches those files; the names are here for the programs that do. */
#define PKGINFO_NAME "Name"
#define PKGINFO_VERSION "Version"
#define PKGINFO_COMPONENTS "Components"
#define PKGINFO_NICKNAME "NickName"
#define PKGINFO_BUILDNUMBER "BuildNumber"
#define PKGINFO_PREINSTALL "PreInstall"
#define PKGINFO_POSTINSTALL "PostInstall"
#define PKGINFO_STARTPROGRAM "StartProgram"

#ifdef __cplusplus
extern "C" {
#endif

/* Records component (0..7) as installed in setup/installed.pkg, which is
 * replaced whole (mode 0644 when new) only once written, so a failure keeps
 * the earlier registrations. Null on success, else "Cannot register
 * package". */
const char *registerPackage(server_config_s *cf, int component);

/* Runs the product's index-list script for the server root. */
void createIndexList(server_config_s *cf);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
