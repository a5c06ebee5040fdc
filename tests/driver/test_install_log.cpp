// InstallLog: one log per process, one line per call, nothing reported.
#include "driver/install_log.h"
#include "server_root.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using ost_test::read_file;
using ost_test::ServerRoot;

namespace {

// Checks the text that InstallLog writes and the state its objects share. Opening a log appends an
// empty line, and each logMessage appends "[tag] Level text". The open log belongs to the process,
// not to one object: a second object writes to the first one's file, and destroying either closes
// it for both. That is why the tests put their logs in blocks of their own. log_text reads the
// file anew on each call, so a test can look at it while the log is still open.
class InstallLogTest : public testing::Test {
protected:
    std::string log_path() const { return root_.path("setup/install.log"); }
    std::string log_text() const { return read_file(log_path()); }
    ServerRoot root_;
};

TEST_F(InstallLogTest, LinesHaveTagLevelAndText)
{
    {
        InstallLog log(log_path().c_str());
        EXPECT_EQ(log.isValid(), 1);
        EXPECT_EQ(log_text(), "\n");
        log.logMessage(START, "Ostravelle", "%s", "Installing Java Runtime Environment...");
        log.logMessage(FATAL, "Ostravelle", "Could not write %s (%d).", "x", 2);
        log.logMessage(SUCCESS, "S", "done");
        log.logMessage(WARN, "W", "careful");
        // An empty text still leaves the blank after the level, hence "Info " before the line end
        // in the expected text.
        log.logMessage(INFO, "I", "%s", "");
    }
    EXPECT_EQ(log_text(), "\n"
                          "[Ostravelle] Start Installing Java Runtime Environment...\n"
                          "[Ostravelle] Fatal Could not write x (2).\n"
                          "[S] Success done\n"
                          "[W] Warning careful\n"
                          "[I] Info \n");
}

TEST_F(InstallLogTest, EachOpeningAppendsOneEmptyLine)
{
    root_.write("setup/install.log", "earlier\n");
    for (int run = 0; run < 2; run++) {
        // Built inside the loop so that each round closes its log. With one still open, the second
        // round would write to it without opening the file again, and the second empty line would
        // be absent.
        InstallLog log(log_path().c_str());
        log.logMessage(INFO, "T", "run %d", run);
    }
    EXPECT_EQ(log_text(), "earlier\n\n[T] Info run 0\n\n[T] Info run 1\n");
}

TEST_F(InstallLogTest, OneLogPerProcess)
{
    std::string other = root_.path("setup/other.log");
    // Allocated on the heap so that the test can destroy it by hand, after the second object has
    // gone and the third has opened its log.
    auto *first = new InstallLog(log_path().c_str());
    {
        InstallLog second(other.c_str());
        // Invalid because the process already has a log; messages sent through this object still
        // reach the first file, and its own path is not created.
        EXPECT_EQ(second.isValid(), 0);
        second.logMessage(INFO, "T", "through the second");
        first->logMessage(INFO, "T", "through the first");
    } // destroying the second ends logging for the process
    first->logMessage(INFO, "T", "dropped");
    EXPECT_EQ(log_text(), "\n[T] Info through the second\n[T] Info through the first\n");
    EXPECT_FALSE(root_.exists("setup/other.log"));

    InstallLog third(other.c_str());
    EXPECT_EQ(third.isValid(), 1);
    first->logMessage(INFO, "T", "to the new log");
    delete first; // closes the third's log too
    third.logMessage(INFO, "T", "dropped as well");
    EXPECT_EQ(read_file(other), "\n[T] Info to the new log\n");
}

TEST_F(InstallLogTest, UnopenableLogIsSilentlyInvalid)
{
    {
        InstallLog log(root_.path("missing/dir/install.log").c_str());
        EXPECT_EQ(log.isValid(), 0);
        log.logMessage(INFO, "T", "lost");
        log.logTime("T");
    }
    EXPECT_FALSE(root_.exists("missing"));
    InstallLog none(nullptr);
    EXPECT_EQ(none.isValid(), 0);
    // A log that opens but cannot be written is not opened for the process.
    {
        // On Linux /dev/full can be opened, but each write to it fails for lack of space, so the
        // failure comes at the opening empty line.
        InstallLog full("/dev/full");
        EXPECT_EQ(full.isValid(), 0);
    }
    // Opens although the object none is still alive: a failed opening does not take the place of
    // the process's log.
    InstallLog after(log_path().c_str());
    EXPECT_EQ(after.isValid(), 1);
}

TEST_F(InstallLogTest, LineThatCannotBeAppendedIsDropped)
{
    InstallLog log(log_path().c_str());
    // Taking the file away while the log is open shows that each line opens the path again. The
    // line sent while a directory stands there is lost, and the next one creates a new file, which
    // has no leading empty line because that is written at opening.
    root_.remove("setup/install.log");
    root_.mkdir("setup/install.log"); // a directory cannot be opened for appending
    log.logMessage(INFO, "T", "lost");
    root_.remove("setup/install.log");
    log.logMessage(INFO, "T", "kept");
    EXPECT_EQ(log_text(), "[T] Info kept\n");
}

TEST_F(InstallLogTest, LongLinesAreWrittenWhole)
{
    {
        InstallLog log(log_path().c_str());
        // The prefix "[Ostravelle] Info " has 18 characters, so these lengths give lines of 1018,
        // 1023, 1024, 1025 and 5018 characters before the line end, on both sides of 1024.
        for (size_t n : {1000u, 1005u, 1006u, 1007u, 5000u}) {
            std::string text(n, 'x');
            log.logMessage(INFO, "Ostravelle", "%s", text.c_str());
        }
        std::string tag(2000, 't');
        log.logMessage(WARN, tag.c_str(), "%s|%d", "end", 7);
    }
    std::string expected = "\n";
    for (size_t n : {1000u, 1005u, 1006u, 1007u, 5000u})
        expected += "[Ostravelle] Info " + std::string(n, 'x') + "\n";
    expected += "[" + std::string(2000, 't') + "] Warning end|7\n";
    EXPECT_EQ(log_text(), expected);
}

TEST_F(InstallLogTest, LogTimeWritesTheCtimeTextWithoutItsNewline)
{
    {
        InstallLog log(log_path().c_str());
        log.logTime("Ostravelle");
    }
    // regex_match must cover the whole text, so a second line end after the year would fail. ctime
    // pads a one-digit day with a blank, hence [ 0-9].
    EXPECT_TRUE(std::regex_match(
        log_text(), std::regex("\n\\[Ostravelle\\] Info Log starts "
                               "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n")))
        << log_text();
}

} // namespace
