/*
 * finish_file.h — closing a stdio stream the install library has written.
 * Internal to the install library.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_INTERNAL_FINISH_FILE_H
#define OSTRAVELLE_INSTALL_UTIL_INTERNAL_FINISH_FILE_H

#include <cstdio>

namespace ostutil {

/* Flushes and closes f (in every case). True when every byte written
 * through it reached the file; otherwise false with errno set to the
 * first failure, so a full disk never passes for a written file. */
bool finish_file(std::FILE *f);

} // namespace ostutil

#endif
