/*
 * qxstring.h — QXString, the small reference-counted string of the install
 * library.
 *
 * A QXString is immutable: assignment shares or replaces the representation,
 * never changes it in place, so copies cost a reference count. The empty
 * string has no representation at all (rep and data null, len 0) and equals
 * both the null pointer and the empty text. Texts are byte strings; any
 * 8-bit encoding passes through unchanged.
 */
#ifndef OSTRAVELLE_CONF_QXSTRING_H
#define OSTRAVELLE_CONF_QXSTRING_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* The shared representation: a private zero-terminated copy of the text. */
class QXStringRep {
public:
    /* Allocates size bytes, copies at most size bytes of text and stores a
     * zero in the last byte. The count starts at 0; the creating string adds
     * 1. */
    QXStringRep(const char *text, long size);
    ~QXStringRep();
    QXStringRep(const QXStringRep &) = delete;
    QXStringRep &operator=(const QXStringRep &) = delete;

    int refs;
    char *text;
    long size; /* bytes, the terminating zero included */
};

class QXString {
public:
    QXString();
    /* Copy of text; null or empty gives the empty string. */
    QXString(const char *text);
    /* Copy of at most n bytes of text; empty when text is null or n <= 0. */
    QXString(const char *text, int n);
    /* At most alen bytes of a followed by at most blen bytes of b; a null
     * part contributes nothing. */
    QXString(const char *a, long alen, const char *b, long blen);
    QXString(const QXString &other);

    /* The text as a C string, null for the empty string. This operation
     * and length() are the first two entries of the virtual table, in this
     * order, as callers built against the class expect; the destructor
     * follows them. */
    virtual operator const char *() const;
    /* Length in bytes. */
    virtual int length() const;
    virtual ~QXString();

    /* Shares other's representation. */
    void assign(const QXString &other);
    QXString &operator=(const char *text);
    QXString &operator=(const QXString &other);
    /* Drops this string's reference; the string becomes empty. */
    void clear();

    bool operator==(const char *text) const;
    bool operator==(const QXString &other) const;
    bool operator!=(const char *text) const { return !(*this == text); }
    bool operator!=(const QXString &other) const { return !(*this == other); }

    friend QXString operator+(const QXString &a, const QXString &b);
    friend QXString operator+(const QXString &a, const char *b);
    friend QXString operator+(const char *a, const QXString &b);

    /* Replaces the content by a new representation holding at most n bytes
     * of text (the empty string for a null text or n <= 0). */
    void init(const char *text, int n);

private:
    QXStringRep *rep;
    char *data;
    int len;
};

OST_EXPORT_END

#endif
