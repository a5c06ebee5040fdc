/*
 * ownership_probe.h — the superuser's test of whether a file can be given
 * to a user (and group). Internal to the install helpers.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_INTERNAL_OWNERSHIP_PROBE_H
#define OSTRAVELLE_INSTALL_UTIL_INTERNAL_OWNERSHIP_PROBE_H

#include <sys/types.h>

namespace ost_util {

/* Creates "/tmp/<prefix>.<pid>.XXXXXX", gives it to uid/gid through its
 * descriptor and removes it. 0 when the change succeeded or no probe
 * could be made (that counts as usable), -1 when the change failed.
 *
 * /tmp is writable by everybody: a fixed probe name could be planted
 * beforehand as a link to a file root would then give away, so the probe
 * is created exclusively under an unpredictable name. */
int probe_ownership(const char *prefix, uid_t uid, gid_t gid);

} // namespace ost_util

#endif
