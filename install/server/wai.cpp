/*
 * wai.cpp — install step of the WAI component (component 7), the ORB-based
 * application interface of the web server.
 *
 * The administration server sources https-admserv/start-wai before it
 * starts WAI applications, so the file holds one shell line that puts the
 * ORB's libraries on the library path. The ORB's name service keeps one
 * directory per instance below <root>/wai/NameService; the server user
 * must be able to write it.
 */
#include "install/server/components.h"

#include "driver/package_registry.h"
#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"
#include "install/util/install_helpers.h"

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ostserver::text;

extern "C" const char *installWAI(server_config_s *cf)
{
    // WAI is configured only in the run that chooses it; the installed
    // flag and new_instance play no part.
    if (!cf->selected[COMPONENT_WAI])
        return nullptr;
    if (const char *msg = sanity_check(cf, 1, COMPONENT_WAI))
        return msg;
    if (const char *msg = httpconf_checkuser(cf->server_user))
        return msg;
    if (!cf->orb_dir)
        return ostserver::kNoOrbDirectory;

    const std::string root = text(cf->server_root);
    const std::string env = ostserver::format("%s/https-admserv/start-%s", root.c_str(), component_names[COMPONENT_WAI]);
    {
        ostserver::InstanceFile f;
        if (!f.open(env))
            return formatError(ostserver::kCannotWriteWaiEnvironment, env.c_str(), std::strerror(f.error()));
        // ${LD_LIBRARY_PATH} is expanded by the shell that sources the file.
        f.print("LD_LIBRARY_PATH=%s/lib:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n", cf->orb_dir);
        if (int err = f.close())
            return formatError(ostserver::kCannotWriteWaiEnvironment, env.c_str(), std::strerror(err));
    }

    // Only the superuser can hand the name-service directory over; an
    // ordinary user's install leaves it as the distribution made it.
    if (geteuid() == 0) {
        struct passwd *pw = getpwnam(text(cf->server_user));
        if (!pw)
            return ostserver::kUserNameNotFound;
        uid_t uid = pw->pw_uid;
        gid_t gid = pw->pw_gid;
        std::string wai = root + "/wai";
        std::string names = wai + "/NameService";
        std::string mine = names + "/" + text(cf->server_id);
        (void)chmod(wai.c_str(), 0777);
        (void)chmod(names.c_str(), 0777);
        (void)mkdir(mine.c_str(), 0755);
        if (httpconf_exists(mine.c_str()))
            (void)chown(mine.c_str(), uid, gid);
    }

    if (const char *msg = registerPackage(cf, COMPONENT_WAI))
        return msg;
    createIndexList(cf);
    return nullptr;
}
