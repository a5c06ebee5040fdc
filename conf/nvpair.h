/*
 * nvpair.h — NVPair, the object facade over a parameter file tree.
 *
 * One NVPair stands for a whole parameter file, or (a section object) for
 * one subsection of another object's tree. Its operations forward to the
 * ADM_pi_ functions of conf/param_file.h in the facade's own vocabulary:
 * values, lists and sections. A list is written in a file as an ordinary
 * value holding a comma-separated item list; every list operation that
 * "converts" first turns a value of that name into a list (ADM_pi_2List),
 * after which get() no longer finds it as a value.
 *
 * Section objects share the parent's tree: changes through them are changes
 * of the parent's file. They are allocated by getSection/createSection and
 * deleted by the caller, which never touches the tree; they become invalid
 * when the parent deletes or replaces that subsection (addSection with its
 * name, clear, read, destruction), so release them first.
 *
 * No operation throws or prints; failures are null texts, 0 counts, false,
 * or -1 from write.
 */
#ifndef OSTRAVELLE_CONF_NVPAIR_H
#define OSTRAVELLE_CONF_NVPAIR_H

#include "param_file.h"
#include "qxstring.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

extern "C" {
/* Writes the current UTC time as "%Y%m%d%H%M%SZ" (fourteen digits and Z)
 * into buf of the given size; the empty text when it does not fit. */
void get_gmtime(char *buf, int size);
}

class NVPair {
public:
    /* An empty tree, format 0, no file. */
    NVPair();
    /* The file read with format 0; file() is a copy of path (null for null). */
    explicit NVPair(const char *path);
    /* A new tree with other's format, other's content copied into it, own
     * copies of other's file and id. */
    NVPair(const NVPair &other);
    ~NVPair();
    /* Replaces the content with a copy of other's tree and takes other's id;
     * file becomes null, format stays. */
    NVPair &operator=(const NVPair &other);

    /* Releases the content: a new empty tree, empty id, no file, format 0. */
    void clear();
    /* Replaces the content by the file at path, read with the current format. */
    void read(const char *path);
    /* The construction step: the tree read from path (may be null) with the
     * current format, file a copy of path, owning the tree. A tree the
     * object owned before is released first. */
    void init(const char *path);

    void id(const char *text);
    const QXString &id() const { return id_; }
    /* The path the object was read from, or null. */
    const char *fileName() const { return file; }

    /* True when there is no tree or it holds nothing at all. */
    bool isEmpty() const;
    char *timeStamp() const;
    /* Sets the time stamp to the current UTC time (see get_gmtime). */
    void stampTime();
    void setFormat(int mode);

    /* Writes the tree to the file it was read from, or to standard output
     * when there is none. 0 on success, -1 on failure. */
    int write() const;
    int write(const char *path) const;

    /* ---- values ---- */
    char *get(const char *name) const;
    void set(const char *name, const char *value);
    void set(const char *name, int value);
    void set(const char *name, long value);
    void set(const char *name, unsigned long value);
    void set(const char *name, const QXString &value);
    /* In the named section, created when absent; nothing for a null section. */
    void set(const char *section, const char *name, const char *value);
    void set(const char *section, const char *name, const QXString &value);
    void set(const char *section, const char *name, int value);
    void set(const char *section, const char *name, long value);
    void remove(const char *name);
    void rename(const char *old_name, const char *new_name);
    int numName() const;
    char *name(int index) const;
    /* Convert the text of the first value of that name from the local
     * character set to UTF-8, or back (ADM_pi_convertEncoding, direction 1
     * or 0; see conf/charconv.h). */
    void toUTF8(const char *name);
    void toLocal(const char *name);

    /* ---- lists ---- */
    bool inList(const char *list, const char *item) const;      /* converts */
    bool listExists(const char *list) const;                    /* does not */
    int numListItems(const char *list) const;                   /* converts */
    char *getListItem(const char *list, int index) const;       /* converts */
    /* A new null-terminated array of copies of the items, or null when the
     * list is absent or empty; release it with freeListItems. Converts. */
    char **getListItems(const char *list) const;
    static void freeListItems(char **items);
    void add(const char *list, const char *item);               /* converts */
    void add(const char *list, const QXString &item);
    void add(const char *list, const char *const *items);
    void add(const char *section, const char *list, const char *item);
    void add(const char *section, const char *list, const QXString &item);
    void add(const char *section, const char *list, const char *const *items);
    void delList(const char *list);                             /* converts */
    void delListItem(const char *list, const char *item);       /* converts */
    int numList() const;
    char *list(int index) const;

    /* ---- sections ---- */
    int numSections() const;
    /* A new section object viewing the (last) subsection of that name, or
     * null. The caller deletes it. */
    NVPair *getSection(const char *name);
    NVPair *getSection(int index);
    /* getSection of the name, creating an empty subsection when absent. */
    NVPair *createSection(const char *name);
    /* name given: replaces the first subsection of that name by a copy of
     * source's tree. name null: merges source's values and list items into
     * this object. Nothing for a null source. */
    void addSection(const char *name, const NVPair *source);

private:
    /* A section object viewing subtree, owned by another object. */
    NVPair(ADM_piTree *subtree, const char *section_name, int mode);
    void releaseTree();

    int owns_tree;
    ADM_piTree *tree;
    QXString id_; /* named so because id() is the facade's setter */
    char *file;
    int format;
};

OST_EXPORT_END

#endif
