/*
 * ownership_probe.cpp — the /tmp probe behind tryuser and InstUtil's user
 * and group checks.
 */
#include "install/util/internal/ownership_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ost_util {

int probe_ownership(const char *prefix, uid_t uid, gid_t gid)
{
    char probe[96];
    snprintf(probe, sizeof probe, "/tmp/%s.%ld.XXXXXX", prefix, (long)getpid());
    int fd = mkstemp(probe);
    if (fd < 0)
        return 0;
    int changed = fchown(fd, uid, gid);
    close(fd);
    unlink(probe);
    return changed != 0 ? -1 : 0;
}

} // namespace ost_util
