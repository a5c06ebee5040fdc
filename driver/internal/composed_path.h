/*
 * composed_path.h — file names of the driver composed in memory from the C
 * library allocator, for paths below a server root that have no fixed
 * limit. Allocation failure yields null (never an exception), so the
 * exported operations that use them keep their plain C results.
 */
#ifndef OSTRAVELLE_DRIVER_INTERNAL_COMPOSED_PATH_H
#define OSTRAVELLE_DRIVER_INTERNAL_COMPOSED_PATH_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ost_driver {

struct FreeText {
    void operator()(char *p) const { free(p); }
};
// An allocated text released with free.
using ComposedPath = std::unique_ptr<char, FreeText>;

// The formatted text in newly allocated memory, or null.
inline ComposedPath compose_path(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline ComposedPath compose_path(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) return ComposedPath();
    char *text = static_cast<char *>(malloc((size_t)n + 1));
    if (!text) return ComposedPath();
    va_start(ap, fmt);
    vsnprintf(text, (size_t)n + 1, fmt, ap);
    va_end(ap);
    return ComposedPath(text);
}

}  // namespace ost_driver

#endif
