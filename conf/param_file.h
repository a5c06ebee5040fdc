/*
 * param_file.h — parameter files: the in-memory tree and the ADM_pi_ operations.
 *
 * A parameter file is a line-oriented text file of "key value" entries,
 * "key? true" booleans, "[Name]" section headers and "# comment" lines, as
 * used by install caches (.inf) and several configuration files of a server
 * root. ADM_pi_init reads one into an ADM_piTree; the other operations ask
 * about, change, copy, write and release such trees.
 *
 * Conventions shared by every operation here:
 *   - Nothing is ever reported or printed. Null arguments are ignored;
 *     questions about absent things are answered with null or -1.
 *   - Names of every kind are compared without regard to case (strcasecmp).
 *   - A tree owns every text and array it points to (malloc'd copies).
 *     Texts returned point into the tree and stay valid until their entry
 *     is changed or deleted, or the tree is released with ADM_pi_done.
 *   - Subsections are owned by their parent and released only with it.
 *
 * Not here: conversion of values between the local character set and UTF-8.
 */
#ifndef OSTRAVELLE_CONF_PARAM_FILE_H
#define OSTRAVELLE_CONF_PARAM_FILE_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Format modes. The mode decides where a key ends when reading and which
 * separator is written. Any number other than 1 and 2 behaves like 0. */
enum {
    ADM_PI_FORMAT_FREE = 0,   /* "key value", "key=value", "key: value" */
    ADM_PI_FORMAT_EQUALS = 1, /* key up to the first '='; may hold blanks */
    ADM_PI_FORMAT_COLON = 2   /* key up to the first ':'; may hold '=' and blanks */
};

typedef struct ADM_piTree ADM_piTree;

/* A list entry: a name and its items, in order of insertion. */
typedef struct ADM_piList {
    char *name;
    int item_count;
    char **items;
} ADM_piList;

/* A subsection entry: its name and its own tree. */
typedef struct ADM_piSection {
    char *name;
    ADM_piTree *tree;
} ADM_piSection;

/* One section of a parameter file; the tree ADM_pi_init returns is the top
 * level (also reachable under the name "General"). Every array keeps
 * insertion order, duplicate names are allowed, and the counts grow by one
 * per insertion. Callers may read the fields; change them only through the
 * operations below. */
struct ADM_piTree {
    int format;
    char *time_stamp;
    int value_count;
    char **value_names;
    char **value_texts;       /* may hold the empty text */
    int bool_count;
    char **bool_names;
    unsigned char *bool_flags; /* 1 true, 0 false */
    int list_count;
    ADM_piList *lists;
    int section_count;
    ADM_piSection *sections;
};

/* ---- reading and questions ---- */

/* Reads the parameter file at path (may be null) with the given format mode.
 * Never null: a null path or a file that cannot be opened gives an empty
 * tree with that mode. */
ADM_piTree *ADM_pi_init(const char *path, int format);

/* Text of the first value entry of that name, or null. */
char *ADM_pi_value(ADM_piTree *tree, const char *name);

/* The tree's time stamp, or null. */
char *ADM_pi_when(ADM_piTree *tree);

/* Replaces the tree's time stamp with a copy of text (the old one is freed). */
void ADM_pi_timeStamp(ADM_piTree *tree, const char *text);

/* item null: flag (1/0) of the first boolean entry of that name, -1 when
 * there is none. item given: -1 when there is no list of that name, 1 when
 * the first such list holds the item (case-insensitive), else 0. */
int ADM_pi_canDo(ADM_piTree *tree, const char *name, const char *item);

/* Subsection of that name, the last one when several have it; or null. */
ADM_piTree *ADM_pi_section(ADM_piTree *tree, const char *name);

/* Subsection at index (0-based), or null when out of range. */
ADM_piTree *ADM_pi_nsection(ADM_piTree *tree, int index);

/* Name of the subsection at index, or null when out of range. */
char *ADM_pi_sectName(ADM_piTree *tree, int index);

/* Item count of the first list of that name and its item array in *items;
 * -1 (and *items untouched) when there is none. */
int ADM_pi_list(ADM_piTree *tree, const char *name, char ***items);

/* Turns the value entry of that name into a list: its text is split at
 * commas and blanks, each new item is added to the list of the same name,
 * and the value entry is deleted. Nothing without such a value entry. */
void ADM_pi_2List(ADM_piTree *tree, const char *name);

/* ---- editing ---- */

/* Replaces the text of the first value entry of that name, or appends one. */
void ADM_pi_setValue(ADM_piTree *tree, const char *name, const char *value);

/* value must be "true" or "false" (any case); sets the first boolean entry
 * of that name or appends one. */
void ADM_pi_setBoolean(ADM_piTree *tree, const char *name, const char *value);

/* Adds item to the first list of that name (created when absent) unless it
 * holds the item already. */
void ADM_pi_setCapability(ADM_piTree *tree, const char *name, const char *item);

/* Removes the first matching item from the first list of that name; the
 * list stays, even when empty. */
void ADM_pi_delCapability(ADM_piTree *tree, const char *name, const char *item);

/* Removes the first value entry of that name. */
void ADM_pi_delValue(ADM_piTree *tree, const char *name);

/* Removes the first list of that name with its items. */
void ADM_pi_delList(ADM_piTree *tree, const char *name);

/* Removes the first subsection of that name (searching forwards) and
 * releases its tree. */
void ADM_pi_delSection(ADM_piTree *tree, const char *name);

/* Renames the first value entry of that name; else the first boolean entry;
 * else every list and then every subsection of that name. */
void ADM_pi_rename(ADM_piTree *tree, const char *old_name, const char *new_name);

/* Appends a new empty subsection (format mode 0) and returns its tree, or
 * null for null arguments. */
ADM_piTree *ADM_pi_addSection(ADM_piTree *tree, const char *name);

/* Copies the source's time stamp, values, booleans, lists and subsections
 * into the destination, which keeps its own format mode. Meant for an empty
 * destination; entries already there are kept before the copied ones. */
void ADM_pi_copy(ADM_piTree *dest, ADM_piTree *source);

/* Sets the format mode of this tree only (not of its subsections). */
void ADM_pi_setFormat(ADM_piTree *tree, int format);

/* Writes the tree to path, replacing the file, or to standard output (which
 * is then closed) for a null path. 0 on success; -1 when the output cannot
 * be opened, a write fails or the close fails, or tree is null. The file is
 * written beside path and renamed over it once complete, so a failure
 * leaves the previous file whole; an existing file keeps its mode and
 * owner, a new one gets mode 0644. */
int ADM_pi_write(ADM_piTree *tree, const char *path);

/* Releases the tree with all its entries and subsections; null is ignored. */
void ADM_pi_done(ADM_piTree *tree);

#ifdef __cplusplus
}

/* ADM_pi_init with format mode 0. */
ADM_piTree *ADM_pi_init(const char *path);
#endif

OST_EXPORT_END

#endif
