// Generated shell scripts and the switch of the install cache to LDAP use.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/util/install_helpers.h"
#include "install/util/internal/shell_word.h"
#include "process.h"
#include "server_root.h"
#include "file_faults.h"

using ost_test::ServerRoot;

namespace {

std::string str(const char *s) { return s ? s : "<null>"; }

std::vector<std::string> temporaries() { return ost_test::entries_with_prefix("/var/tmp", "tmp.inf."); }

// Compares with an earlier list, so temporaries that other runs left in /var/tmp are not blamed on
// this test.
std::vector<std::string> temporaries_left(const std::vector<std::string> &before) {
    return ost_test::left_behind("/var/tmp", "tmp.inf.", before);
}

// The mix covers a plain setting, a comment, a key that contains UseLdap in its middle, a
// lower-case key that must not match, and a last line without an end.
const char kCache[] = "ServerRoot=/srv\n"
                      "UseLdap=FALSE\n"
                      "# UseLdap is set by the installer\n"
                      "useldap=lower case is another key\n"
                      "[Ostravelle]\n"
                      "  XUseLdapY=1\n"
                      "Components=svrcore\n"
                      "UseLdap=no";  // last line without its line end

// Four lines mention UseLdap, so the setting appears four times, comment and indented key
// included. Each is replaced whole, and the last line gains its line end.
const char kSwitched[] = "ServerRoot=/srv\n"
                         "UseLdap=TRUE\n"
                         "UseLdap=TRUE\n"
                         "useldap=lower case is another key\n"
                         "[Ostravelle]\n"
                         "UseLdap=TRUE\n"
                         "Components=svrcore\n"
                         "UseLdap=TRUE\n";

}  // namespace

TEST(GenScript, WritesHeaderAndTextExecutable) {
    ServerRoot sr;
    sr.mkdir("https-x");
    const std::string dir = sr.path("https-x");
    // The text is a printf format: the arguments fill it in, and the shell header with a blank
    // line goes in front.
    EXPECT_EQ(gen_script(dir.c_str(), "start", "cd %s\nexec ./run %d\n", "/srv", 3), nullptr);
    EXPECT_EQ(sr.read("https-x/start"), "#!/bin/sh\n\ncd /srv\nexec ./run 3\n");
    EXPECT_EQ(sr.mode("https-x/start"), 0755u);
    // Rewritten whole.
    EXPECT_EQ(gen_script(dir.c_str(), "start", "%s", ""), nullptr);
    // The second text is empty, so only the header may remain. Anything of the first script after
    // it would mean the file was not replaced.
    EXPECT_EQ(sr.read("https-x/start"), "#!/bin/sh\n\n");
}

TEST(GenScript, Failures) {
    ServerRoot sr;
    const std::string missing = sr.path("missing");
    EXPECT_EQ(str(gen_script(missing.c_str(), "s", "x")),
              "Could not write to " + missing + "/s (No such file or directory).");

    // When the path is too long to be built, the message names the directory alone, without "/s".
    std::string long_dir = "/" + std::string(1030, 'd');
    EXPECT_EQ(str(gen_script(long_dir.c_str(), "s", "x")),
              "Could not write to " + long_dir + " (File name too long).");

    // A full disk: the script must not pass for written.
    const std::string root = sr.root();
    // The header alone has 11 bytes, so a limit of 4 stops the write. The limit holds for a whole
    // process and is therefore set in a child, which sends the message back as text.
    ost_test::ChildResult c = ost_test::with_file_size_limit(4, [&] {
        return str(gen_script(root.c_str(), "big", "%s", std::string(10000, '#').c_str()));
    });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "Could not write to " + root + "/big (File too large).");
}

TEST(ForceUseLdap, RewritesEveryLineMentioningUseLdapInPlace) {
    ServerRoot sr;
    // Mode 0640 is not what a new file gets under a usual umask, so finding it afterwards shows
    // that it was carried over from the old cache.
    sr.write("setup/Ostravelle/Ostravelle.inf", kCache, 0640);
    struct stat before;
    ASSERT_EQ(stat(sr.path("setup/Ostravelle/Ostravelle.inf").c_str(), &before), 0);
    std::vector<std::string> earlier = temporaries();

    testing::internal::CaptureStderr();
    force_useLdap(sr.root().c_str());
    // A successful switch prints nothing; the warnings are kept for failures.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(sr.read("setup/Ostravelle/Ostravelle.inf"), kSwitched);
    struct stat after;
    ASSERT_EQ(stat(sr.path("setup/Ostravelle/Ostravelle.inf").c_str(), &after), 0);
    // Replaced by a new file beside it that keeps its mode and owner; the
    // temporary is gone.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // The directory must list only the cache, since a forgotten working copy beside it would show
    // up here.
    EXPECT_EQ(sr.list("setup/Ostravelle"), std::vector<std::string>{"Ostravelle.inf"});
    EXPECT_EQ(temporaries_left(earlier), std::vector<std::string>{});
}

TEST(ForceUseLdap, LongLinesStayWhole) {
    ServerRoot sr;
    std::string filler(3000, 'v');
    // In the second line the key starts 3004 characters in, so a reader that took lines in smaller
    // pieces could miss it or replace only a part. The first line must come through with its full
    // length.
    sr.write("setup/Ostravelle/Ostravelle.inf", "Note=" + filler + "\nKey=" + filler + "UseLdap\nEnd=1\n");
    force_useLdap(sr.root().c_str());
    EXPECT_EQ(sr.read("setup/Ostravelle/Ostravelle.inf"), "Note=" + filler + "\nUseLdap=TRUE\nEnd=1\n");
}

TEST(ForceUseLdap, LinesWithNulBytesAreKeptWhole) {
    // Parameter files may carry NUL bytes; a line is copied or replaced as
    // a whole, never cut at its first NUL.
    ServerRoot sr;
    // The length is given because a string built from the bare literal would stop at the first
    // NUL. The lines have 6, 17 and 4 bytes, 27 together. In the second one the key comes after a
    // NUL and must still be found.
    const std::string cache("A=x\0y\nB=\0UseLdap=FALSE\nC=\0\n", 27);
    sr.write("setup/Ostravelle/Ostravelle.inf", cache);
    force_useLdap(sr.root().c_str());
    // The middle line shrinks from 17 to 13 bytes, which gives 23 in all. The NULs in the other
    // two lines survive.
    EXPECT_EQ(sr.read("setup/Ostravelle/Ostravelle.inf"), std::string("A=x\0y\nUseLdap=TRUE\nC=\0\n", 23));
}

TEST(ForceUseLdap, MissingCacheWarns) {
    ServerRoot sr;
    testing::internal::CaptureStderr();
    force_useLdap(sr.root().c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot locate " + sr.path("setup/Ostravelle/Ostravelle.inf") + "\n");
    // A missing cache is reported but not created.
    EXPECT_FALSE(sr.exists("setup/Ostravelle/Ostravelle.inf"));
}

TEST(ForceUseLdap, PlantedTemporaryLinkIsNotFollowed) {
    ServerRoot sr;
    sr.write("setup/Ostravelle/Ostravelle.inf", kCache);
    sr.write("victim", "keep me\n");
    // The fixed name the temporary once had, planted as a link.
    bool planted = symlink(sr.path("victim").c_str(), "/var/tmp/tmp.inf") == 0;
    force_useLdap(sr.root().c_str());
    // Writing through the link would have replaced this text.
    EXPECT_EQ(sr.read("victim"), "keep me\n");
    EXPECT_EQ(sr.read("setup/Ostravelle/Ostravelle.inf"), kSwitched);
    // The link is removed only if this test made it; an entry that was already there stays.
    if (planted) unlink("/var/tmp/tmp.inf");
}

TEST(ForceUseLdap, FailedWriteLeavesTheCacheAsItWas) {
    ServerRoot sr;
    // kCache has no final line end, so one is added before the long comment. The 20000 characters
    // push the result well past the limit of 4096 bytes.
    std::string big = kCache + std::string("\n# ") + std::string(20000, 'p') + "\n";
    sr.write("setup/Ostravelle/Ostravelle.inf", big);
    const std::string root = sr.root();
    std::vector<std::string> before = temporaries();
    // Standard error is captured inside the child because the warning is written there. The limit
    // also covers the file that holds the captured text, so it must leave room for that one line.
    ost_test::ChildResult c = ost_test::with_file_size_limit(4096, [&] {
        testing::internal::CaptureStderr();
        force_useLdap(root.c_str());
        return testing::internal::GetCapturedStderr();
    });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "Cannot open " + sr.path("setup/Ostravelle/Ostravelle.inf") + " for writing.\n");
    // The old text is intact although the new one could not be completed, so the cache is not the
    // file being written when the limit strikes.
    EXPECT_EQ(sr.read("setup/Ostravelle/Ostravelle.inf"), big);
    EXPECT_EQ(sr.list("setup/Ostravelle"), std::vector<std::string>{"Ostravelle.inf"});
    EXPECT_EQ(temporaries_left(before), std::vector<std::string>{});
}

TEST(GenScript, ExecutableWhateverTheUmask) {
    ServerRoot sr;
    const std::string dir = sr.root();
    // With no umask bits set, the script's mode is whatever gen_script asks for, and 0755 shows
    // that group and others get no write permission.
    mode_t saved = umask(0);
    EXPECT_EQ(gen_script(dir.c_str(), "s", "%s", "true\n"), nullptr);
    // The umask belongs to the whole process, so it is put back before the check, whatever the
    // outcome.
    umask(saved);
    EXPECT_EQ(sr.mode("s"), 0755u);
}

TEST(GenScript, AFailedWriteKeepsThePreviousScript) {
    ServerRoot sr;
    // Mode 0700 and the old text both differ from what a successful rewrite leaves, so either one
    // would betray a partial change.
    sr.write("s", "#!/bin/sh\n\nold\n", 0700);
    {
        ost_test::FileFaults faults;
        faults.full_disk_for("s");
        EXPECT_EQ(str(gen_script(sr.root().c_str(), "s", "%s", "new\n")),
                  "Could not write to " + sr.path("s") + " (No space left on device).");
    }
    EXPECT_EQ(sr.read("s"), "#!/bin/sh\n\nold\n");
    // The old mode is still there too, so a failed run does not go as far as setting 0755 on the
    // existing script.
    EXPECT_EQ(sr.mode("s"), 0700u);
}

// A rewrite of the install cache that fails at any step leaves the
// complete cache in place and says so with the warning it always gave.
TEST(ForceUseLdap, FailedReplacementKeepsTheCompleteCache) {
    // The three calls stand for storing the text, forcing it to disk and putting it in place. A
    // fresh root for each keeps one failure from affecting the next.
    for (ost_test::FsCall call : {ost_test::FsCall::write, ost_test::FsCall::fsync, ost_test::FsCall::rename_at}) {
        SCOPED_TRACE(ost_test::call_name(call));
        ServerRoot sr;
        sr.write("setup/Ostravelle/Ostravelle.inf", kCache, 0600);
        testing::internal::CaptureStderr();
        {
            ost_test::FileFaults faults;
            // The first call of the chosen kind fails with ENOSPC. The scope ends before the
            // results are read, so the checks themselves run without faults.
            faults.fail(call, 1, ENOSPC);
            force_useLdap(sr.root().c_str());
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Cannot open " + sr.path("setup/Ostravelle/Ostravelle.inf") + " for writing.\n");
        // Not even the first UseLdap line may be switched: the cache is either the complete old
        // text or the complete new one.
        EXPECT_EQ(sr.read("setup/Ostravelle/Ostravelle.inf"), kCache);
        EXPECT_EQ(sr.list("setup/Ostravelle"), std::vector<std::string>{"Ostravelle.inf"});
    }
}

// Values of the shell fragments the library writes: ordinary ones keep
// their bytes, anything else goes in single quotes.
TEST(ShellWord, QuotesOnlyWhatTheShellWouldNotTakeLiterally) {
    // One character outside the plain set puts the whole value in single quotes. A quote inside
    // cannot be escaped there, so it closes the quoting, adds \' and opens it again: it's becomes
    // 'it'\''s'. An empty value stays empty and does not turn into a pair of quotes.
    const struct {
        const char *value, *written;
    } cases[] = {
        {"/opt/jdk-1.2/jre", "/opt/jdk-1.2/jre"},
        {"a/b._+,:@%=-Z9", "a/b._+,:@%=-Z9"},
        {"", ""},
        {"/srv root", "'/srv root'"},
        {"/srv/$(id)", "'/srv/$(id)'"},
        {"`id`;&|<>*?[]~#!{}\"\\\t\n", "'`id`;&|<>*?[]~#!{}\"\\\t\n'"},
        {"it's", "'it'\\''s'"},
        {"'", "''\\'''"},
    };
    for (const auto &c : cases) EXPECT_EQ(ost_util::shell_word(c.value), c.written) << c.value;
}
