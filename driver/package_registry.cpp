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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char kCannotRegister[] = "Cannot register package";

// Starts program with argv directly (no shell between, so blanks or shell
// characters in the server root stay inside their argument) and waits for
// it to end. The outcome does not matter to the caller.
void run_and_wait(const std::string &program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" const char *registerPackage(server_config_s *cf, int component) {
    // An index outside the table is a caller error; it registers nothing.
    if (component < 0 || component >= COMPONENT_COUNT || !cf->server_root) return kCannotRegister;
    std::string path = std::string(cf->server_root) + "/setup/installed.pkg";
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return kCannotRegister;
    int was = cf->installed[component];
    cf->installed[component] = 1;
    for (int i = 0; i < COMPONENT_COUNT; ++i) fprintf(f, "%d:", cf->installed[i]);
    // A registry that did not reach the disk is a failed registration, not
    // a success: the next run would find the component missing.
    bool written = fflush(f) == 0 && !ferror(f);
    if (fclose(f) != 0 || !written) {
        cf->installed[component] = was;
        return kCannotRegister;
    }
    return nullptr;
}

extern "C" void createIndexList(server_config_s *cf) {
    if (!cf->server_root) return;
    std::string root(cf->server_root);
    std::string perl = root + "/bin/https/perl/perl";
    std::string script = root + "/bin/https/bin/createIndex";
    // The second run starts only after the first has ended.
    run_and_wait(perl, {script, "-a", root});
    run_and_wait(perl, {script, "-s", root});
}
