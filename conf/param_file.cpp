/*
 * param_file.cpp — reading, querying, editing, copying, writing and
 * releasing parameter file trees (the ADM_pi_ operations).
 *
 * Map of this file:
 *   1. small helpers: copies, 7-bit whitespace, array growth
 *   2. appending entries (shared by the reader and the editors)
 *   3. ADM_pi_init, the reader
 *   4. questions: value, when, canDo, section, list, 2List
 *   5. editing: set/del/rename/addSection/copy/setFormat
 *   6. ADM_pi_write (through the file writer) and ADM_pi_done
 *
 * The arrays of a tree grow by one element per insertion as far as callers
 * can see (the counts), but their allocations are kept at the next power of
 * two at or above the count, so reading a file of n lines costs O(n) and not
 * O(n^2) reallocations. The capacity is never stored: it is derived from the
 * count, and an allocation is only ever at least that large (deleting never
 * shrinks it), which keeps the struct exactly as callers know it.
 *
 * Not here: the facade (nvpair.cpp) and charset conversion of values.
 */
#include "conf/param_file.h"
#include "conf/internal/file_writer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/types.h>

namespace {

/* ---- 1. helpers ---- */

char *pi_strdup(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

/* Whitespace of the format: only 7-bit characters count, so bytes of any
 * 8-bit encoding (and UTF-8 sequences) are never taken for blanks. */
bool pi_isspace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool names_equal(const char *a, const char *b)
{
    return a && b && strcasecmp(a, b) == 0;
}

/* Smallest power of two >= count (0 for 0): the least number of elements an
 * array holding count entries has room for. */
size_t capacity_for(int count)
{
    size_t cap = 0;
    if (count > 0)
        for (cap = 1; cap < static_cast<size_t>(count); cap <<= 1) {
        }
    return cap;
}

/* Makes room for element number count (0-based) in *array. False when the
 * allocation fails or the count cannot grow; the array is then unchanged. */
bool make_room(void **array, int count, size_t elem_size)
{
    if (count < 0 || count >= INT_MAX / 2)
        return false;
    size_t have = capacity_for(count);
    if (static_cast<size_t>(count) + 1 <= have)
        return true;
    size_t want = have ? have * 2 : 1;
    void *grown = realloc(*array, want * elem_size);
    if (!grown)
        return false;
    *array = grown;
    return true;
}

template <typename T> bool room_for(T **array, int count)
{
    void *p = *array;
    bool ok = make_room(&p, count, sizeof(T));
    *array = static_cast<T *>(p);
    return ok;
}

/* ---- 2. appending entries ---- */

ADM_piTree *new_tree(int format)
{
    ADM_piTree *tree = static_cast<ADM_piTree *>(calloc(1, sizeof(ADM_piTree)));
    if (tree)
        tree->format = format;
    return tree;
}

/* Appends a value entry; a null value is stored as null. */
void append_value(ADM_piTree *tree, const char *name, const char *value)
{
    if (!room_for(&tree->value_names, tree->value_count) ||
        !room_for(&tree->value_texts, tree->value_count))
        return;
    char *n = pi_strdup(name);
    char *v = value ? pi_strdup(value) : nullptr;
    if (!n || (value && !v)) {
        free(n);
        free(v);
        return;
    }
    tree->value_names[tree->value_count] = n;
    tree->value_texts[tree->value_count] = v;
    tree->value_count++;
}

void append_boolean(ADM_piTree *tree, const char *name, unsigned char flag)
{
    if (!room_for(&tree->bool_names, tree->bool_count) ||
        !room_for(&tree->bool_flags, tree->bool_count))
        return;
    char *n = pi_strdup(name);
    if (!n)
        return;
    tree->bool_names[tree->bool_count] = n;
    tree->bool_flags[tree->bool_count] = flag;
    tree->bool_count++;
}

ADM_piList *append_list(ADM_piTree *tree, const char *name)
{
    if (!room_for(&tree->lists, tree->list_count))
        return nullptr;
    char *n = pi_strdup(name);
    if (!n)
        return nullptr;
    ADM_piList *list = &tree->lists[tree->list_count++];
    list->name = n;
    list->item_count = 0;
    list->items = nullptr;
    return list;
}

void append_item(ADM_piList *list, const char *item)
{
    if (!room_for(&list->items, list->item_count))
        return;
    char *copy = pi_strdup(item);
    if (copy)
        list->items[list->item_count++] = copy;
}

ADM_piTree *append_section(ADM_piTree *tree, const char *name, int format)
{
    if (!room_for(&tree->sections, tree->section_count))
        return nullptr;
    char *n = pi_strdup(name);
    ADM_piTree *sub = new_tree(format);
    if (!n || !sub) {
        free(n);
        free(sub);
        return nullptr;
    }
    tree->sections[tree->section_count].name = n;
    tree->sections[tree->section_count].tree = sub;
    tree->section_count++;
    return sub;
}

ADM_piList *find_list(ADM_piTree *tree, const char *name)
{
    for (int i = 0; i < tree->list_count; i++)
        if (names_equal(tree->lists[i].name, name))
            return &tree->lists[i];
    return nullptr;
}

bool list_holds(const ADM_piList *list, const char *item)
{
    for (int i = 0; i < list->item_count; i++)
        if (names_equal(list->items[i], item))
            return true;
    return false;
}

/* ---- 3. the reader ---- */

/* Number of whitespace-separated words in text, counting no further than
 * limit. */
int count_words(const char *text, int limit)
{
    int words = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p && words < limit) {
        while (*p && pi_isspace(*p))
            p++;
        if (!*p)
            break;
        words++;
        while (*p && !pi_isspace(*p))
            p++;
    }
    return words;
}

enum class HeaderResult { Continue, Stop };

/* A line starting with "[". The line is modified in place. */
HeaderResult read_header(ADM_piTree *top, ADM_piTree **current, char *line, size_t len)
{
    /* Cut at the last "]", not counting a final newline; a header without
     * any "]" just loses its line end. */
    size_t end = len;
    if (end > 0 && line[end - 1] == '\n')
        end--;
    char *cut = nullptr;
    for (size_t i = end; i > 0; i--)
        if (line[i - 1] == ']') {
            cut = &line[i - 1];
            break;
        }
    if (cut)
        *cut = '\0';
    else
        line[end] = '\0';

    char *inside = line + 1;
    /* Five words or more, such as a ctime date, make a time-stamp header. */
    if (count_words(inside, 5) >= 5) {
        ADM_piTree *cur = *current;
        if (cur->time_stamp)
            return HeaderResult::Stop;
        cur->time_stamp = pi_strdup(inside);
        return HeaderResult::Continue;
    }

    /* The section name is the first token between "[" and blank delimiters;
     * a tab belongs to the name. */
    char *name = line;
    while (*name == '[' || *name == ' ')
        name++;
    char *stop = name;
    while (*stop && *stop != '[' && *stop != ' ')
        stop++;
    *stop = '\0';

    if (*name == '\0' || strcasecmp(name, "(latest-installation-date)") == 0)
        return HeaderResult::Continue; /* a header without a name changes nothing */
    if (strcasecmp(name, "General") == 0) {
        *current = top;
        return HeaderResult::Continue;
    }
    ADM_piTree *sub = append_section(top, name, top->format);
    if (sub)
        *current = sub;
    return HeaderResult::Continue;
}

/* Any line that is not a comment, an empty line or a header. The line is
 * modified in place. */
void read_entry(ADM_piTree *section, char *line, size_t len)
{
    while (len > 0 && pi_isspace(static_cast<unsigned char>(line[len - 1])))
        len--;
    line[len] = '\0';
    if (len == 0)
        return;

    char *p = line;
    while (*p && pi_isspace(static_cast<unsigned char>(*p)))
        p++;

    char *key = p;
    switch (section->format) {
    case 1:
        while (*p && *p != '=')
            p++;
        break;
    case 2:
        while (*p && *p != ':')
            p++;
        break;
    default:
        while (*p && !pi_isspace(static_cast<unsigned char>(*p)) && *p != '=' && *p != '?' &&
               *p != ':')
            p++;
        break;
    }
    char *key_end = p;
    while (key_end > key && pi_isspace(static_cast<unsigned char>(key_end[-1])))
        key_end--;
    if (key_end == key)
        return;

    while (*p && pi_isspace(static_cast<unsigned char>(*p)))
        p++;
    char separator = '=';
    if (*p == ':' || *p == '=' || *p == '?')
        separator = *p++;
    while (*p && pi_isspace(static_cast<unsigned char>(*p)))
        p++;
    const char *value = p;
    *key_end = '\0'; /* after the value is found: key_end may be the separator */

    if (separator == '?')
        append_boolean(section, key, strcasecmp(value, "true") == 0 ? 1 : 0);
    else
        append_value(section, key, value);
}

} // namespace

extern "C" ADM_piTree *ADM_pi_init(const char *path, int format)
{
    FILE *file = path ? fopen(path, "r") : nullptr;
    ADM_piTree *tree = new_tree(format);
    if (!tree || !file) {
        if (file)
            fclose(file);
        return tree;
    }

    /* getline reads lines of any length whole. A NUL byte ends the line's
     * text; whatever follows it on that line is dropped. */
    char *line = nullptr;
    size_t size = 0;
    ssize_t got;
    ADM_piTree *current = tree;
    while ((got = getline(&line, &size, file)) != -1) {
        size_t len = strlen(line);
        if (line[0] == '#' || (line[0] == '\n' && len == 1))
            continue;
        if (line[0] == '[') {
            if (read_header(tree, &current, line, len) == HeaderResult::Stop)
                break;
            continue;
        }
        read_entry(current, line, len);
    }
    free(line);
    fclose(file);
    return tree;
}

ADM_piTree *ADM_pi_init(const char *path)
{
    return ADM_pi_init(path, 0);
}

/* ---- 4. questions ---- */

extern "C" char *ADM_pi_value(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return nullptr;
    for (int i = 0; i < tree->value_count; i++)
        if (names_equal(tree->value_names[i], name))
            return tree->value_texts[i];
    return nullptr;
}

extern "C" char *ADM_pi_when(ADM_piTree *tree)
{
    return tree ? tree->time_stamp : nullptr;
}

extern "C" void ADM_pi_timeStamp(ADM_piTree *tree, const char *text)
{
    if (!tree)
        return;
    char *copy = pi_strdup(text);
    if (text && !copy)
        return;
    free(tree->time_stamp);
    tree->time_stamp = copy;
}

extern "C" int ADM_pi_canDo(ADM_piTree *tree, const char *name, const char *item)
{
    if (!tree || !name)
        return -1;
    if (!item) {
        for (int i = 0; i < tree->bool_count; i++)
            if (names_equal(tree->bool_names[i], name))
                return tree->bool_flags[i] ? 1 : 0;
        return -1;
    }
    ADM_piList *list = find_list(tree, name);
    if (!list)
        return -1;
    return list_holds(list, item) ? 1 : 0;
}

extern "C" ADM_piTree *ADM_pi_section(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return nullptr;
    for (int i = tree->section_count; i > 0; i--)
        if (names_equal(tree->sections[i - 1].name, name))
            return tree->sections[i - 1].tree;
    return nullptr;
}

extern "C" ADM_piTree *ADM_pi_nsection(ADM_piTree *tree, int index)
{
    if (!tree || index < 0 || index >= tree->section_count)
        return nullptr;
    return tree->sections[index].tree;
}

extern "C" char *ADM_pi_sectName(ADM_piTree *tree, int index)
{
    if (!tree || index < 0 || index >= tree->section_count)
        return nullptr;
    return tree->sections[index].name;
}

extern "C" int ADM_pi_list(ADM_piTree *tree, const char *name, char ***items)
{
    if (!tree || !name)
        return -1;
    ADM_piList *list = find_list(tree, name);
    if (!list)
        return -1;
    if (items)
        *items = list->items;
    return list->item_count;
}

extern "C" void ADM_pi_2List(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return;
    int index = 0;
    while (index < tree->value_count && !names_equal(tree->value_names[index], name))
        index++;
    if (index == tree->value_count)
        return;
    /* A new list takes the value's own spelling of the name, so that a file
     * written back keeps the name as it was read. */
    char *list_name = pi_strdup(tree->value_names[index]);
    const char *text = tree->value_texts[index] ? tree->value_texts[index] : "";
    if (!list_name)
        return;
    /* Items are runs of characters other than comma and blank; a tab does
     * not separate. */
    const char *p = text;
    while (*p) {
        while (*p == ',' || *p == ' ')
            p++;
        if (!*p)
            break;
        const char *start = p;
        while (*p && *p != ',' && *p != ' ')
            p++;
        size_t n = static_cast<size_t>(p - start);
        char *item = strndup(start, n);
        if (!item) {
            free(list_name);
            return;
        }
        ADM_pi_setCapability(tree, list_name, item);
        free(item);
    }
    ADM_pi_delValue(tree, list_name);
    free(list_name);
}

/* ---- 5. editing ---- */

extern "C" void ADM_pi_setValue(ADM_piTree *tree, const char *name, const char *value)
{
    if (!tree || !name || !value)
        return;
    for (int i = 0; i < tree->value_count; i++) {
        if (!names_equal(tree->value_names[i], name))
            continue;
        if (tree->value_texts[i] == value)
            return;
        char *copy = pi_strdup(value);
        if (!copy)
            return;
        free(tree->value_texts[i]);
        tree->value_texts[i] = copy;
        return;
    }
    if (*name)
        append_value(tree, name, value);
}

extern "C" void ADM_pi_setBoolean(ADM_piTree *tree, const char *name, const char *value)
{
    if (!tree || !name || !value)
        return;
    unsigned char flag;
    if (strcasecmp(value, "true") == 0)
        flag = 1;
    else if (strcasecmp(value, "false") == 0)
        flag = 0;
    else
        return;
    for (int i = 0; i < tree->bool_count; i++)
        if (names_equal(tree->bool_names[i], name)) {
            tree->bool_flags[i] = flag;
            return;
        }
    if (*name)
        append_boolean(tree, name, flag);
}

extern "C" void ADM_pi_setCapability(ADM_piTree *tree, const char *name, const char *item)
{
    if (!tree || !name || !item || !*name)
        return;
    ADM_piList *list = find_list(tree, name);
    if (!list)
        list = append_list(tree, name);
    if (list && !list_holds(list, item))
        append_item(list, item);
}

extern "C" void ADM_pi_delCapability(ADM_piTree *tree, const char *name, const char *item)
{
    if (!tree || !name || !item)
        return;
    ADM_piList *list = find_list(tree, name);
    if (!list)
        return;
    for (int i = 0; i < list->item_count; i++) {
        if (!names_equal(list->items[i], item))
            continue;
        free(list->items[i]);
        memmove(&list->items[i], &list->items[i + 1],
                sizeof(char *) * static_cast<size_t>(list->item_count - i - 1));
        list->item_count--;
        return;
    }
}

extern "C" void ADM_pi_delValue(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return;
    for (int i = 0; i < tree->value_count; i++) {
        if (!names_equal(tree->value_names[i], name))
            continue;
        free(tree->value_names[i]);
        free(tree->value_texts[i]);
        size_t later = static_cast<size_t>(tree->value_count - i - 1);
        memmove(&tree->value_names[i], &tree->value_names[i + 1], sizeof(char *) * later);
        memmove(&tree->value_texts[i], &tree->value_texts[i + 1], sizeof(char *) * later);
        tree->value_count--;
        return;
    }
}

extern "C" void ADM_pi_delList(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return;
    for (int i = 0; i < tree->list_count; i++) {
        ADM_piList *list = &tree->lists[i];
        if (!names_equal(list->name, name))
            continue;
        for (int j = 0; j < list->item_count; j++)
            free(list->items[j]);
        free(list->items);
        free(list->name);
        memmove(&tree->lists[i], &tree->lists[i + 1],
                sizeof(ADM_piList) * static_cast<size_t>(tree->list_count - i - 1));
        tree->list_count--;
        return;
    }
}

extern "C" void ADM_pi_delSection(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return;
    for (int i = 0; i < tree->section_count; i++) {
        if (!names_equal(tree->sections[i].name, name))
            continue;
        ADM_pi_done(tree->sections[i].tree);
        free(tree->sections[i].name);
        memmove(&tree->sections[i], &tree->sections[i + 1],
                sizeof(ADM_piSection) * static_cast<size_t>(tree->section_count - i - 1));
        tree->section_count--;
        return;
    }
}

extern "C" void ADM_pi_rename(ADM_piTree *tree, const char *old_name, const char *new_name)
{
    if (!tree || !old_name || !new_name)
        return;
    /* Either name may point into the tree itself: work on a private copy of
     * the old name so that freeing an entry's name cannot pull it away. */
    char *old_copy = pi_strdup(old_name);
    if (!old_copy)
        return;
    auto replace = [new_name](char **slot) {
        char *copy = pi_strdup(new_name);
        if (copy) {
            free(*slot);
            *slot = copy;
        }
    };
    for (int i = 0; i < tree->value_count; i++)
        if (names_equal(tree->value_names[i], old_copy)) {
            replace(&tree->value_names[i]);
            free(old_copy);
            return;
        }
    for (int i = 0; i < tree->bool_count; i++)
        if (names_equal(tree->bool_names[i], old_copy)) {
            replace(&tree->bool_names[i]);
            free(old_copy);
            return;
        }
    for (int i = 0; i < tree->list_count; i++)
        if (names_equal(tree->lists[i].name, old_copy))
            replace(&tree->lists[i].name);
    for (int i = 0; i < tree->section_count; i++)
        if (names_equal(tree->sections[i].name, old_copy))
            replace(&tree->sections[i].name);
    free(old_copy);
}

extern "C" ADM_piTree *ADM_pi_addSection(ADM_piTree *tree, const char *name)
{
    if (!tree || !name)
        return nullptr;
    return append_section(tree, name, 0);
}

namespace {

bool holds_subtree(const ADM_piTree *tree, const ADM_piTree *sub)
{
    for (int i = 0; i < tree->section_count; i++)
        if (tree->sections[i].tree == sub || holds_subtree(tree->sections[i].tree, sub))
            return true;
    return false;
}

} // namespace

extern "C" void ADM_pi_copy(ADM_piTree *dest, ADM_piTree *source)
{
    if (!dest || !source || dest == source)
        return;
    /* Copying a tree into one of its own subsections would copy the copy
     * again without end: go through a private snapshot instead. */
    if (holds_subtree(source, dest)) {
        ADM_piTree *snapshot = new_tree(0);
        if (!snapshot)
            return;
        ADM_pi_copy(snapshot, source);
        ADM_pi_copy(dest, snapshot);
        ADM_pi_done(snapshot);
        return;
    }
    /* Counts are taken before copying and the arrays are indexed afresh on
     * every step: copying a subsection into its parent grows the parent's
     * arrays while the copy runs. */
    if (source->time_stamp)
        ADM_pi_timeStamp(dest, source->time_stamp);
    int values = source->value_count;
    for (int i = 0; i < values; i++)
        append_value(dest, source->value_names[i], source->value_texts[i]);
    int bools = source->bool_count;
    for (int i = 0; i < bools; i++)
        append_boolean(dest, source->bool_names[i], source->bool_flags[i]);
    int lists = source->list_count;
    for (int i = 0; i < lists; i++) {
        ADM_piList *copy = append_list(dest, source->lists[i].name);
        if (!copy)
            continue;
        int items = source->lists[i].item_count;
        for (int j = 0; j < items; j++)
            append_item(copy, source->lists[i].items[j]);
    }
    int sections = source->section_count;
    for (int i = 0; i < sections; i++) {
        ADM_piTree *sub = append_section(dest, source->sections[i].name, 0);
        if (sub)
            ADM_pi_copy(sub, source->sections[i].tree);
    }
}

extern "C" void ADM_pi_setFormat(ADM_piTree *tree, int format)
{
    if (tree)
        tree->format = format;
}

/* ---- 6. writing and releasing ---- */

namespace {

const char *text_or_empty(const char *text)
{
    return text ? text : "";
}

/* Writes an entry's name at the start of a line. A name that begins with
 * '#' or '[' (read from an indented line) would come back as a comment or
 * a header, so it is indented by one blank, which the reader skips. */
void write_name(FILE *out, const char *name)
{
    name = text_or_empty(name);
    if (name[0] == '#' || name[0] == '[')
        fputc(' ', out);
    fputs(name, out);
}

/* Writes one section with the top-level mode m; stream errors are collected
 * by the caller through ferror. */
void write_section(FILE *out, const ADM_piTree *tree, int m)
{
    const char *value_sep = m == 1 ? "=   " : m == 2 ? ":   " : "   ";
    const char *list_sep = m == 1 ? "=   " : ":   ";
    const char *bool_sep = m == 1 ? "=   " : m == 2 ? ":   " : "?   ";

    if (tree->time_stamp)
        fprintf(out, "[%s]\n", tree->time_stamp);
    for (int i = 0; i < tree->value_count; i++) {
        const char *value = tree->value_texts[i];
        write_name(out, tree->value_names[i]);
        /* The free form writes no separator, so a value that begins with
         * one (":", "=" or "?") would lose it or turn into a boolean when
         * read back; such a value gets an explicit "=". */
        if (m != 1 && m != 2 && value && (value[0] == ':' || value[0] == '=' || value[0] == '?'))
            fputs("=   ", out);
        else
            fputs(value_sep, out);
        if (value)
            fputs(value, out);
        fputc('\n', out);
    }
    for (int i = 0; i < tree->list_count; i++) {
        const ADM_piList *list = &tree->lists[i];
        write_name(out, list->name);
        fputs(list_sep, out);
        for (int j = 0; j < list->item_count; j++) {
            if (j > 0)
                fputc(',', out);
            fputs(text_or_empty(list->items[j]), out);
        }
        fputc('\n', out);
    }
    for (int i = 0; i < tree->bool_count; i++) {
        write_name(out, tree->bool_names[i]);
        fputs(bool_sep, out);
        fputs(tree->bool_flags[i] ? "true" : "false", out);
        fputc('\n', out);
    }
    for (int i = 0; i < tree->section_count; i++) {
        fprintf(out, "\n%c%s%c\n", '[', text_or_empty(tree->sections[i].name), ']');
        if (tree->sections[i].tree)
            write_section(out, tree->sections[i].tree, m);
    }
}

} // namespace

extern "C" int ADM_pi_write(ADM_piTree *tree, const char *path)
{
    if (!tree)
        return -1;
    /* A file is composed in memory and handed whole to the file writer,
     * which replaces it only once the new text is safely on disk: a full
     * disk or a file-size limit leaves the previous file as it was. */
    char *text = nullptr;
    size_t size = 0;
    FILE *out = path ? open_memstream(&text, &size) : stdout;
    if (!out)
        return -1;
    if (tree->format == 1 && tree->value_count > 0)
        fprintf(out, "%s\n", "[General]");
    write_section(out, tree, tree->format);
    /* Any failed write, the final flush and the close all count. */
    bool failed = fflush(out) != 0;
    failed = ferror(out) != 0 || failed;
    failed = fclose(out) != 0 || failed;
    if (path) {
        if (!failed && text) {
            try {
                failed = ost_fs::replace_file(path, std::string(text, size)) != 0;
            } catch (const std::bad_alloc &) {
                failed = true;
            }
        } else {
            failed = true;
        }
        free(text);
    }
    return failed ? -1 : 0;
}

extern "C" void ADM_pi_done(ADM_piTree *tree)
{
    if (!tree)
        return;
    free(tree->time_stamp);
    for (int i = 0; i < tree->value_count; i++) {
        free(tree->value_names[i]);
        free(tree->value_texts[i]);
    }
    free(tree->value_names);
    free(tree->value_texts);
    for (int i = 0; i < tree->bool_count; i++)
        free(tree->bool_names[i]);
    free(tree->bool_names);
    free(tree->bool_flags);
    for (int i = 0; i < tree->list_count; i++) {
        for (int j = 0; j < tree->lists[i].item_count; j++)
            free(tree->lists[i].items[j]);
        free(tree->lists[i].items);
        free(tree->lists[i].name);
    }
    free(tree->lists);
    for (int i = 0; i < tree->section_count; i++) {
        ADM_pi_done(tree->sections[i].tree);
        free(tree->sections[i].name);
    }
    free(tree->sections);
    free(tree);
}
