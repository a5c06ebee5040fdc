// QXString: construction, sharing, comparison and concatenation.
#include "conf/qxstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

const char *text_of(const QXString &s)
{
    return s;
}

TEST(QXString, EmptyEqualsNullAndEmptyText)
{
    QXString empty;
    EXPECT_EQ(text_of(empty), nullptr);
    EXPECT_EQ(empty.length(), 0);
    for (const QXString &other : {QXString(""), QXString(nullptr), QXString("abc", 0), QXString("abc", -1),
                                  QXString(nullptr, 3), QXString(nullptr, 0L, "", 0L)}) {
        EXPECT_TRUE(empty == other);
        EXPECT_EQ(text_of(other), nullptr);
    }
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(empty != "");
    EXPECT_FALSE(QXString("a") == nullptr);
    EXPECT_TRUE(QXString("a") != nullptr);
    EXPECT_FALSE(empty == "a");
}

TEST(QXString, ContentComparison)
{
    QXString ab("ab");
    EXPECT_FALSE(ab == "abc");
    EXPECT_FALSE(ab == QXString("abc"));
    EXPECT_FALSE(ab == "a");
    EXPECT_TRUE(ab == "ab");
    EXPECT_TRUE(ab != QXString("aB"));
    EXPECT_TRUE(QXString("\xe9t\xe9") == "\xe9t\xe9");
}

TEST(QXString, BoundedCopies)
{
    EXPECT_TRUE(QXString("abcdef", 3) == "abc");
    EXPECT_EQ(QXString("abcdef", 3).length(), 3);
    EXPECT_TRUE(QXString("ab", 10) == "ab"); // fewer bytes when the text is shorter
    EXPECT_EQ(QXString("ab", 10).length(), 2);
    QXString joined("abc", 2L, "xyz", 1L);
    EXPECT_TRUE(joined == "abx");
    EXPECT_EQ(joined.length(), 3);
    EXPECT_TRUE(QXString(nullptr, 5L, "xy", 2L) == "xy");
    // A part shorter than its given length contributes what it has, so the
    // length always matches the text.
    QXString short_part("a", 10L, "b", 10L);
    EXPECT_TRUE(short_part == "ab");
    EXPECT_EQ(short_part.length(), 2);
}

TEST(QXString, ConcatenationForms)
{
    QXString x("x");
    EXPECT_TRUE(QXString() + x == "x");
    EXPECT_TRUE(x + QXString() == "x");
    EXPECT_TRUE(x + "yz" == "xyz");
    EXPECT_TRUE("w" + x == "wx");
    EXPECT_TRUE(x + static_cast<const char *>(nullptr) == "x");
    EXPECT_TRUE(static_cast<const char *>(nullptr) + QXString() == nullptr);
    EXPECT_EQ((x + "yz").length(), 3);
}

TEST(QXString, SharingAndAssignment)
{
    QXString a("shared");
    QXString b(a);
    EXPECT_EQ(text_of(a), text_of(b)); // one representation
    QXString c;
    c.assign(b);
    EXPECT_EQ(text_of(c), text_of(a));
    a = "other";
    EXPECT_TRUE(b == "shared");
    EXPECT_TRUE(a == "other");
    b.clear();
    EXPECT_TRUE(b == nullptr);
    EXPECT_TRUE(c == "shared"); // still held by c

    const char *own = c;
    c = own; // its own text: nothing happens
    EXPECT_EQ(text_of(c), own);
    c = own + 2; // a part of its own text: copied before release
    EXPECT_TRUE(c == "ared");
    QXString &self = c;
    c = self;
    EXPECT_TRUE(c == "ared");
    c = static_cast<const char *>(nullptr);
    EXPECT_TRUE(c == nullptr);

    QXString d("last");
    QXString e(d);
    d = e; // already shared
    e.clear();
    EXPECT_TRUE(d == "last");
}

TEST(QXString, InitReplacesTheContent)
{
    QXString s("abcdef");
    s.init(static_cast<const char *>(s) + 1, 3); // from its own text
    EXPECT_TRUE(s == "bcd");
    s.init("xy", 0);
    EXPECT_TRUE(s == nullptr);
    s.init("", 5);
    EXPECT_EQ(static_cast<const char *>(s), nullptr);
}

// Programs built against the class reach its two virtual operations by
// their places in the virtual table (the platform's C++ ABI): the text
// first, then the length.
TEST(QXString, VirtualTableStartsWithTheTextThenTheLength)
{
    QXString s("abc");
    const uintptr_t *table;
    memcpy(&table, static_cast<const void *>(&s), sizeof table);
    using TextSlot = const char *(*)(const QXString *);
    using LengthSlot = int (*)(const QXString *);
    EXPECT_EQ(reinterpret_cast<TextSlot>(table[0])(&s), text_of(s));
    EXPECT_EQ(reinterpret_cast<LengthSlot>(table[1])(&s), 3);
}

TEST(QXStringRep, CopiesAtMostSizeBytesAndTerminates)
{
    QXStringRep rep("abcdef", 4);
    EXPECT_STREQ(rep.text, "abc");
    EXPECT_EQ(rep.size, 4);
    EXPECT_EQ(rep.refs, 0);
    QXStringRep shorter("ab", 6);
    EXPECT_STREQ(shorter.text, "ab");
    QXStringRep none(nullptr, 3);
    EXPECT_STREQ(none.text, "");
}

} // namespace
