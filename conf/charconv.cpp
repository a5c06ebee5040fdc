/*
 * charconv.cpp — local character set <-> UTF-8 for configuration values:
 * the locale table, the two text conversions and the conversion of a
 * parameter tree's texts.
 */
#include "conf/charconv.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <new>
#include <vector>

#include "nls/enconv.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "unicode/unistring.h"

extern "C" const char CHARCONVTABLE[] =
    "! This table maps the host's locale names to NLS charsets\n"
    "!\n"
    "C:\tISO_8859-1:1987\n"
    "de:\tISO_8859-1:1987\n"
    "en_US:\tISO_8859-1:1987\n"
    "es:\tISO_8859-1:1987\n"
    "fr:\tISO_8859-1:1987\n"
    "iso_8859_1:\tISO_8859-1:1987\n"
    "it:\tISO_8859-1:1987\n"
    "ja:\tExtended_UNIX_Code_Packed_Format_for_Japanese\n"
    "ja_JP.EUC:\tExtended_UNIX_Code_Packed_Format_for_Japanese\n"
    "ja_JP.PCK:\tShift_JIS\n"
    "japanese:\tExtended_UNIX_Code_Packed_Format_for_Japanese\n"
    "ko:\tEUC-KR\n"
    "sv:\tISO_8859-1:1987\n"
    "zh:\tGB2312\n"
    "zh_TW:\tcns11643_1\n";

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/* The UCS-2 units converted to `to` in storage of malloc, as the callers
 * hand it on. False when there is no converter or the text does not
 * convert whole; true with a null result when memory ran out. */
bool unitsToText(EncodingConverter &converter, const unsigned short *buffer, unsigned int count,
                 char **result)
{
    if (converter.status() != NLS_SUCCESS)
        return false;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(buffer);
    unsigned int length = count * 2;
    unsigned int size = converter.targetBufferSize(bytes, length);
    // Only the written bytes and the terminator are ever read, so the
    // storage is not cleared first; malloc also takes the block the caller
    // freed after the previous value, which calloc never does.
    char *text = static_cast<char *>(malloc(static_cast<size_t>(size) + 1));
    if (text == nullptr) {
        *result = nullptr;
        return true;
    }
    unsigned int written =
        converter.convert(bytes, length, reinterpret_cast<unsigned char *>(text), size);
    if (converter.status() != NLS_SUCCESS || written > size) {
        free(text);
        return false;
    }
    text[written] = '\0';
    *result = text;
    return true;
}

bool unitsToText(const unsigned short *buffer, unsigned int count, const char *to, char **result)
{
    EncodingConverter converter(NLS_UCS2_NAME, to);
    return unitsToText(converter, buffer, count, result);
}

/* units.toCString(to) in storage of malloc: written there directly when
 * the text converts whole, else with the string's own fall-backs (a bogus
 * string, no converter, a text cut short). */
char *textOf(const UnicodeString &units, const char *to)
{
    const unsigned short *buffer = units.getBuffer();
    char *result;
    if (buffer != nullptr && units.size() >= 0 &&
        unitsToText(buffer, static_cast<unsigned int>(units.size()), to, &result))
        return result;
    char *converted = units.toCString(to);
    result = converted ? strdup(converted) : nullptr;
    delete[] converted;
    return result;
}

/* One row of the table as the lookup reads it. */
struct TableRow {
    const char *locale;
    size_t localeLength;
    const char *charset; /* null: a match finds no usable encoding name */
    size_t charsetLength;
    bool end;            /* a row without a colon: the lookup stops there */
};

/* The two converters of one direction for one row of the table, kept
 * from one conversion to the next. Converting a configuration tree sets
 * the library up and ends it again for every value, and each time the
 * same two converters would be made in a registry of the same content (the
 * built-in one with the program's three tables). Converters made in
 * registries of equal content keys convert alike (see
 * TEncodingRegistry::GetContentKey), so the kept ones are used again,
 * reset, while the key stays the same; otherwise they are dropped and new
 * ones made. The names they were made for, the row's charset and a
 * constant name, never change. A conversion takes the pair with one atomic
 * exchange, so two conversions at once simply make a pair each and one of
 * the pairs is kept. */
struct KeptConverters {
    const TableRow *row; /* null: made where they may not be kept */
    bool toUTF8;
    TEncodingRegistry::ContentKey content;
    EncodingConverter *toUnits;   /* source -> UCS-2 */
    EncodingConverter *fromUnits; /* UCS-2 -> target; null until needed */
};

std::atomic<KeptConverters *> gKeptConverters[2]; /* by direction: [1] to UTF-8 */

void dropKept(KeptConverters *kept)
{
    if (kept == nullptr)
        return;
    delete kept->toUnits;
    delete kept->fromUnits;
    delete kept;
}

/* The kept converters of the direction when they were made for the row in
 * a registry of the current content, reset; else a new pair without
 * converters (null when memory ran out). */
KeptConverters *takeKept(const TableRow *row, bool toUTF8)
{
    KeptConverters *kept = gKeptConverters[toUTF8].exchange(nullptr, std::memory_order_acquire);
    TEncodingRegistry *registry = EncodingConverter::getEncodingRegistry();
    TEncodingRegistry::ContentKey content;
    const bool frozen = registry != nullptr && registry->GetContentKey(&content);
    if (kept != nullptr && frozen && kept->row == row && kept->content == content) {
        kept->toUnits->reset();
        kept->fromUnits->reset();
        return kept;
    }
    dropKept(kept);
    kept = new (std::nothrow) KeptConverters();
    if (kept != nullptr) {
        kept->row = frozen ? row : nullptr;
        kept->toUTF8 = toUTF8;
        if (frozen)
            kept->content = content;
    }
    return kept;
}

/* Keeps a pair that converted for the next conversion when the registry
 * still holds frozen content only (making a converter may have added a
 * name of its own; the tables registered cannot have changed), else drops
 * it. */
void keepOrDrop(KeptConverters *kept)
{
    TEncodingRegistry *registry = EncodingConverter::getEncodingRegistry();
    if (kept->row != nullptr && kept->toUnits != nullptr && kept->fromUnits != nullptr &&
        registry != nullptr && registry->HoldsOnlyFrozenContent()) {
        KeptConverters *empty = nullptr;
        if (gKeptConverters[kept->toUTF8].compare_exchange_strong(empty, kept,
                                                                  std::memory_order_release,
                                                                  std::memory_order_relaxed))
            return;
    }
    dropKept(kept);
}

/* UnicodeString(text, from).toCString(to) for a short text that converts
 * whole both ways, with the units on the stack instead of in a string of
 * their own and the converters kept for the row and direction; false for
 * anything else, which then takes the string's way. */
bool convertShortText(const char *text, const char *from, const char *to, const TableRow *row,
                      bool toUTF8, char **result)
{
    unsigned short units[256];
    size_t length = strlen(text);
    if (length >= sizeof units / sizeof units[0])
        return false;
    KeptConverters *kept = takeKept(row, toUTF8);
    if (kept == nullptr)
        return false;
    if (kept->toUnits == nullptr)
        kept->toUnits = new (std::nothrow) EncodingConverter(from, NLS_UCS2_NAME);
    EncodingConverter *converter = kept->toUnits;
    if (converter == nullptr || converter->status() != NLS_SUCCESS) {
        dropKept(kept);
        return false;
    }
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    unsigned int inputLength = static_cast<unsigned int>(length);
    unsigned int size = converter->targetBufferSize(bytes, inputLength);
    if (size / 2 + 1 > sizeof units / sizeof units[0]) {
        dropKept(kept);
        return false;
    }
    unsigned int written =
        converter->convert(bytes, inputLength, reinterpret_cast<unsigned char *>(units), size);
    if (converter->status() != NLS_SUCCESS) {
        dropKept(kept);
        return false;
    }
    if (kept->fromUnits == nullptr)
        kept->fromUnits = new (std::nothrow) EncodingConverter(NLS_UCS2_NAME, to);
    if (kept->fromUnits == nullptr || !unitsToText(*kept->fromUnits, units, written / 2, result)) {
        dropKept(kept);
        return false;
    }
    keepOrDrop(kept);
    return true;
}

/* The conversion shared by both directions: the text read in `from`,
 * written in `to`, with the conversion library set up around it. A copy of
 * the text when the library cannot take the program's tables. */
char *convertWithLibrary(const char *text, const char *from, const char *to, const TableRow *row,
                         bool toUTF8)
{
    NLS_EncInitialize(nullptr, nullptr);
    bool registered = NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_) == NLS_SUCCESS &&
                      NLS_RegisterStaticLibrary(_STATICLINK_QXCCK_) == NLS_SUCCESS &&
                      NLS_RegisterStaticLibrary(_STATICLINK_QXSB_) == NLS_SUCCESS;
    char *result;
    if (!registered) {
        result = strdup(text);
    } else if (!convertShortText(text, from, to, row, toUTF8, &result)) {
        UnicodeString units(text, from);
        result = textOf(units, to);
    }
    NLS_EncTerminate();
    return result;
}

/* The table's rows in order, read once: the table is constant, and the
 * lookup runs for every configuration value converted. */
const std::vector<TableRow> &tableRows()
{
    static const std::vector<TableRow> rows = [] {
        std::vector<TableRow> out;
        const char *line = CHARCONVTABLE;
        while (*line) {
            const char *end = strchr(line, '\n');
            size_t lineLength = end ? static_cast<size_t>(end - line) : strlen(line);
            const char *next = end ? end + 1 : line + lineLength;
            if (lineLength == 0 || line[0] == '!') {
                line = next;
                continue;
            }
            const char *colon = static_cast<const char *>(memchr(line, ':', lineLength));
            if (colon == nullptr) {
                out.push_back({line, 0, nullptr, 0, true});
                break;
            }
            const char *p = colon + 1;
            const char *stop = line + lineLength;
            while (p < stop && (*p == ' ' || *p == '\t'))
                ++p;
            size_t localeLength = static_cast<size_t>(colon - line);
            if (p >= stop || !isLetter(*p))
                out.push_back({line, localeLength, nullptr, 0, false});
            else
                out.push_back({line, localeLength, p, static_cast<size_t>(stop - p), false});
            line = next;
        }
        return out;
    }();
    return rows;
}

bool findCharset(const char *locale, const char **start, size_t *length,
                 const TableRow **found = nullptr)
{
    size_t localeLength = strlen(locale);
    for (const TableRow &row : tableRows()) {
        if (row.end)
            return false;
        if (row.localeLength != localeLength || memcmp(row.locale, locale, localeLength) != 0)
            continue;
        if (row.charset == nullptr)
            return false;
        *start = row.charset;
        *length = row.charsetLength;
        if (found != nullptr)
            *found = &row;
        return true;
    }
    return false;
}

/* The character-type locale set from the environment, or "C". */
const char *currentLocaleName()
{
    const char *name = setlocale(LC_CTYPE, "");
    return name == nullptr || name[0] == '\0' ? "C" : name;
}

/* toUTF8 true: local -> UTF-8, else UTF-8 -> local. */
char *convertText(const char *text, bool toUTF8)
{
    if (text == nullptr)
        return nullptr;
    if (!toUTF8) {
        bool eightBit = false;
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
            if (*p >= 0x80) {
                eightBit = true;
                break;
            }
        if (!eightBit)
            return strdup(text);
    }
    if (text[0] == '\0')
        return strdup(text);
    // The same steps as GetNormalizedLocaleName and GetCharsetFromLocale,
    // without their copies: this runs for every configuration value.
    const char *start;
    size_t length;
    const TableRow *row;
    if (!findCharset(currentLocaleName(), &start, &length, &row))
        return strdup(text);
    char local[64];
    char *charset = length < sizeof local ? local : strndup(start, length);
    if (charset == nullptr)
        return nullptr;
    if (charset == local) {
        memcpy(local, start, length);
        local[length] = '\0';
    }
    char *result = toUTF8 ? convertWithLibrary(text, charset, "UTF-8", row, true)
                          : convertWithLibrary(text, "UTF-8", charset, row, false);
    if (charset != local)
        free(charset);
    return result;
}

/* Replaces *slot by its conversion; a failed conversion keeps the text. */
void convertSlot(char **slot, bool toUTF8)
{
    if (*slot == nullptr)
        return;
    char *converted = convertText(*slot, toUTF8);
    if (converted == nullptr)
        return;
    free(*slot);
    *slot = converted;
}

} // namespace

extern "C" char *GetNormalizedLocaleName(void)
{
    return strdup(currentLocaleName());
}

extern "C" char *GetCharsetFromLocale(const char *locale)
{
    const char *start;
    size_t length;
    if (locale == nullptr || !findCharset(locale, &start, &length))
        return nullptr;
    return strndup(start, length);
}

extern "C" char *localToUTF8(const char *text)
{
    return convertText(text, true);
}

extern "C" char *UTF8ToLocal(const char *text)
{
    return convertText(text, false);
}

extern "C" void ADM_pi_convertEncoding(ADM_piTree *tree, const char *name, int direction)
{
    if (tree == nullptr)
        return;
    bool valuesToUTF8 = direction == ADM_PI_TO_UTF8;
    bool itemsToUTF8 = direction != ADM_PI_TO_LOCAL;
    for (int i = 0; i < tree->value_count; ++i) {
        if (name && (tree->value_names[i] == nullptr || strcasecmp(tree->value_names[i], name) != 0))
            continue;
        convertSlot(&tree->value_texts[i], valuesToUTF8);
        if (name)
            break;
    }
    for (int i = 0; i < tree->list_count; ++i) {
        ADM_piList *list = &tree->lists[i];
        if (name && (list->name == nullptr || strcasecmp(list->name, name) != 0))
            continue;
        for (int k = 0; k < list->item_count; ++k)
            convertSlot(&list->items[k], itemsToUTF8);
        /* With a name, the first list of that name is converted whole. */
        if (name)
            break;
    }
    if (name)
        return;
    for (int i = 0; i < tree->section_count; ++i)
        ADM_pi_convertEncoding(tree->sections[i].tree, nullptr, direction);
}
