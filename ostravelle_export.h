/*
 * ostravelle_export.h — what leaves libostravelle.
 *
 * The library is compiled with hidden visibility, so nothing it defines is
 * seen by a program unless a public header declares it between
 * OST_EXPORT_BEGIN and OST_EXPORT_END: the exported C functions and data,
 * and the classes with their vtables and typeinfo. Each public header
 * brackets its declarations with the pair, after its own #include lines,
 * so that the headers it includes keep their own visibility. The library's
 * version script (cmake/ostravelle.map) keeps the C++ standard library's
 * template instances local as well.
 *
 * Public headers include each other by their path relative to the
 * including header ("nvpair.h", "../conf/qxstring.h"): that works in the
 * source tree and below <prefix>/include/ostravelle alike, with no
 * include directory that would put a top-level "unicode/" beside ICU's.
 */
#ifndef OSTRAVELLE_EXPORT_H
#define OSTRAVELLE_EXPORT_H

#if defined(__GNUC__)
#define OST_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define OST_EXPORT_END _Pragma("GCC visibility pop")
#else
#define OST_EXPORT_BEGIN
#define OST_EXPORT_END
#endif

#endif
