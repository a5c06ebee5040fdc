/*
 * scripts.cpp — small shell scripts, and the switch of the product's
 * install cache to directory-server use.
 */
#include "install/util/install_helpers.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "conf/internal/file_writer.h"
#include "install/util/internal/helper_messages.h"

using namespace ost_util_msg;

namespace {

constexpr size_t kPathMax = 1024;

}  // namespace

extern "C" const char *gen_script(const char *dir, const char *name, const char *fmt, ...) {
    char path[kPathMax];
    int n = snprintf(path, sizeof path, "%s/%s", dir, name);
    if (n < 0 || (size_t)n >= sizeof path) return formatError(kScriptWrite, dir, strerror(ENAMETOOLONG));
    // Mode 0755 whatever the file had; replaced only once written whole.
    ost_fs::FileWriter f;
    if (int err = f.open(path, ost_fs::with_mode(ost_fs::kScriptMode, true)))
        return formatError(kScriptWrite, path, strerror(err));
    f.put("#!/bin/sh\n\n");
    va_list ap;
    va_start(ap, fmt);
    f.vprint(fmt, ap);
    va_end(ap);
    if (int err = f.commit()) return formatError(kScriptWrite, path, strerror(err));
    return nullptr;
}

extern "C" void force_useLdap(const char *server_root) {
    char cache[kPathMax];
    int n = snprintf(cache, sizeof cache, "%s/setup/Ostravelle/Ostravelle.inf", server_root);
    if (n < 0 || (size_t)n >= sizeof cache) {
        printWarning(kCannotLocate, server_root);
        return;
    }
    FILE *in = fopen(cache, "r");
    if (!in) {
        printWarning(kCannotLocate, cache);
        return;
    }
    // The new text is composed in memory and replaces the install cache
    // through the file writer, beside the cache itself: the cache keeps its
    // mode and owner, and a full disk leaves it whole. No copy goes through
    // the shared /var/tmp, where a fixed name could be a planted link.
    //
    // Whole lines, however long: a line cut into pieces could carry its
    // "UseLdap" in a later piece and be half replaced. A line is searched
    // and copied by its length, so a NUL byte inside it neither hides the
    // key nor cuts the rest of the line off.
    static const char kKey[] = "UseLdap";
    std::string content;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t got_line;
    while ((got_line = getline(&line, &cap, in)) >= 0) {
        size_t len = (size_t)got_line;
        if (memmem(line, len, kKey, sizeof kKey - 1))
            content += "UseLdap=TRUE\n";
        else
            content.append(line, len);
    }
    bool read_ok = !ferror(in);
    free(line);
    fclose(in);
    if (!read_ok) {
        // The install cache is left as it was rather than replaced by a
        // partial copy.
        printWarning(kCannotLocate, cache);
        return;
    }
    if (ost_fs::replace_file(cache, content) != 0) printWarning(kCannotOpenForWriting, cache);
}
