// Editing, copying, writing and releasing parameter file trees.
#include "conf/param_file.h"
#include "param_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using ost_test::dump;
using ost_test::ScratchFile;

namespace {

// Builds parameter trees from short texts or from nothing, edits them, and compares the dumped
// result with the expected text. In a dump, V marks a value, B a boolean, L a list, S a section
// and T a time stamp, with list items joined by "|". The write tests send a tree to a file, check
// its exact bytes and in several cases read them back in the same mode, since the separators
// depend on the mode. Top-level trees are released with ADM_pi_done; section trees are not
// released separately.
ADM_piTree *tree_of(const std::string &content, int mode = 0)
{
    ScratchFile file(content);
    return ADM_pi_init(file.path(), mode);
}

// Names match without regard to case and the first match wins, so "k" finds the entry spelled "K"
// while the second entry keeps its 2. An unknown name is appended; an empty name or a null value
// changes nothing.
TEST(SetValue, ReplacesTheFirstOrAppends)
{
    ADM_piTree *tree = tree_of("K=1\nk=2\n");
    ADM_pi_setValue(tree, "K", "new");
    ADM_pi_setValue(tree, "Other", "o");
    ADM_pi_setValue(tree, "", "ignored");
    ADM_pi_setValue(tree, "K", nullptr);
    EXPECT_EQ(dump(tree), "VK=new\nVk=2\nVOther=o\n");
    EXPECT_STREQ(ADM_pi_value(tree, "k"), "new");
    ADM_pi_done(tree);
}

TEST(SetValue, TextsFromTheTreeItselfAreSafe)
{
    ADM_piTree *tree = tree_of("K=value\n");
    ADM_pi_setValue(tree, "K", ADM_pi_value(tree, "K"));     // the very text: nothing
    // The pointer is at "lue" inside the stored "value", so releasing the old text before copying
    // would read freed memory.
    ADM_pi_setValue(tree, "K", ADM_pi_value(tree, "K") + 2); // a part of it: copied first
    ADM_pi_setValue(tree, tree->value_names[0], "x");
    EXPECT_EQ(dump(tree), "VK=x\n");
    // The old name is the stored string that this call replaces, so matching must be done before
    // it is released.
    ADM_pi_rename(tree, tree->value_names[0], "R");
    EXPECT_EQ(dump(tree), "VR=x\n");
    ADM_pi_delValue(tree, tree->value_names[0]);
    EXPECT_EQ(dump(tree), "");
    ADM_pi_done(tree);
}

// With a null item, ADM_pi_canDo asks for a boolean: 1 is true, 0 false, -1 unknown. "yes" is
// refused here and B stays unknown, whereas the reader turns "Flag? yes" into false.
TEST(SetBoolean, AcceptsOnlyTrueAndFalse)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 0);
    ADM_pi_setBoolean(tree, "B", "yes");
    EXPECT_EQ(ADM_pi_canDo(tree, "B", nullptr), -1);
    ADM_pi_setBoolean(tree, "B", "TRUE");
    EXPECT_EQ(ADM_pi_canDo(tree, "B", nullptr), 1);
    // Updates the existing entry, which keeps the spelling "B" it was created with.
    ADM_pi_setBoolean(tree, "b", "False");
    ADM_pi_setBoolean(tree, "", "true");
    EXPECT_EQ(dump(tree), "BB=0\n");
    ADM_pi_done(tree);
}

TEST(Capabilities, AddOnceRemoveFirstKeepEmptyList)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 0);
    ADM_pi_setCapability(tree, "L", "item");
    ADM_pi_setCapability(tree, "l", "ITEM");
    ADM_pi_setCapability(tree, "", "x");
    EXPECT_EQ(dump(tree), "LL:item\n");

    ADM_pi_delCapability(tree, "L", "other");
    ADM_pi_delCapability(tree, "L", "Item");
    char **items = nullptr;
    // An emptied list still exists, so both calls give 0; a name without a list would give -1.
    EXPECT_EQ(ADM_pi_list(tree, "L", &items), 0);
    EXPECT_EQ(ADM_pi_canDo(tree, "L", "item"), 0);

    ScratchFile out;
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    EXPECT_EQ(out.read(), "L:   \n");

    ADM_pi_setCapability(tree, "L", "a");
    ADM_pi_setCapability(tree, "L", "b");
    ADM_pi_setCapability(tree, "L", "c");
    ADM_pi_delCapability(tree, "L", "b");
    EXPECT_EQ(dump(tree), "LL:a|c\n");
    ADM_pi_delList(tree, "l");
    EXPECT_EQ(dump(tree), "");
    ADM_pi_done(tree);
}

// A rename stops at the first kind that has the name: the first matching value, else a boolean,
// else the list together with the matching sections. Here "n" changes N=v alone, while N=w and the
// list N stay.
TEST(Rename, ValueFirstThenBooleanThenListsAndSections)
{
    ADM_piTree *tree = tree_of("N=v\nN=w\n");
    ADM_pi_setCapability(tree, "N", "item");
    ADM_pi_rename(tree, "n", "M");
    EXPECT_EQ(dump(tree), "VM=v\nVN=w\nLN:item\n");
    ADM_pi_done(tree);

    tree = tree_of("B? true\n[X]\n");
    ADM_pi_setCapability(tree, "B", "i");
    ADM_pi_rename(tree, "B", "C");
    EXPECT_EQ(dump(tree), "BC=1\nLB:i\nSX{\n}\n");
    ADM_pi_done(tree);

    tree = tree_of("[X]\n[x]\n");
    ADM_pi_setCapability(tree, "X", "1");
    ADM_pi_setCapability(tree, "x", "2"); // same list: names ignore case
    ADM_pi_addSection(tree, "Y");
    // No value or boolean is called X, so the list and both twins become Z. The argument is the
    // first section's own name, which this call replaces, yet the second section must still be
    // matched against the old text.
    ADM_pi_rename(tree, tree->sections[0].name, "Z"); // old name taken from the tree
    EXPECT_EQ(dump(tree), "LZ:1|2\nSZ{\n}\nSZ{\n}\nSY{\n}\n");
    ADM_pi_done(tree);
}

TEST(Sections, AddKeepsTwinsDeleteRemovesTheFirst)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 1);
    ADM_piTree *first = ADM_pi_addSection(tree, "Foo");
    ADM_piTree *second = ADM_pi_addSection(tree, "foo");
    ASSERT_NE(first, nullptr);
    // A new section starts in mode 0 whatever its parent's mode, which is 1 here.
    EXPECT_EQ(first->format, 0);
    ADM_pi_setValue(first, "N", "1");
    ADM_pi_setValue(second, "N", "2");
    EXPECT_EQ(ADM_pi_section(tree, "FOO"), second);
    // Removes the section that first points to, so first must not be used from here on; second
    // stays valid although the section array shrinks.
    ADM_pi_delSection(tree, "Foo");
    ASSERT_EQ(tree->section_count, 1);
    EXPECT_EQ(ADM_pi_section(tree, "Foo"), second);
    EXPECT_STREQ(ADM_pi_value(second, "N"), "2");
    ADM_pi_setFormat(tree, 2);
    EXPECT_EQ(tree->format, 2);
    EXPECT_EQ(second->format, 0);
    ADM_pi_done(tree);
}

// A tree exercising every kind of entry, written in each mode.
ADM_piTree *sample_tree(int mode)
{
    // The caller owns the returned tree and must release it.
    ADM_piTree *tree = ADM_pi_init(nullptr, mode);
    ADM_pi_setValue(tree, "K", "v");
    ADM_pi_setCapability(tree, "L", "a");
    ADM_pi_setCapability(tree, "L", "b");
    ADM_pi_setBoolean(tree, "B", "true");
    ADM_pi_setValue(ADM_pi_addSection(tree, "S"), "X", "y");
    return tree;
}

struct WriteCase {
    int mode;
    const char *text;
    const char *read_back; // dump() after reading the file in the same mode
};

void PrintTo(const WriteCase &c, std::ostream *os) { *os << "mode " << c.mode; }
// GoogleTest wants unique names made of letters, digits and underscores; the mode number gives
// them, as in "mode_5".
std::string WriteCaseName(const testing::TestParamInfo<WriteCase> &info)
{
    return "mode_" + std::to_string(info.param.mode);
}

class WriteModes : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteModes, ExactTextAndReadBack)
{
    const WriteCase &c = GetParam();
    ADM_piTree *tree = sample_tree(c.mode);
    ScratchFile out;
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    EXPECT_EQ(out.read(), c.text);
    ADM_piTree *again = ADM_pi_init(out.path(), c.mode);
    EXPECT_EQ(dump(again), c.read_back);
    ADM_pi_done(again);
    ADM_pi_done(tree);
}

// Mode 0 marks the kind of entry: nothing after a value's name, ":" after a list's and "?" after a
// boolean's. Modes 1 and 2 use "=" and ":" for all three, so B comes back as the text "true". The
// reader builds no lists, so L comes back as the value "a,b". Mode 5 is unknown and gives the same
// text as mode 0.
INSTANTIATE_TEST_SUITE_P(
    All, WriteModes,
    testing::Values(WriteCase{0, "K   v\nL:   a,b\nB?   true\n\n[S]\nX   y\n",
                              "VK=v\nVL=a,b\nBB=1\nSS{\nVX=y\n}\n"},
                    WriteCase{1, "[General]\nK=   v\nL=   a,b\nB=   true\n\n[S]\nX=   y\n",
                              "VK=v\nVL=a,b\nVB=true\nSS{\nVX=y\n}\n"},
                    WriteCase{2, "K:   v\nL:   a,b\nB:   true\n\n[S]\nX:   y\n",
                              "VK=v\nVL=a,b\nVB=true\nSS{\nVX=y\n}\n"},
                    WriteCase{5, "K   v\nL:   a,b\nB?   true\n\n[S]\nX   y\n",
                              "VK=v\nVL=a,b\nBB=1\nSS{\nVX=y\n}\n"}),
    WriteCaseName);

TEST(Write, SubsectionsUseTheTopLevelModeAndStampsComeFirst)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 2);
    ADM_pi_timeStamp(tree, "Mon Dec 21 07:46:37 2026");
    ADM_piTree *sub = ADM_pi_addSection(tree, "S"); // mode 0 of its own
    ADM_pi_setBoolean(sub, "F", "false");
    ADM_pi_timeStamp(sub, "20261221074637Z");
    ScratchFile out;
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    // By its own mode 0 the section would give "F?   false"; the colon shows that the top level's
    // mode 2 governs the whole file.
    EXPECT_EQ(out.read(), "[Mon Dec 21 07:46:37 2026]\n\n[S]\n[20261221074637Z]\nF:   false\n");
    ADM_pi_done(tree);
}

TEST(Write, GeneralHeaderOnlyWithTopLevelValues)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 1);
    ADM_pi_setValue(ADM_pi_addSection(tree, "S"), "X", "y");
    ScratchFile out;
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    // Mode 1 puts "[General]" above top-level values; there are none, so the file begins with the
    // blank line that precedes a section.
    EXPECT_EQ(out.read(), "\n[S]\nX=   y\n");
    ADM_pi_done(tree);
}

struct RoundTripCase {
    int mode;
    const char *name, *value;
    const char *text;      // what the writer puts in the file
    const char *read_back; // dump() after reading it back in the same mode
};

TEST(Write, EntriesTheReaderWouldMisreadAreWrittenSoTheyReadBack)
{
    // The free form writes no separator, so a value that starts with one
    // gets an explicit "="; a name starting with "#" or "[" would read back
    // as a comment or a header, so it is indented by one blank.
    const RoundTripCase cases[] = {
        {0, "K", "=v", "K=   =v\n", "VK==v\n"},
        {0, "K", "?x", "K=   ?x\n", "VK=?x\n"},
        {0, "K", ":x", "K=   :x\n", "VK=:x\n"},
        {0, "K", "v=", "K   v=\n", "VK=v=\n"},
        {0, "#", "text", " #   text\n", "V#=text\n"},
        {0, "[x", "v", " [x   v\n", "V[x=v\n"},
        {1, "# a", "=v", "[General]\n # a=   =v\n", "V# a==v\n"},
        {2, "[s", ":v", " [s:   :v\n", "V[s=:v\n"},
    };
    // Traced for "K" and "=v" in mode 0: the writer gives "K=   =v", and the reader takes the
    // first "=" as separator, skips the blanks and keeps "=v". "v=" needs no such help, because a
    // separator matters only where the value starts. In mode 1 the name "# a" keeps its inner
    // blank, since names there run up to the "=".
    for (const RoundTripCase &c : cases) {
        ADM_piTree *tree = ADM_pi_init(nullptr, c.mode);
        ADM_pi_setValue(tree, c.name, c.value);
        ScratchFile out;
        ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
        EXPECT_EQ(out.read(), c.text) << c.mode << " " << c.name << " " << c.value;
        ADM_piTree *again = ADM_pi_init(out.path(), c.mode);
        EXPECT_EQ(dump(again), c.read_back) << c.mode << " " << c.name << " " << c.value;
        ADM_pi_done(again);
        ADM_pi_done(tree);
    }
}

TEST(Write, StampsReadBackOnlyWithFiveWords)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 0);
    ADM_pi_setValue(tree, "K", "v");
    ADM_pi_timeStamp(tree, "one two three four five");
    ScratchFile out;
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    EXPECT_EQ(out.read(), "[one two three four five]\nK   v\n");
    ADM_piTree *again = ADM_pi_init(out.path(), 0);
    EXPECT_EQ(dump(again), "Tone two three four five\nVK=v\n");
    ADM_pi_done(again);

    // One word is not a stamp to the reader but a section name, so K=v, written after the header,
    // lands inside that section.
    ADM_pi_timeStamp(tree, "20261221074637Z");
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    again = ADM_pi_init(out.path(), 0);
    EXPECT_EQ(dump(again), "S20261221074637Z{\nVK=v\n}\n");
    ADM_pi_done(again);
    ADM_pi_done(tree);
}

TEST(Write, ReplacesAnExistingFile)
{
    // A writer that did not truncate the file would leave the tail of this longer text behind the
    // new line.
    ScratchFile out("old content that is longer than the new one\n");
    ADM_piTree *tree = ADM_pi_init(nullptr, 0);
    ADM_pi_setValue(tree, "A", "1");
    ASSERT_EQ(ADM_pi_write(tree, out.path()), 0);
    EXPECT_EQ(out.read(), "A   1\n");
    ADM_pi_done(tree);
}

// Runs body in a child process and returns its exit status.
template <typename Body> int in_child(Body body)
{
    // Output still buffered at the fork would exist in both processes and could be written twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is moved past the small statuses the bodies return; signal 11 gives 111.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(Write, FailuresAreReported)
{
    ADM_piTree *tree = sample_tree(0);
    EXPECT_EQ(ADM_pi_write(tree, "/nonexistent/dir/out.conf"), -1);
    EXPECT_EQ(ADM_pi_write(nullptr, "/tmp/never-written"), -1);
    // A full disk: the small text is buffered and fails when flushed.
    EXPECT_EQ(ADM_pi_write(tree, "/dev/full"), -1);

    // A file size limit makes a large tree fail part way; a small one fits.
    ScratchFile out;
    // Even the shortest line, "Key0   some value text", takes 23 bytes with its newline, so 2000
    // of them far exceed the 4096 bytes allowed below.
    for (int i = 0; i < 2000; i++)
        ADM_pi_setValue(tree, ("Key" + std::to_string(i)).c_str(), "some value text");
    // The limit stays with the process that sets it, so the write runs in a child and the later
    // tests are not affected.
    auto limited_write = [&](ADM_piTree *t) {
        return in_child([&] {
            // SIGXFSZ kills the process by default; when it is ignored, the oversized write fails
            // with an error that ADM_pi_write can report.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            return ADM_pi_write(t, out.path()) == -1 ? 1 : 0;
        });
    };
    EXPECT_EQ(limited_write(tree), 1);
    // This tree takes 36 bytes, which shows that the limit alone does not make a write fail.
    ADM_piTree *small = sample_tree(0);
    EXPECT_EQ(limited_write(small), 0);
    ADM_pi_done(small);
    ADM_pi_done(tree);
}

TEST(Write, NullPathWritesStandardOutputAndClosesIt)
{
    ScratchFile out;
    ADM_piTree *tree = sample_tree(2);
    // The write closes standard output, so a child does it and the test program keeps its own.
    // Status 1 means the write failed, 2 that standard output still took text.
    int status = in_child([&] {
        int fd = open(out.path(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
        if (ADM_pi_write(tree, nullptr) != 0)
            return 1;
        // Standard output is closed now: further writes fail.
        return fputs("more", stdout) == EOF || fflush(stdout) == EOF ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.read(), "K:   v\nL:   a,b\nB:   true\n\n[S]\nX:   y\n");
    ADM_pi_done(tree);
}

TEST(Copy, FillsTheDestinationKeepingItsMode)
{
    ADM_piTree *source = tree_of("[a b c d e]\nV=1\nB? true\n[S1]\nX=1\n[S2]\nY=2\n", 0);
    for (const char *l : {"L1", "L2", "L3"})
        for (const char *item : {"p", "q"})
            ADM_pi_setCapability(source, l, item);
    ADM_piTree *dest = ADM_pi_init(nullptr, 2);
    ADM_pi_copy(dest, source);
    EXPECT_EQ(dest->format, 2);
    // A dump does not show the mode, so the two match although the trees are in modes 2 and 0.
    EXPECT_EQ(dump(dest), dump(source));
    EXPECT_EQ(dump(dest),
              "Ta b c d e\nVV=1\nBB=1\nLL1:p|q\nLL2:p|q\nLL3:p|q\nSS1{\nVX=1\n}\nSS2{\nVY=2\n}\n");
    EXPECT_EQ(dest->sections[0].tree->format, 0);
    // Copies are independent.
    ADM_pi_setValue(source, "V", "changed");
    EXPECT_STREQ(ADM_pi_value(dest, "V"), "1");
    ADM_pi_copy(dest, dest);
    EXPECT_EQ(dest->value_count, 1);
    ADM_pi_done(source);
    ADM_pi_done(dest);
}

TEST(Copy, IntoItsOwnSubsectionAndBack)
{
    ADM_piTree *tree = tree_of("A=1\n[S]\nB=2\n");
    // The destination lies inside the source, so the nested S must be copied as it was before the
    // call. S gains A=1 and a section S holding just B=2, not the entries added by this same copy.
    ADM_pi_copy(ADM_pi_section(tree, "S"), tree);
    EXPECT_EQ(dump(tree), "VA=1\nSS{\nVB=2\nVA=1\nSS{\nVB=2\n}\n}\n");
    ADM_pi_done(tree);

    tree = tree_of("A=1\n[S]\nB=2\n");
    // Now the source lies inside the destination. B=2 is added after A=1, so a copy adds to what
    // is there instead of clearing it first.
    ADM_pi_copy(tree, ADM_pi_section(tree, "S"));
    EXPECT_EQ(dump(tree), "VA=1\nVB=2\nSS{\nVB=2\n}\n");
    ADM_pi_done(tree);
}

// Lookups that return a pointer give null and those that return a number give -1; the editing
// calls do nothing. The closing dump shows that none of them changed the tree.
TEST(NullArguments, AreIgnored)
{
    ADM_piTree *tree = tree_of("A=1\n[S]\n");
    ADM_piTree *none = nullptr;
    EXPECT_EQ(ADM_pi_value(none, "A"), nullptr);
    EXPECT_EQ(ADM_pi_value(tree, nullptr), nullptr);
    EXPECT_EQ(ADM_pi_when(none), nullptr);
    EXPECT_EQ(ADM_pi_canDo(none, "A", nullptr), -1);
    EXPECT_EQ(ADM_pi_canDo(tree, nullptr, "x"), -1);
    EXPECT_EQ(ADM_pi_section(none, "S"), nullptr);
    EXPECT_EQ(ADM_pi_section(tree, nullptr), nullptr);
    EXPECT_EQ(ADM_pi_nsection(none, 0), nullptr);
    EXPECT_EQ(ADM_pi_sectName(none, 0), nullptr);
    char **items = nullptr;
    EXPECT_EQ(ADM_pi_list(none, "L", &items), -1);
    EXPECT_EQ(ADM_pi_addSection(none, "X"), nullptr);
    EXPECT_EQ(ADM_pi_addSection(tree, nullptr), nullptr);
    ADM_pi_timeStamp(none, "x");
    ADM_pi_2List(none, "A");
    ADM_pi_2List(tree, nullptr);
    ADM_pi_setValue(none, "A", "x");
    ADM_pi_setBoolean(tree, nullptr, "true");
    ADM_pi_setBoolean(tree, "B", nullptr);
    ADM_pi_setCapability(tree, nullptr, "x");
    ADM_pi_setCapability(tree, "L", nullptr);
    ADM_pi_delCapability(tree, "L", nullptr);
    ADM_pi_delValue(tree, nullptr);
    ADM_pi_delList(none, "L");
    ADM_pi_delSection(tree, nullptr);
    ADM_pi_rename(tree, "A", nullptr);
    ADM_pi_rename(tree, nullptr, "B");
    ADM_pi_copy(tree, none);
    ADM_pi_copy(none, tree);
    ADM_pi_setFormat(none, 1);
    ADM_pi_done(none);
    EXPECT_EQ(dump(tree), "VA=1\nSS{\n}\n");
    ADM_pi_done(tree);
}

} // namespace
