/*
 * package_registry.cpp — recording an installed component in the server
 * root's setup/installed.pkg, and refreshing the product's index list.
 *
 * The registry is eight "%d:" numbers in component order with nothing in
 * between and no line end ("1:1:0:0:0:0:0:0:"); set_defaults reads it back
 * with the same format. It is rewritten whole from the record.
 */
#include "driver/package_registry.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "conf/internal/file_writer.h"
#include "driver/internal/composed_path.h"

extern char **environ;

namespace {

const char kCannotRegister[] = "Cannot register package";

// Starts program with argv (a null-terminated vector whose first entry is
// the program) directly: no shell between, so blanks or shell characters in
// the server root stay inside their argument. Waits for it to end; the
// outcome does not matter to the caller.
void run_and_wait(char *const argv[]) {
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" const char *registerPackage(server_config_s *cf, int component) {
    // An index outside the table is a caller error; it registers nothing.
    if (component < 0 || component >= COMPONENT_COUNT || !cf->server_root) return kCannotRegister;
    ost_driver::ComposedPath path = ost_driver::compose_path("%s/setup/installed.pkg", cf->server_root);
    int was = cf->installed[component];
    cf->installed[component] = 1;
    char registry[COMPONENT_COUNT * 12 + 1];
    size_t length = 0;
    for (int i = 0; i < COMPONENT_COUNT; ++i) {
        int n = snprintf(registry + length, sizeof registry - length, "%d:", cf->installed[i]);
        if (n > 0) length += (size_t)n;
    }
    // Replaced whole through the file writer: a full disk leaves the earlier
    // registrations in place, and a registry that did not reach the disk
    // is a failed registration, not a success (the next run would find the
    // component missing).
    int rc = ENOMEM;
    try {
        if (path) rc = ost_fs::replace_file(path.get(), std::string(registry, length));
    } catch (const std::bad_alloc &) {
        rc = ENOMEM;
    }
    if (rc != 0) {
        cf->installed[component] = was;
        return kCannotRegister;
    }
    return nullptr;
}

extern "C" void createIndexList(server_config_s *cf) {
    if (!cf->server_root) return;
    ost_driver::ComposedPath perl = ost_driver::compose_path("%s/bin/https/perl/perl", cf->server_root);
    ost_driver::ComposedPath script = ost_driver::compose_path("%s/bin/https/bin/createIndex", cf->server_root);
    if (!perl || !script) return;
    char option_a[] = "-a", option_s[] = "-s";
    char *const all[] = {perl.get(), script.get(), option_a, cf->server_root, nullptr};
    char *const single[] = {perl.get(), script.get(), option_s, cf->server_root, nullptr};
    // The second run starts only after the first has ended.
    run_and_wait(all);
    run_and_wait(single);
}
