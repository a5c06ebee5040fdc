/*
 * finish_file.cpp — the checked close every writer of the install library
 * ends with.
 */
#include "install/util/internal/finish_file.h"

#include <cerrno>

namespace ostutil {

bool finish_file(std::FILE *f)
{
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int error = errno;
    if (std::fclose(f) != 0) {
        if (ok)
            error = errno;
        ok = false;
    }
    errno = error;
    return ok;
}

} // namespace ostutil
