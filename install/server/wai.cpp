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
#include "install/util/internal/shell_word.h"

#include "conf/internal/file_system_calls.h"
#include "conf/internal/file_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ost_server::text;

namespace {

// Opens name in dir as a directory, never through a link.
int open_subdirectory(int dir, const char *name)
{
    return ost_fs::system_calls.open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
}

// Makes <root>/wai and its NameService writable by everyone, and gives
// NameService/<id> to the server user. Everything goes through directory
// descriptors opened without following links: once the first run has
// opened the directories up, anyone could put a link where the next run
// looks, and a link is never followed, so no file outside gets the modes
// or the owner. The two shared directories get the sticky bit (like /tmp),
// so a user can remove or rename only the entries it owns, and nobody can
// swap NameService or another instance's directory. Failures are ignored.
void prepare_name_service(const std::string &root, const char *id, uid_t uid, gid_t gid)
{
    const ost_fs::SystemCalls &sc = ost_fs::system_calls;
    int wai = -1;
    if (ost_fs::open_directory((root + "/wai").c_str(), &wai) != 0)
        return;
    (void)sc.fchmod(wai, 01777);
    int names = open_subdirectory(wai, "NameService");
    sc.close(wai);
    if (names < 0)
        return;
    (void)sc.fchmod(names, 01777);
    bool made = sc.mkdir_at(names, id, 0700) == 0;
    int mine = open_subdirectory(names, id);
    sc.close(names);
    if (mine < 0)
        return;
    // Exactly 0755 for a directory made now, whatever the umask.
    if (made)
        (void)sc.fchmod(mine, 0755);
    (void)sc.fchown(mine, uid, gid);
    sc.close(mine);
}

} // namespace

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
        return ost_server::kNoOrbDirectory;

    const std::string root = text(cf->server_root);
    const std::string env = ost_server::format("%s/https-admserv/start-%s", root.c_str(), component_names[COMPONENT_WAI]);
    {
        ost_server::InstanceFile f;
        if (!f.open(env))
            return formatError(ost_server::kCannotWriteWaiEnvironment, env.c_str(), std::strerror(f.error()));
        // ${LD_LIBRARY_PATH} is expanded by the shell that sources the file;
        // an ORB directory holding a blank or a shell character is quoted so
        // it stays part of the value.
        f.print("LD_LIBRARY_PATH=%s/lib:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n",
                ost_util::shell_word(cf->orb_dir).c_str());
        if (int err = f.close())
            return formatError(ost_server::kCannotWriteWaiEnvironment, env.c_str(), std::strerror(err));
    }

    // Only the superuser can hand the name-service directory over; an
    // ordinary user's install leaves it as the distribution made it.
    if (geteuid() == 0) {
        struct passwd *pw = getpwnam(text(cf->server_user));
        if (!pw)
            return ost_server::kUserNameNotFound;
        prepare_name_service(root, text(cf->server_id), pw->pw_uid, pw->pw_gid);
    }

    if (const char *msg = registerPackage(cf, COMPONENT_WAI))
        return msg;
    createIndexList(cf);
    return nullptr;
}
