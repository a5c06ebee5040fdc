// The shared scratch server root: its stand-ins must behave as the install
// tests assume, or every later comparison proves nothing.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "server_root.h"

using ost_test::RunResult;
using ost_test::ServerRoot;

TEST(ServerRootFixture, RootNameCarriesBlankAndShellCharacters) {
    ServerRoot sr;
    // A command that leaves a path under this root unquoted splits at the blank or runs into the
    // shell character, so tests built on this fixture notice missing quoting.
    EXPECT_NE(sr.root().find(' '), std::string::npos);
    EXPECT_NE(sr.root().find_first_of("&;$("), std::string::npos);
    EXPECT_TRUE(sr.exists("setup"));
    EXPECT_TRUE(sr.exists("https-admserv"));
    EXPECT_EQ(sr.mode("bin/https/perl/perl"), 0755u);
}

TEST(ServerRootFixture, PerlStandInRecordsEachArgumentAndRunsRealPerl) {
    ServerRoot sr;
    sr.write("probe.pl", "print join('|', @ARGV), \"\\n\"; exit 3;\n");
    std::string odd = "a b;$HOME `x` & 'q'";
    // The arguments go over as a list, with no shell to expand the odd text. The empty last
    // argument is there because a careless recorder would drop it.
    RunResult r = ost_test::run_program({sr.path("bin/https/perl/perl"), sr.path("probe.pl"), odd, ""});
    EXPECT_EQ(r.status, 3);
    // join sets one bar between the two arguments, so an empty second argument shows up as the
    // trailing bar.
    EXPECT_EQ(r.out, odd + "|\n");
    ASSERT_EQ(sr.perl_runs().size(), 1u);
    // A record begins with the script's path, followed by its arguments. In the text form each one
    // is bracketed, so the empty argument still shows, as [].
    EXPECT_EQ(sr.perl_runs()[0], (std::vector<std::string>{sr.path("probe.pl"), odd, ""}));
    EXPECT_EQ(sr.perl_runs_text(), "[" + sr.path("probe.pl") + "] [" + odd + "] []\n");
}

TEST(ServerRootFixture, ScriptGeneratorFillsTemplate) {
    ServerRoot sr;
    std::string d = sr.path("https-x");
    RunResult r = ost_test::run_program(
        {sr.path("bin/https/perl/perl"), sr.path("bin/https/install/misc/makeScript"), "SUBDIR=" + d,
         sr.path("bin/https/install/misc/stop"), d + "-stop"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The directory stands in single quotes inside the script because the root's name carries a
    // blank.
    EXPECT_EQ(ost_test::read_file(d + "-stop"),
              "#!/bin/sh\n# Stops the server of '" + d + "'.\nkill `cat '" + d + "/logs/pid'`\n");
    EXPECT_EQ(sr.mode(d + "-stop"), 0755u);

    // A missing template is a nonzero exit status, as a real failure is.
    r = ost_test::run_program({sr.path("bin/https/perl/perl"), sr.path("bin/https/install/misc/makeScript"),
                               sr.path("nothing"), d + "-none"});
    EXPECT_NE(r.status, 0);
    // A failed run must also leave no output file that a later step could take for a script.
    EXPECT_FALSE(sr.exists(d + "-none"));
}

TEST(ServerRootFixture, IndexScriptNotesBeginAndEnd) {
    ServerRoot sr;
    // Both options run against the same root, so the records must hold the two runs in this order.
    for (const char *opt : {"-a", "-s"}) {
        RunResult r = ost_test::run_program(
            {sr.path("bin/https/perl/perl"), sr.path("bin/https/bin/createIndex"), opt, sr.root()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
    EXPECT_EQ(sr.perl_runs(), sr.expected_index_perl_runs());
    // One call empties both the index record and the perl record.
    sr.clear_runs();
    EXPECT_EQ(sr.index_runs_text(), "");
    EXPECT_TRUE(sr.perl_runs().empty());
}

TEST(ServerRootFixture, DestructorRemovesEverything) {
    std::string base;
    {
        ServerRoot sr;
        base = sr.base();
        sr.mkdir("locked/inner");
        sr.write("locked/inner/f", "x");
        // Mode 0 keeps an ordinary user from entering the directory, so the destructor has to
        // restore access before it can delete what is inside. Root is not held up by it.
        chmod(sr.path("locked").c_str(), 0);
    }
    struct stat st;
    // base was copied out while sr was alive, since the object is gone by now. lstat would also
    // report a dangling link.
    EXPECT_NE(lstat(base.c_str(), &st), 0);
}

TEST(ServerRootFixture, ChildRunsAsOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: switching to the unprivileged account";
    // The child's user id comes back as text in value, and the test process itself keeps its root
    // identity.
    ost_test::ChildResult c = ost_test::as_ordinary_user([] { return std::to_string(geteuid()); });
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.value, std::to_string(ost_test::unprivileged_uid()));
}
