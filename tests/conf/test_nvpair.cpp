// The NVPair facade: values, lists converted on first use, sections that
// share the parent's tree, whole-object copies and writing.
#include "conf/nvpair.h"
#include "param_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

using ost_test::dump;
using ost_test::ScratchFile;

namespace {

// Asking whether an item is in a list is what converts the value "a, b" into a list; get, fileName
// and listExists leave it as it is.
TEST(NVPairLists, ValueBecomesAListOnFirstUse)
{
    ScratchFile file("Components= a, b\n");
    NVPair pair(file.path());
    EXPECT_STREQ(pair.fileName(), file.path());
    EXPECT_STREQ(pair.get("Components"), "a, b");
    EXPECT_FALSE(pair.listExists("Components"));
    // Both the list name and the item are matched without regard to case.
    EXPECT_TRUE(pair.inList("components", "B"));
    // After the conversion the name no longer exists as a value, so code that wants the text has
    // to call get before any list call.
    EXPECT_EQ(pair.get("Components"), nullptr);
    EXPECT_TRUE(pair.listExists("Components"));
    EXPECT_EQ(pair.numListItems("Components"), 2);
    EXPECT_STREQ(pair.getListItem("Components", 1), "b");
    // Valid indexes run from 0 to 1 here; others give null, and null names or items simply aren't
    // found.
    EXPECT_EQ(pair.getListItem("Components", 2), nullptr);
    EXPECT_EQ(pair.getListItem("Components", -1), nullptr);
    EXPECT_FALSE(pair.inList("Components", nullptr));
    EXPECT_FALSE(pair.inList(nullptr, "a"));
    ASSERT_EQ(pair.write(), 0); // back to the file it was read from
    // The conversion shows up in the file: the entry is written in the list form with a colon, and
    // the blank after the comma is gone.
    EXPECT_EQ(file.read(), "Components:   a,b\n");
}

// Adding skips items already present, ignoring case: "a", "a", "A" leave one item, "b" makes two,
// and of "c", "B", "d" two are new, which gives a, b, c, d.
TEST(NVPairLists, AddRemoveAndCopyOut)
{
    NVPair pair;
    pair.add("L", "a");
    pair.add("L", "a");
    pair.add("L", "A");
    pair.add("L", QXString("b"));
    // The array form has no count, so the null at the end is what stops it.
    const char *more[] = {"c", "B", "d", nullptr};
    pair.add("L", more);
    EXPECT_EQ(pair.numListItems("L"), 4);
    EXPECT_EQ(pair.numList(), 1);
    EXPECT_STREQ(pair.list(0), "L");
    EXPECT_EQ(pair.list(1), nullptr);

    char **items = pair.getListItems("L");
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0], "a");
    EXPECT_STREQ(items[3], "d");
    EXPECT_EQ(items[4], nullptr);
    pair.delListItem("L", "C");
    EXPECT_STREQ(items[2], "c"); // the copy is the caller's own
    // The array from getListItems belongs to the caller and is released here; null is accepted, so
    // a result for a missing list can be passed without a check.
    NVPair::freeListItems(items);
    NVPair::freeListItems(nullptr);

    EXPECT_EQ(pair.numListItems("L"), 3);
    pair.delList("l");
    EXPECT_EQ(pair.numListItems("L"), 0);
    // A list that is gone gives null and not an empty array, so callers must test before looping.
    EXPECT_EQ(pair.getListItems("L"), nullptr);
    EXPECT_EQ(pair.getListItems("missing"), nullptr);
}

TEST(NVPairValues, SetNumbersRemoveRename)
{
    NVPair pair;
    pair.set("Long", 12L);
    // The largest 32-bit unsigned value would come out as -1 if it passed through a signed 32-bit
    // number.
    pair.set("Unsigned", 4294967295UL);
    pair.set("Negative", -7L);
    pair.set("Int", 3);
    pair.set("Text", QXString("q"));
    pair.set("Text", "t"); // replaces
    EXPECT_STREQ(pair.get("long"), "12");
    EXPECT_STREQ(pair.get("Unsigned"), "4294967295");
    EXPECT_STREQ(pair.get("Negative"), "-7");
    EXPECT_STREQ(pair.get("Int"), "3");
    EXPECT_STREQ(pair.get("Text"), "t");
    // Long, Unsigned, Negative, Int and Text: setting Text twice replaces its value in place, so
    // it counts once and keeps index 4.
    EXPECT_EQ(pair.numName(), 5);
    EXPECT_STREQ(pair.name(4), "Text");
    EXPECT_EQ(pair.name(5), nullptr);
    EXPECT_EQ(pair.name(-1), nullptr);
    pair.rename("Int", "Number");
    pair.remove("Long");
    EXPECT_EQ(pair.get("Long"), nullptr);
    EXPECT_STREQ(pair.get("Number"), "3");
    EXPECT_EQ(pair.get(nullptr), nullptr);
}

// Three-argument set and add make the section on first use. "Sec" and "sec" mean the same one, and
// a null section name is ignored instead of falling back to the top level.
TEST(NVPairSections, SetInASectionCreatesItOnceAtTheEnd)
{
    NVPair pair;
    pair.set("Top", "1");
    pair.set("Sec", "A", "1");
    pair.set("Sec", "A", "2");
    pair.set("Sec", "N", 5L);
    pair.set("sec", "Q", QXString("x"));
    pair.add("Sec", "L", "i");
    pair.add("Sec", "L", QXString("j"));
    const char *items[] = {"k", nullptr};
    pair.add("Sec", "L", items);
    pair.set(nullptr, "A", "ignored");
    pair.add(nullptr, "L", "ignored");
    EXPECT_EQ(pair.numSections(), 1);
    NVPair *sec = pair.getSection("SEC");
    ASSERT_NE(sec, nullptr);
    EXPECT_TRUE(sec->id() == "SEC");
    EXPECT_STREQ(sec->get("A"), "2");
    EXPECT_STREQ(sec->get("N"), "5");
    EXPECT_EQ(sec->numListItems("L"), 3);
    // Changes through the section are changes of the parent's file.
    sec->set("B", "b");
    // getSection returns an object the caller must delete. Deleting it leaves the section in the
    // parent, so the "B" set through it is still written below.
    delete sec;
    ScratchFile out;
    ASSERT_EQ(pair.write(out.path()), 0);
    // Values come before lists within a section: B was set after L was filled, yet its line stands
    // first.
    EXPECT_EQ(out.read(), "Top   1\n\n[Sec]\nA   2\nN   5\nQ   x\nB   b\nL:   i,j,k\n");
}

// The file has sections 0 Foo, 1 Bar and 2 foo. A lookup by name ignores case and takes the last
// match, hence A is 2; a lookup by index reaches each twin separately, and 3 is past the end.
TEST(NVPairSections, LastOfTwinsAndByIndex)
{
    ScratchFile file("[Foo]\nA=1\n[Bar]\n[foo]\nA=2\n");
    NVPair pair(file.path());
    NVPair *last = pair.getSection("FOO");
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->get("A"), "2");
    delete last;
    NVPair *bar = pair.getSection(1);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->id() == "Bar");
    EXPECT_TRUE(bar->isEmpty());
    delete bar;
    EXPECT_EQ(pair.getSection(3), nullptr);
    EXPECT_EQ(pair.getSection(-1), nullptr);
    EXPECT_EQ(pair.getSection("Baz"), nullptr);
    EXPECT_EQ(pair.getSection(static_cast<const char *>(nullptr)), nullptr);
    NVPair empty;
    EXPECT_EQ(empty.getSection("Foo"), nullptr);
}

TEST(NVPairSections, AddSectionReplacesTheFirstOrMerges)
{
    NVPair pair;
    pair.set("S", "Old", "o");
    NVPair source;
    source.set("V", "1");
    source.add("L", "a");
    source.set("T", "2");
    source.add("L", "b");
    {
        // Replacing: the old S goes, a copy of source is appended.
        pair.addSection("s", &source);
        NVPair *sec = pair.getSection("S");
        ASSERT_NE(sec, nullptr);
        EXPECT_EQ(sec->get("Old"), nullptr);
        EXPECT_STREQ(sec->get("V"), "1");
        // Replacing a section with itself through its own section object.
        pair.addSection("S", sec);
        delete sec;
        sec = pair.getSection("S");
        EXPECT_STREQ(sec->get("T"), "2");
        EXPECT_EQ(sec->numListItems("L"), 2);
        delete sec;
    }
    // Merging (null name): values set, list items added, nothing else.
    NVPair merged;
    merged.set("V", "old");
    merged.add("L", "b");
    source.set("X", "Y", "in a section");
    ScratchFile flagfile("F? true\n");
    NVPair withFlag(flagfile.path());
    merged.addSection(nullptr, &withFlag);
    merged.addSection(nullptr, &source);
    merged.addSection(nullptr, &merged);
    merged.addSection("ignored", nullptr);
    ScratchFile out;
    ASSERT_EQ(merged.write(out.path()), 0);
    // V keeps its place and takes the new value, T is appended, and list b gains a behind it. The
    // flag F and the section X aren't merged, and merging the object into itself or a null source
    // changes nothing.
    EXPECT_EQ(out.read(), "V   1\nT   2\nL:   b,a\n");
}

// Copy construction takes over file name, id and format, while assignment takes content and id but
// leaves the target's own format and file name. The contents are separate afterwards, so changing
// the copy leaves the original at 1.
TEST(NVPairObjects, CopyAssignClearRead)
{
    ScratchFile file("A=1\n[S]\nB=2\n");
    NVPair original(file.path());
    original.setFormat(2);
    original.id("ident");

    NVPair copy(original);
    EXPECT_STREQ(copy.fileName(), file.path());
    EXPECT_TRUE(copy.id() == "ident");
    copy.set("A", "changed");
    EXPECT_STREQ(original.get("A"), "1");
    ScratchFile out;
    ASSERT_EQ(copy.write(out.path()), 0);
    EXPECT_EQ(out.read(), "A:   changed\n\n[S]\nB:   2\n"); // the source's format

    NVPair assigned;
    assigned.setFormat(1);
    assigned = original;
    NVPair &self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.fileName(), nullptr);
    EXPECT_TRUE(assigned.id() == "ident");
    ASSERT_EQ(assigned.write(out.path()), 0);
    EXPECT_EQ(out.read(), "[General]\nA=   1\n\n[S]\nB=   2\n"); // its own format kept

    // Assigning from a section object of the same tree.
    NVPair *sec = assigned.getSection("S");
    // The source lies inside the tree that the assignment replaces, so it has to be copied before
    // that tree is released. The entries of S then become the top level, and the old A is gone.
    assigned = *sec;
    delete sec;
    EXPECT_STREQ(assigned.get("B"), "2");
    EXPECT_EQ(assigned.get("A"), nullptr);

    original.clear();
    EXPECT_TRUE(original.isEmpty());
    EXPECT_EQ(original.fileName(), nullptr);
    EXPECT_TRUE(original.id() == nullptr);
    ASSERT_EQ(original.write(out.path()), 0);
    EXPECT_EQ(out.read(), "");

    // read keeps the format set before it.
    ScratchFile colon("Some Key=v: w\n");
    NVPair reader;
    reader.setFormat(2);
    reader.read(colon.path());
    // In format 2 the name ends at the colon, so the equals sign is part of the name: "Some Key=v"
    // has the value "w".
    EXPECT_STREQ(reader.get("Some Key=v"), "w");
    EXPECT_STREQ(reader.fileName(), colon.path());
    // The argument points to the object's own name, which must survive the reset that comes before
    // loading.
    reader.read(reader.fileName()); // its own file name as argument
    EXPECT_STREQ(reader.get("Some Key=v"), "w");
    // A file that can't be read leaves the object empty; the earlier content isn't kept.
    reader.read("/nonexistent");
    EXPECT_TRUE(reader.isEmpty());

    // init on an object that has a tree replaces it.
    NVPair again(colon.path());
    again.init(nullptr);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(again.fileName(), nullptr);
}

// Clearing a section object detaches it instead of emptying the parent's section. The B set
// afterwards goes to its separate tree, and the parent still has A and no B.
TEST(NVPairObjects, SectionObjectClearGetsATreeOfItsOwn)
{
    NVPair pair;
    pair.set("S", "A", "1");
    NVPair *sec = pair.getSection("S");
    sec->clear();
    sec->set("B", "2");
    delete sec;
    NVPair *again = pair.getSection("S");
    EXPECT_STREQ(again->get("A"), "1");
    EXPECT_EQ(again->get("B"), nullptr);
    delete again;
}

TEST(NVPairObjects, EmptinessAndStamp)
{
    NVPair pair;
    EXPECT_TRUE(pair.isEmpty());
    EXPECT_EQ(pair.timeStamp(), nullptr);
    pair.stampTime();
    // A time stamp counts as content even when there are no entries; it is written as a bracketed
    // first line.
    EXPECT_FALSE(pair.isEmpty());
    ASSERT_NE(pair.timeStamp(), nullptr);
    EXPECT_TRUE(std::regex_match(pair.timeStamp(), std::regex("20[0-9]{12}Z")));
    pair.set("A", "1");
    ScratchFile out;
    ASSERT_EQ(pair.write(out.path()), 0);
    EXPECT_EQ(out.read(), "[" + std::string(pair.timeStamp()) + "]\nA   1\n");

    // Comments and blank lines don't count as content, whereas a single flag or a section without
    // entries does.
    for (const char *content : {"# only a comment\n", "", "\n\n"}) {
        ScratchFile file(content);
        EXPECT_TRUE(NVPair(file.path()).isEmpty()) << content;
    }
    for (const char *content : {"B? false\n", "[S]\n", "[a b c d e]\n"}) {
        ScratchFile file(content);
        EXPECT_FALSE(NVPair(file.path()).isEmpty()) << content;
    }
    EXPECT_EQ(NVPair(static_cast<const char *>(nullptr)).fileName(), nullptr);
}

TEST(NVPairObjects, WriteFailures)
{
    NVPair pair;
    pair.set("A", "1");
    // On Linux /dev/full can't take any data, and the second path has no parent directory. Both
    // kinds of failure give the same -1.
    EXPECT_EQ(pair.write("/dev/full"), -1);
    EXPECT_EQ(pair.write("/nonexistent/dir/x"), -1);
}

// The result needs 16 bytes: 14 digits, the Z and the terminating null. The 8-byte buffer is
// therefore too small, and a null buffer must be left alone even when a size is given.
TEST(GetGmtime, FourteenDigitsAndZ)
{
    char buf[32];
    get_gmtime(buf, sizeof buf);
    EXPECT_TRUE(std::regex_match(buf, std::regex("[0-9]{14}Z")));
    char small[8] = "xxxxxxx";
    get_gmtime(small, sizeof small); // does not fit: empty, nothing past the buffer
    EXPECT_STREQ(small, "");
    get_gmtime(nullptr, 10);
}

} // namespace
