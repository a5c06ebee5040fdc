// The setupjre program end to end: options, the install cache, the install
// log, messages and exit status, run as the built binary against a scratch
// server root.
#include "process.h"
#include "server_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ost_test::read_file;
using ost_test::RunResult;
using ost_test::run_program;
using ost_test::ServerRoot;

namespace {

const std::string kStartLine = "[Ostravelle] Start Installing Java Runtime Environment...\n";
const std::string kSuccess = "Java Runtime Environment installed successfully.\n";
const std::string kSuccessLine = "[Ostravelle] Info Java Runtime Environment installed successfully.\n";

bool ends_with(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class SetupjreDriver : public testing::Test {
protected:
    RunResult run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{SETUPJRE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv);
    }
    // Writes the install cache into the scratch directory beside the root.
    std::string cache(const std::string &content, const std::string &name = "install.inf")
    {
        std::string path = root_.base() + "/" + name;
        ost_test::write_file(path, content);
        return path;
    }
    // A complete cache for this server root; extra lines go into the
    // Ostravelle section.
    std::string good_cache(const std::string &section_lines = "JRE_DIR= /opt/jre\nComponents= svrcore, jre\n")
    {
        return cache("ServerRoot= " + root_.root() + "\nFullMachineName= host.example.com\n\n[Ostravelle]\n" +
                     section_lines);
    }
    std::string log() const { return root_.read("setup/install.log"); }
    ServerRoot root_;
};

TEST_F(SetupjreDriver, NoInstallCache)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"-r"}, {"-l", "/tmp/x.log"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ERROR: No install cache specified.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(root_.exists("setup/install.log"));
}

TEST_F(SetupjreDriver, CacheNotFoundOrInvalid)
{
    const std::string contents[] = {
        "",
        "# only a comment\n# and another\n",
        "ServerRoot= " + root_.root() + "\nFullMachineName= host\n", // no Ostravelle section
        "ServerRoot= /x\n[Other]\nA=1\n",
    };
    std::vector<std::string> paths{root_.base() + "/does-not-exist.inf"};
    for (size_t i = 0; i < sizeof contents / sizeof contents[0]; i++)
        paths.push_back(cache(contents[i], "cache" + std::to_string(i) + ".inf"));
    for (const std::string &path : paths) {
        RunResult r = run({"-f", path});
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.err, "ERROR: install cache [" + path + "] not found or invalid.\n");
    }
    EXPECT_FALSE(root_.exists("setup/install.log"));
}

TEST_F(SetupjreDriver, ServerRootMustBeAtTheTopLevel)
{
    std::string path = cache("FullMachineName= host\n[Ostravelle]\nServerRoot= " + root_.root() + "\n");
    RunResult r = run({"-f", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Server root not specified in install cache [" + path + "].\n");
    EXPECT_FALSE(root_.exists("setup/install.log"));
}

TEST_F(SetupjreDriver, MissingMachineNameIsLoggedAfterTheStart)
{
    std::string path = cache("ServerRoot= " + root_.root() + "\n[Ostravelle]\nJRE_DIR=/opt/jre\n");
    RunResult r = run({"-f", path});
    EXPECT_EQ(r.status, 1);
    // No line end on standard error.
    EXPECT_EQ(r.err, "ERROR: Machine name not specified in install cache [" + path + "].");
    EXPECT_EQ(log(), "\n" + kStartLine + "[Ostravelle] Fatal Machine name not specified in install cache [" +
                         path + "].\n");
    EXPECT_FALSE(root_.exists("https-admserv/start-jre"));
}

TEST_F(SetupjreDriver, SuccessfulRun)
{
    RunResult r = run({"-f", good_cache()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kSuccess);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(log(), "\n" + kStartLine + kSuccessLine);
    // The selected runtime is registered; the record carried JRE_DIR.
    EXPECT_EQ(root_.read("setup/installed.pkg"), "0:1:0:0:0:0:0:0:");
    EXPECT_NE(root_.read("https-admserv/start-jre").find("KORB_JRE=/opt/jre; export KORB_JRE\n"),
              std::string::npos);
    EXPECT_EQ(root_.index_runs_text(), root_.expected_index_runs());

    // A second run appends to the same log.
    r = run({"-f", good_cache()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log(), "\n" + kStartLine + kSuccessLine + "\n" + kStartLine + kSuccessLine);
}

TEST_F(SetupjreDriver, InstallStepFailureIsPrintedAndLogged)
{
    RunResult r = run({"-f", good_cache("Components= jre\n")}); // no runtime directory
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: JRE directory not specified.\n");
    EXPECT_EQ(log(), "\n" + kStartLine + "[Ostravelle] Fatal JRE directory not specified.\n");
    EXPECT_FALSE(root_.exists("setup/installed.pkg"));
}

TEST_F(SetupjreDriver, ComponentsDecideTheRegistration)
{
    struct Case {
        const char *components;
        const char *registry; // null: not written
    };
    const Case cases[] = {
        {"Components= svrcore, JRE, java\n", "0:1:0:0:0:0:0:0:"},
        {"Components= jre,jdk\n", "0:1:0:0:0:0:0:0:"},
        {"Components= jref, java\n", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        root_.remove("setup/installed.pkg");
        RunResult r = run({"-f", good_cache(std::string("JDK_DIR= /opt/jdk\n") + c.components)});
        EXPECT_EQ(r.status, 0) << c.components << r.err;
        if (c.registry)
            EXPECT_EQ(root_.read("setup/installed.pkg"), c.registry) << c.components;
        else
            EXPECT_FALSE(root_.exists("setup/installed.pkg")) << c.components;
        // JDK_DIR reached the record: the runtime inside the kit is used.
        EXPECT_NE(root_.read("https-admserv/start-jre").find("KORB_JDK=/opt/jdk; export KORB_JDK\n"),
                  std::string::npos);
    }
}

TEST_F(SetupjreDriver, SectionAndTopLevelRules)
{
    // [General] keys are top level; the section is found in any case; of
    // two such sections the last one counts.
    std::string path = cache("[Ostravelle]\nJRE_DIR= /first\n[General]\nServerRoot= " + root_.root() +
                             "\nFullMachineName= h\n[ostravelle]\nJRE_DIR= /second\n");
    RunResult r = run({"-f", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(root_.read("https-admserv/start-jre").find("KORB_JRE=/second;"), std::string::npos);
}

TEST_F(SetupjreDriver, OptionsLastWinsAndOthersAreIgnored)
{
    std::string bad = cache("", "bad.inf");
    std::string first_log = root_.base() + "/first.log";
    std::string second_log = root_.base() + "/second.log";
    RunResult r = run({"-r", "-x", "-f", bad, "-l", first_log, "-f", good_cache(), "-l", second_log, "operand"});
    EXPECT_EQ(r.status, 0);
    // getopt reports the unknown letter in its own words; the run goes on.
    EXPECT_NE(r.err.find("-- 'x'"), std::string::npos) << r.err;
    EXPECT_TRUE(ends_with(r.err, kSuccess)) << r.err;
    EXPECT_EQ(read_file(second_log), "\n" + kStartLine + kSuccessLine);
    EXPECT_EQ(read_file(first_log), "");
    EXPECT_FALSE(root_.exists("setup/install.log"));

    // A missing option argument is reported by getopt and then ignored.
    r = run({"-f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("requires an argument"), std::string::npos) << r.err;
    EXPECT_TRUE(ends_with(r.err, "\nERROR: No install cache specified.\n")) << r.err;
}

// --help and --version answer on standard output and touch nothing, wherever
// they stand among the other options; a long option is never taken apart
// into short letters (once "--help" ran the install with a log file "p").
TEST_F(SetupjreDriver, HelpAndVersionReadAndWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string start;  // of the output's first line
    };
    std::string good = good_cache();
    std::string log_path = root_.base() + "/chosen.log";
    const Case cases[] = {
        {{"--help"}, "Usage: setupjre -f <install cache> [-l <log file>] [-r]"},
        {{"-f", good, "--help"}, "Usage: setupjre -f <install cache> [-l <log file>] [-r]"},
        {{"--help", "-f", good, "-l", log_path}, "Usage: setupjre -f <install cache> [-l <log file>] [-r]"},
        {{"--version"}, "setupjre 1."},
        {{"-r", "-f", good, "--version"}, "setupjre 1."},
        {{"--version", "--help"}, "Usage: setupjre -f <install cache> [-l <log file>] [-r]"},
    };
    std::string cwd = root_.base() + "/cwd";
    root_.mkdir(cwd);
    for (const Case &c : cases) {
        std::vector<std::string> argv{SETUPJRE_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run_program(argv, cwd);
        std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_EQ(r.out.substr(0, c.start.size()), c.start) << shown;
        EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n') << shown;
        EXPECT_FALSE(root_.exists("setup/install.log")) << shown;
        EXPECT_FALSE(root_.exists("https-admserv/start-jre")) << shown;
        EXPECT_FALSE(root_.exists(log_path)) << shown;
        EXPECT_FALSE(root_.exists(cwd + "/p")) << shown;
    }
    // The usage names every option.
    RunResult r = run({"--help"});
    for (const char *option : {"-f <install cache>", "-l <log file>", "-r", "--help", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(SetupjreDriver, UnknownLongOptionIsReportedWholeAndIgnored)
{
    RunResult r = run({"--hlep", "-f", good_cache()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("unrecognized option '--hlep'"), std::string::npos) << r.err;
    EXPECT_TRUE(ends_with(r.err, kSuccess)) << r.err;
    EXPECT_EQ(log(), "\n" + kStartLine + kSuccessLine);
}

TEST_F(SetupjreDriver, LongLogPathIsUsedWhole)
{
    // Far longer than the driver's historical 100-byte buffer.
    std::string dir = root_.base() + "/" + std::string(200, 'd');
    root_.mkdir(dir);
    std::string path = dir + "/" + std::string(150, 'l') + ".log";
    RunResult r = run({"-f", good_cache(), "-l", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(path), "\n" + kStartLine + kSuccessLine);
}

TEST_F(SetupjreDriver, LongServerRootGivesAWholeDefaultLogPath)
{
    // A server root whose setup/install.log path exceeds 100 bytes; the
    // install step then fails (no administration directory), which the
    // log must show in full.
    std::string long_root = root_.base() + "/" + std::string(120, 'r');
    root_.mkdir(long_root + "/setup");
    std::string path = cache("ServerRoot= " + long_root + "\nFullMachineName= h\n[Ostravelle]\nJRE_DIR=/j\n");
    RunResult r = run({"-f", path});
    EXPECT_EQ(r.status, 1);
    std::string failure = "Could not write " + long_root + "/https-admserv/start-jre (No such file or directory).";
    EXPECT_EQ(r.err, "ERROR: " + failure + "\n");
    EXPECT_EQ(read_file(long_root + "/setup/install.log"), "\n" + kStartLine + "[Ostravelle] Fatal " + failure + "\n");
}

TEST_F(SetupjreDriver, NoLogWithoutTheSetupDirectory)
{
    root_.remove("setup");
    RunResult r = run({"-f", good_cache("JRE_DIR= /opt/jre\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kSuccess);
    EXPECT_FALSE(root_.exists("setup"));
}

} // namespace
