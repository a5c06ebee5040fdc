// The minimal locale the Unicode string class needs for its case mapping.
//
// A Locale carries a language code (lower-case letters, such as "tr", "el"
// or "de"); the process has one default locale. Country, variant and the
// mapping of locales to numeric ids are not modelled here.

#ifndef OST_UNICODE_ULOCALE_H
#define OST_UNICODE_ULOCALE_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class Locale {
public:
    // The language is taken from the start of a locale name such as
    // "tr_TR.ISO8859-9" or "de-DE": the letters before the first '_', '-',
    // '.' or '@', lower-cased and cut to kMaxLanguage letters. "C", "POSIX"
    // and the empty name give "en".
    explicit Locale(const char* name = "en");

    // The lower-case language code (never null).
    const char* getLanguage() const { return fLanguage; }

    bool operator==(const Locale& that) const;
    bool operator!=(const Locale& that) const { return !(*this == that); }

    // The process's default locale. Until setDefault is called it is made
    // from the environment: the first non-empty of LC_ALL, LC_CTYPE and
    // LANG, else "en". Not guarded against concurrent setDefault.
    static const Locale& getDefault();
    static void setDefault(const Locale& locale);

    static constexpr int kMaxLanguage = 8;

private:
    char fLanguage[kMaxLanguage + 1];
};

OST_EXPORT_END

#endif
