// The minimal locale: a language code and the process default.

#include "unicode/ulocale.h"

#include <stdlib.h>
#include <string.h>

Locale::Locale(const char* name)
{
    int n = 0;
    if (name != nullptr) {
        for (const char* p = name; *p != '\0' && *p != '_' && *p != '-' && *p != '.' && *p != '@'; ++p) {
            char c = *p;
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c < 'a' || c > 'z')
                continue;
            // Longer names are cut rather than written past the buffer.
            if (n < kMaxLanguage)
                fLanguage[n++] = c;
        }
    }
    fLanguage[n] = '\0';
    // The portable locales ("C", "C.UTF-8", "POSIX") carry no language.
    if (n == 0 || strcmp(fLanguage, "c") == 0 || strcmp(fLanguage, "posix") == 0)
        strcpy(fLanguage, "en");
}

bool Locale::operator==(const Locale& that) const
{
    return strcmp(fLanguage, that.fLanguage) == 0;
}

static Locale& defaultLocale()
{
    static Locale locale([] {
        const char* names[] = {getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")};
        for (const char* name : names) {
            if (name != nullptr && *name != '\0')
                return Locale(name);
        }
        return Locale("en");
    }());
    return locale;
}

const Locale& Locale::getDefault()
{
    return defaultLocale();
}

void Locale::setDefault(const Locale& locale)
{
    defaultLocale() = locale;
}
