// Whole runs of the built setupjre on a scratch server root whose path
// holds a blank and shell characters: standard error, exit status, the
// environment file, the package registry, the index-list runs and the
// install log, each compared byte for byte.
#include <sys/stat.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "server_root.h"

using ost_test::RunResult;
using ost_test::ServerRoot;

namespace {

const char kStartLine[] = "[Ostravelle] Start Installing Java Runtime Environment...\n";
const char kSuccess[] = "Java Runtime Environment installed successfully.";

// The fixture's server root holds blanks and shell characters (no '): the
// class path goes in single quotes.
std::string start_jre_for(const std::string &root, const std::string &jdk_lines, const std::string &jre) {
    std::string j = root + "/bin/https/jar/";
    return jdk_lines + "KORB_JRE=" + jre + "; export KORB_JRE\n" + "KORB_CLASSPATH='" + j + "QXServletLayer.jar:" + j +
           "QXJavaUtil.jar:" + j + "servlets.jar:" + j + "jsp.jar:" + j + "swingall.jar:" + j + "SSJS.jar:" + j +
           "js14lc30.jar:" + j + "ldapjdk.jar'; export KORB_CLASSPATH\n" +
           "LD_LIBRARY_PATH=${KORB_JRE}/lib:${KORB_JRE}/lib/sparc:${KORB_JRE}/lib/sparc/native_threads:"
           "${KORB_JRE}/lib/sparc/classic:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n";
}

class SetupjreRun : public ::testing::Test {
protected:
    // Writes the install cache beside the server root and runs setupjre on it.
    RunResult run(const std::string &ostravelle_section, std::vector<std::string> extra = {}) {
        cache = sr.base() + "/install cache.inf";
        ost_test::write_file(cache, "ServerRoot=" + sr.root() + "\nFullMachineName=www.example.com\n\n[Ostravelle]\n" +
                                        ostravelle_section);
        std::vector<std::string> argv = {ost_test::setupjre_path(), "-f", cache};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return ost_test::run_program(argv, sr.base());
    }

    ServerRoot sr;
    std::string cache;
};

}  // namespace

TEST_F(SetupjreRun, SelectedRuntimeIsConfiguredRegisteredAndIndexed) {
    sr.write("setup/installed.pkg", "1:0:0:0:0:0:0:0:");
    RunResult r = run("Components=svrcore, JRE\nJRE_DIR=/opt/java/jre\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, std::string(kSuccess) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sr.read("https-admserv/start-jre"), start_jre_for(sr.root(), "", "/opt/java/jre"));
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:1:0:0:0:0:0:0:");
    const std::string script = sr.root() + "/bin/https/bin/createIndex";
    EXPECT_EQ(sr.perl_runs_text(),
              "[" + script + "] [-a] [" + sr.root() + "]\n[" + script + "] [-s] [" + sr.root() + "]\n");
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
    EXPECT_EQ(sr.read("setup/install.log"), std::string("\n") + kStartLine + "[Ostravelle] Info " + kSuccess + "\n");
}

TEST_F(SetupjreRun, DevelopmentKitRuntimeWithoutSelectionLeavesRegistryAlone) {
    RunResult r = run("Components=svrcore,java\nJDK_DIR=/opt/jdk\nJRE_DIR=/opt/other\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sr.read("https-admserv/start-jre"),
              start_jre_for(sr.root(), "KORB_JDK=/opt/jdk; export KORB_JDK\n", "/opt/jdk/jre"));
    EXPECT_FALSE(sr.exists("setup/installed.pkg"));
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
}

TEST_F(SetupjreRun, SecondRunAppendsToTheLogAndKeepsTheRegistry) {
    const std::string section = "Components=jre\nJRE_DIR=/opt/jre\n";
    ASSERT_EQ(run(section).status, 0);
    sr.clear_runs();
    ASSERT_EQ(run(section).status, 0);
    const std::string one = std::string("\n") + kStartLine + "[Ostravelle] Info " + kSuccess + "\n";
    EXPECT_EQ(sr.read("setup/install.log"), one + one);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "0:1:0:0:0:0:0:0:");
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
}

TEST_F(SetupjreRun, Failures) {
    const std::string start_jre = sr.path("https-admserv/start-jre");
    struct {
        const char *name;
        std::string section;
        std::string prepare;  // "registry-dir", "no-admserv" or ""
        std::string message;
        bool file_written;
    } cases[] = {
        {"no directory", "Components=jre\n", "", "JRE directory not specified.", false},
        {"no admin server", "Components=jre\nJRE_DIR=/opt/jre\n", "no-admserv",
         "Could not write " + start_jre + " (No such file or directory).", false},
        {"registry unwritable", "Components=jre\nJRE_DIR=/opt/jre\n", "registry-dir", "Cannot register package",
         true},
    };
    for (const auto &c : cases) {
        sr.remove("setup/installed.pkg");
        sr.remove("setup/install.log");
        sr.remove("https-admserv");
        sr.mkdir("https-admserv");
        sr.clear_runs();
        if (c.prepare == "no-admserv") sr.remove("https-admserv");
        if (c.prepare == "registry-dir") sr.mkdir("setup/installed.pkg");

        RunResult r = run(c.section);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "ERROR: " + c.message + "\n") << c.name;
        EXPECT_EQ(sr.read("setup/install.log"), std::string("\n") + kStartLine + "[Ostravelle] Fatal " + c.message + "\n")
            << c.name;
        EXPECT_EQ(sr.exists("https-admserv/start-jre"), c.file_written) << c.name;
        // Nothing is indexed after a failure.
        EXPECT_EQ(sr.perl_runs_text(), "") << c.name;
    }
}

TEST_F(SetupjreRun, LogOptionNamesTheLog) {
    const std::string log = sr.base() + "/elsewhere.log";
    RunResult r = run("Components=jre\nJRE_DIR=/opt/jre\n", {"-l", log, "-r"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ost_test::read_file(log), std::string("\n") + kStartLine + "[Ostravelle] Info " + kSuccess + "\n");
    EXPECT_FALSE(sr.exists("setup/install.log"));
}

// A fresh run under umask 000 leaves nothing that group or others could
// write: the environment file the administration server sources, the
// package registry and the install log get their modes explicitly.
TEST_F(SetupjreRun, FreshRunUnderAnOpenUmaskLeavesNoWritableFile) {
    mode_t saved = umask(0);
    RunResult r = run("Components=svrcore, JRE\nJRE_DIR=/opt/java/jre\n");
    umask(saved);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *written : {"https-admserv/start-jre", "setup/installed.pkg", "setup/install.log"})
        EXPECT_EQ(sr.mode(written), 0644u) << written;
    for (const std::string &rel : sr.list()) {
        struct stat st;
        ASSERT_EQ(lstat(sr.path(rel).c_str(), &st), 0) << rel;
        if (!S_ISLNK(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 022, 0u) << rel;
        }
    }
}

// With a file-size limit (SIGXFSZ ignored, as `ulimit -f 0` leaves a
// shell) the run reports the failure, and the start-jre of an earlier run
// stays whole.
TEST_F(SetupjreRun, FileSizeLimitLeavesThePreviousEnvironmentFileWhole) {
    const std::string section = "Components=jre\nJRE_DIR=/opt/jre\n";
    ASSERT_EQ(run(section).status, 0);
    const std::string good = sr.read("https-admserv/start-jre");
    ASSERT_NE(good, "");
    // The install cache of the first run is read again as it is.
    ost_test::ChildResult c = ost_test::with_file_size_limit(0, [&] {
        RunResult inner = ost_test::run_program({ost_test::setupjre_path(), "-f", cache}, sr.base());
        return std::to_string(inner.status) + "|" + inner.err;
    });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "1|ERROR: Could not write " + sr.path("https-admserv/start-jre") + " (File too large).\n");
    EXPECT_EQ(sr.read("https-admserv/start-jre"), good);
    EXPECT_EQ(ost_test::entries_with_prefix(sr.path("https-admserv"), ".start-jre"), std::vector<std::string>{});
}
