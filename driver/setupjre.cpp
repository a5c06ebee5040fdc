/*
 * setupjre.cpp — the setupjre driver: configures the Java Runtime
 * Environment component of a server root from an install cache.
 *
 *   setupjre -f <install cache> [-l <log file>] [-r]
 *   setupjre --help | --version
 *
 * The run: parse the options, read the install cache (a parameter file)
 * through NVPair, open the install log, fill a server_config_s with
 * set_defaults and the cache's answers, mark the selected components and
 * call installJC. The outcome goes to standard error, to the install log
 * and to the exit status (0 success, 1 failure). Nothing is undone after a
 * failure.
 *
 * The cache object, its section object and the record's texts live until
 * the process ends (the record points into the cache), so they are kept in
 * static storage rather than released.
 */
#include "conf/nvpair.h"
#include "driver/install_log.h"
#include "driver/setupjre.h"
#include "driver/java_runtime.h"
#include "driver/server_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <unistd.h>

namespace {

/* Source tag of every line the driver logs. */
const char *const kLogSource = "Ostravelle";
/* Section of the install cache that holds the component's answers. */
const char *const kCacheSection = "Ostravelle";

/* The driver's messages, in one place. */
const char *const kNoCache = "ERROR: No install cache specified.\n";
const char *const kCacheInvalid = "ERROR: install cache [%s] not found or invalid.\n";
const char *const kNoServerRoot = "ERROR: Server root not specified in install cache [%s].\n";
/* Without a newline on standard error, as the installer has always seen it. */
const char *const kNoMachineNameError = "ERROR: Machine name not specified in install cache [%s].";
const char *const kNoMachineNameLog = "Machine name not specified in install cache [%s].";
const char *const kStarting = "Installing Java Runtime Environment...";
const char *const kUsage =
    "Usage: setupjre -f <install cache> [-l <log file>] [-r]\n"
    "Configures the Java Runtime Environment component of the server root\n"
    "that the install cache names.\n"
    "\n"
    "  -f <install cache>  the installer's answers (a parameter file)\n"
    "  -l <log file>       the install log (default: <server root>/setup/install.log)\n"
    "  -r                  accepted and ignored\n"
    "      --help          print this text and exit\n"
    "      --version       print the version and exit\n";
const char *const kVersion = "setupjre " OSTRAVELLE_VERSION "\n";

/* Short options keep their meaning; the long ones are taken whole, never
 * as a run of short letters ("--help" is not -h -e -l p). */
const char *const kShortOptions = "l:f:r";
enum { kOptionHelp = 256, kOptionVersion };
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, kOptionHelp},
    {"version", no_argument, nullptr, kOptionVersion},
    {nullptr, 0, nullptr, 0},
};
const char *const kSucceeded = "Java Runtime Environment installed successfully.";

/* State of the one run of the process. */
char *cache_path;
NVPair *cache;
NVPair *section;
server_config_s record;

} // namespace

extern "C" void setupjre_select_components(NVPair *section, int *selected)
{
    for (int i = 0; i < COMPONENT_COUNT; i++)
        selected[i] = section && section->inList("Components", component_names[i]) ? 1 : 0;
}

extern "C" int setupjre_run(int argc, char **argv)
{
    std::string log_option;
    bool log_given = false;
    bool help = false;
    bool version = false;
    int option;
    while ((option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        switch (option) {
        case 'f':
            /* The last -f wins. The cache is read once the options are
             * all known, so --help and --version read nothing. */
            free(cache_path);
            cache_path = strdup(optarg);
            break;
        case 'l':
            log_option = optarg;
            log_given = true;
            break;
        case kOptionHelp:
            help = true;
            break;
        case kOptionVersion:
            version = true;
            break;
        case 'r':
        default:
            /* -r is accepted and ignored; getopt has already reported
             * unknown options and missing arguments. */
            break;
        }
    }

    if (help || version) {
        fputs(help ? kUsage : kVersion, stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }

    if (!cache_path) {
        fputs(kNoCache, stderr);
        return 1;
    }
    cache = new (std::nothrow) NVPair(cache_path);
    if (!cache || cache->isEmpty() || !(section = cache->getSection(kCacheSection))) {
        fprintf(stderr, kCacheInvalid, cache_path);
        return 1;
    }

    char *server_root = cache->get("ServerRoot");
    if (!server_root) {
        fprintf(stderr, kNoServerRoot, cache_path);
        return 1;
    }

    /* The log path is held in a string of its own size: a long server root
     * or -l path is used whole, never cut and never written past a buffer. */
    std::string log_path;
    if (log_given) {
        log_path = log_option;
    } else {
        log_path = server_root;
        log_path += "/setup/";
        log_path += INSTALL_LOG;
    }

    InstallLog *log = new (std::nothrow) InstallLog(log_path.c_str());
    if (!log)
        return 1;
    log->logMessage(START, kLogSource, "%s", kStarting);

    char *machine_name = cache->get("FullMachineName");
    if (!machine_name) {
        fprintf(stderr, kNoMachineNameError, cache_path);
        log->logMessage(FATAL, kLogSource, kNoMachineNameLog, cache_path);
        delete log;
        return 1;
    }

    memset(&record, 0, sizeof record);
    set_defaults(server_root, machine_name, &record);
    record.server_name = machine_name;
    record.jdk_dir = section->get("JDK_DIR");
    record.jre_dir = section->get("JRE_DIR");
    setupjre_select_components(section, record.selected);

    const char *failure = installJC(&record);
    if (failure) {
        fprintf(stderr, "ERROR: %s\n", failure);
        log->logMessage(FATAL, kLogSource, "%s", failure);
        delete log;
        return 1;
    }

    fprintf(stderr, "%s\n", kSucceeded);
    log->logMessage(INFO, kLogSource, "%s", kSucceeded);
    delete log;
    return 0;
}
