/*
 * qxstring.cpp — QXString and its shared representation.
 *
 * Strings never change a representation once made; every operation that
 * would change one builds a new representation or shares another, so a
 * text handed out by one string stays valid while any string shares it.
 */
#include "conf/qxstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

QXStringRep::QXStringRep(const char *source, long bytes) : refs(0), text(nullptr), size(0)
{
    if (bytes < 1)
        bytes = 1;
    text = static_cast<char *>(calloc(static_cast<size_t>(bytes), 1));
    if (!text)
        return;
    size = bytes;
    if (source)
        memcpy(text, source, strnlen(source, static_cast<size_t>(bytes)));
    text[bytes - 1] = '\0';
}

QXStringRep::~QXStringRep()
{
    free(text);
}

namespace {

/* Length of text limited to max bytes; texts are never taken past a NUL, so
 * len always matches what the C string shows. */
long bounded_length(const char *text, long max)
{
    if (!text || max <= 0)
        return 0;
    return static_cast<long>(strnlen(text, static_cast<size_t>(max)));
}

} // namespace

QXString::QXString() : rep(nullptr), data(nullptr), len(0) {}

QXString::QXString(const char *text) : rep(nullptr), data(nullptr), len(0)
{
    if (text && *text)
        init(text, static_cast<int>(bounded_length(text, INT_MAX - 1)));
}

QXString::QXString(const char *text, int n) : rep(nullptr), data(nullptr), len(0)
{
    if (text && n > 0)
        init(text, static_cast<int>(bounded_length(text, n)));
}

QXString::QXString(const char *a, long alen, const char *b, long blen)
    : rep(nullptr), data(nullptr), len(0)
{
    long la = bounded_length(a, alen);
    long lb = bounded_length(b, blen);
    if (la + lb == 0 || la + lb >= INT_MAX)
        return;
    char *joined = static_cast<char *>(malloc(static_cast<size_t>(la + lb + 1)));
    if (!joined)
        return;
    if (la)
        memcpy(joined, a, static_cast<size_t>(la));
    if (lb)
        memcpy(joined + la, b, static_cast<size_t>(lb));
    joined[la + lb] = '\0';
    init(joined, static_cast<int>(la + lb));
    free(joined);
}

QXString::QXString(const QXString &other) : rep(nullptr), data(nullptr), len(0)
{
    assign(other);
}

QXString::~QXString()
{
    clear();
}

QXString::operator const char *() const
{
    return data;
}

int QXString::length() const
{
    return len;
}

void QXString::init(const char *text, int n)
{
    /* The new representation is made before the old one is released: text
     * may lie inside it. */
    QXStringRep *made = nullptr;
    if (text && n > 0) {
        made = new (std::nothrow) QXStringRep(text, static_cast<long>(n) + 1);
        if (made && !made->text) {
            delete made;
            made = nullptr;
        }
    }
    clear();
    if (!made || made->text[0] == '\0') {
        delete made;
        return;
    }
    made->refs++;
    rep = made;
    data = made->text;
    len = static_cast<int>(strlen(made->text));
}

void QXString::assign(const QXString &other)
{
    if (other.rep == rep)
        return;
    QXStringRep *shared = other.rep;
    int shared_len = other.len;
    if (shared)
        shared->refs++; /* before clear(): other may be this string's last sharer */
    clear();
    rep = shared;
    data = shared ? shared->text : nullptr;
    len = shared ? shared_len : 0;
}

QXString &QXString::operator=(const char *text)
{
    if (text == data)
        return *this;
    /* The text may lie inside this string's own representation: copy it
     * before the representation is released. */
    QXString copy(text);
    assign(copy);
    return *this;
}

QXString &QXString::operator=(const QXString &other)
{
    if (&other != this)
        assign(other);
    return *this;
}

void QXString::clear()
{
    if (rep) {
        rep->refs--;
        if (rep->refs < 1)
            delete rep;
    }
    rep = nullptr;
    data = nullptr;
    len = 0;
}

bool QXString::operator==(const char *text) const
{
    if (len == 0)
        return text == nullptr || *text == '\0';
    if (!text)
        return false;
    return strlen(text) == static_cast<size_t>(len) && memcmp(text, data, static_cast<size_t>(len)) == 0;
}

bool QXString::operator==(const QXString &other) const
{
    if (len != other.len)
        return false;
    return len == 0 || memcmp(data, other.data, static_cast<size_t>(len)) == 0;
}

QXString operator+(const QXString &a, const QXString &b)
{
    return QXString(a.data, a.len, b.data, b.len);
}

QXString operator+(const QXString &a, const char *b)
{
    return QXString(a.data, a.len, b, b ? static_cast<long>(strlen(b)) : 0);
}

QXString operator+(const char *a, const QXString &b)
{
    return QXString(a, a ? static_cast<long>(strlen(a)) : 0, b.data, b.len);
}
