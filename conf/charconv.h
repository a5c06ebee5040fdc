/*
 * charconv.h — conversion of configuration values between the host's local
 * character set and UTF-8.
 *
 * The local character set is found from the process's character-type
 * locale through CHARCONVTABLE, which maps locale names to the encoding
 * names of the conversion library. Each text conversion initialises the
 * conversion library, registers the program's static converter tables,
 * converts through a UCS-2 text and terminates the library again, so it is
 * for one thread at a time and must not run while another part of the
 * process uses the conversion library.
 *
 * Nothing is reported: a text that cannot be converted comes back as it
 * was (no table row), read as ISO 8859-1 (no converter from the local
 * set), or cut to the low byte of each character (no converter to it).
 */
#ifndef OSTRAVELLE_CONF_CHARCONV_H
#define OSTRAVELLE_CONF_CHARCONV_H

#include "param_file.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Lines separated by "\n": comment lines start with '!'; every other line
 * is a locale name, a colon, blanks or tabs and an encoding name. */
extern const char CHARCONVTABLE[];

/* Directions of ADM_pi_convertEncoding. */
enum { ADM_PI_TO_LOCAL = 0, ADM_PI_TO_UTF8 = 1 };

/* Converts the value texts and list items of the tree in place (direction
 * 1 toward UTF-8, else toward the local set; for list items any direction
 * other than 0 means UTF-8). With a name: only the first value entry of
 * that name and the items of the first list of that name, in this tree
 * only; without one: everything, in every subsection too. A text whose
 * conversion fails for want of memory is kept as it was. */
void ADM_pi_convertEncoding(ADM_piTree *tree, const char *name, int direction);

/* New texts (malloc, caller frees); null for a null text, or when memory
 * runs out. UTF8ToLocal returns 7-bit texts unchanged without looking at
 * the locale. */
char *localToUTF8(const char *text);
char *UTF8ToLocal(const char *text);

/* The name of the character-type locale after setting it from the
 * environment, or "C"; a new text (malloc). */
char *GetNormalizedLocaleName(void);

/* The encoding name of the locale's row of CHARCONVTABLE (exact names
 * only), a new text (malloc); null when there is none or it does not
 * begin with a letter. */
char *GetCharsetFromLocale(const char *locale);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
