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

#include "install/util/internal/finish_file.h"
#include "install/util/internal/helper_messages.h"

using namespace ost_util_msg;

namespace {

constexpr size_t kPathMax = 1024;

}  // namespace

extern "C" const char *gen_script(const char *dir, const char *name, const char *fmt, ...) {
    char path[kPathMax];
    int n = snprintf(path, sizeof path, "%s/%s", dir, name);
    if (n < 0 || (size_t)n >= sizeof path) return formatError(kScriptWrite, dir, strerror(ENAMETOOLONG));
    FILE *f = fopen(path, "w");
    if (!f) return formatError(kScriptWrite, path, strerror(errno));
    fputs("#!/bin/sh\n\n", f);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fchmod(fileno(f), 0755);
    // A full disk must not leave a truncated script that passes for written.
    if (!ostutil::finish_file(f)) return formatError(kScriptWrite, path, strerror(errno));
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
    // /var/tmp is shared: a fixed name could be a planted link that makes
    // us overwrite another file, or a file someone else can read or swap.
    // mkstemp creates a private file exclusively under an unpredictable
    // name, and the one descriptor is used to write and to read it back.
    const char kTemplate[] = "/var/tmp/tmp.inf.XXXXXX";
    char temp[sizeof kTemplate];
    memcpy(temp, kTemplate, sizeof kTemplate);
    int fd = mkstemp(temp);
    FILE *tmp = fd >= 0 ? fdopen(fd, "w+") : nullptr;
    if (!tmp) {
        if (fd >= 0) {
            close(fd);
            unlink(temp);
        }
        fclose(in);
        printWarning(kCannotOpenForWriting, kTemplate);
        return;
    }

    // Whole lines, however long: a line cut into pieces could carry its
    // "UseLdap" in a later piece and be half replaced. A line is searched
    // and copied by its length, so a NUL byte inside it neither hides the
    // key nor cuts the rest of the line off.
    static const char kKey[] = "UseLdap";
    char *line = nullptr;
    size_t cap = 0;
    bool read_ok = true;
    ssize_t got_line;
    while ((got_line = getline(&line, &cap, in)) >= 0) {
        size_t len = (size_t)got_line;
        if (memmem(line, len, kKey, sizeof kKey - 1))
            fputs("UseLdap=TRUE\n", tmp);
        else
            fwrite(line, 1, len, tmp);
    }
    if (ferror(in)) read_ok = false;
    free(line);
    fclose(in);

    if (!read_ok || fflush(tmp) != 0 || ferror(tmp)) {
        // The install cache is left as it was rather than replaced by a
        // partial copy.
        printWarning(read_ok ? kCannotOpenForWriting : kCannotLocate, read_ok ? temp : cache);
        fclose(tmp);
        unlink(temp);
        return;
    }

    // Copy back over the install cache in place (same file, owner and mode).
    rewind(tmp);
    FILE *out = fopen(cache, "w");
    if (!out) {
        printWarning(kCannotOpenForWriting, cache);
    } else {
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, tmp)) > 0) {
            if (fwrite(buf, 1, got, out) != got) break;
        }
        bool copied = !ferror(tmp);
        if (!ostutil::finish_file(out) || !copied) printWarning(kCannotOpenForWriting, cache);
    }
    fclose(tmp);
    unlink(temp);
}
