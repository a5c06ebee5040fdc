/*
 * java_runtime.cpp — the Java Runtime Environment component: the runtime's
 * environment file https-admserv/start-jre, a Bourne-shell fragment the
 * administration server sources before it starts a Java virtual machine,
 * then the package registry entry and the index list.
 *
 * The runtime directory and the class path are built in static buffers
 * (1024 bytes for the runtime directory and for the jar directory). A value
 * that does not fit is refused with the file's write message and ENAMETOOLONG
 * before the file is opened; it is never cut, since a cut directory would
 * make a fragment that points the server at the wrong runtime.
 */
#include "driver/java_runtime.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

#include "conf/internal/file_writer.h"
#include "driver/internal/composed_path.h"
#include "driver/package_registry.h"
#include "install/util/install_helpers.h"
#include "install/util/internal/shell_word.h"

namespace {

constexpr size_t kPathMax = 1024;
// Eight copies of the jar directory and the eight jar names with colons.
char korbjre[kPathMax];
char korbclasspath[8 * kPathMax + 256];

// The processor directory inside the runtime's lib directory.
const char kArch[] = "sparc";

// Messages of installJC.
const char kNoDirectory[] = "JRE directory not specified.";
const char kCouldNotWrite[] = "Could not write %s (%s).";

bool is_set(const char *s) { return s && *s; }

}  // namespace

extern "C" char *get_korbjre(server_config_s *cf) {
    int n;
    if (is_set(cf->jdk_dir))
        n = snprintf(korbjre, sizeof korbjre, "%s/jre", cf->jdk_dir);
    else
        n = snprintf(korbjre, sizeof korbjre, "%s", cf->jre_dir ? cf->jre_dir : "");
    if (n < 0 || (size_t)n >= sizeof korbjre) return nullptr;
    return korbjre;
}

extern "C" char *get_korbclasspath(server_config_s *cf) {
    char jar[kPathMax];
    int n = snprintf(jar, sizeof jar, "%s/bin/https/jar/", cf->server_root);
    if (n < 0 || (size_t)n >= sizeof jar) return nullptr;
    // Cannot overflow: eight jar directories of at most 1023 characters and
    // the fixed names fit the buffer; snprintf guards it all the same.
    snprintf(korbclasspath, sizeof korbclasspath,
             "%sQXServletLayer.jar:%sQXJavaUtil.jar:%sservlets.jar:%sjsp.jar:%sswingall.jar:%sSSJS.jar:"
             "%sjs14lc30.jar:%sldapjdk.jar",
             jar, jar, jar, jar, jar, jar, jar, jar);
    return korbclasspath;
}

extern "C" const char *installJC(server_config_s *cf) {
    // The runtime belongs to the server root; an added instance reuses it.
    if (cf->new_instance) return nullptr;
    if (!is_set(cf->jre_dir) && !is_set(cf->jdk_dir)) return kNoDirectory;

    ost_driver::ComposedPath path = ost_driver::compose_path("%s/https-admserv/start-%s", cf->server_root, "jre");
    if (!path) return formatError(kCouldNotWrite, "start-jre", strerror(ENOMEM));
    // Both live in buffers of their own; neither call overwrites the other.
    const char *jre = get_korbjre(cf);
    const char *classpath = get_korbclasspath(cf);
    if (!jre || !classpath) return formatError(kCouldNotWrite, path.get(), strerror(ENAMETOOLONG));

    // The fragment is sourced by the administration server: a value that
    // holds a blank or a shell character goes in single quotes, so it stays
    // one value and never runs as a command; ordinary paths keep their
    // bytes. It is replaced only once written whole (a previous fragment
    // survives a full disk), with mode 0644 when new, whatever the umask.
    ost_fs::FileWriter f;
    if (int err = f.open(path.get(), ost_fs::with_mode(ost_fs::kDataMode)))
        return formatError(kCouldNotWrite, path.get(), strerror(err));
    if (is_set(cf->jdk_dir)) f.print("KORB_JDK=%s; export KORB_JDK\n", ost_util::shell_word(cf->jdk_dir).c_str());
    f.print("KORB_JRE=%s; export KORB_JRE\n", ost_util::shell_word(jre).c_str());
    f.print("KORB_CLASSPATH=%s; export KORB_CLASSPATH\n", ost_util::shell_word(classpath).c_str());
    char classic[64];
    snprintf(classic, sizeof classic, "${KORB_JRE}/lib/%s/classic:", kArch);
    f.print("LD_LIBRARY_PATH=${KORB_JRE}/lib:${KORB_JRE}/lib/%s:${KORB_JRE}/lib/%s/native_threads:%s"
            "${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n",
            kArch, kArch, classic);
    if (int err = f.commit()) return formatError(kCouldNotWrite, path.get(), strerror(err));

    if (cf->selected[COMPONENT_JRE]) {
        const char *message = registerPackage(cf, COMPONENT_JRE);
        if (message) return message;
    }
    createIndexList(cf);
    return nullptr;
}
