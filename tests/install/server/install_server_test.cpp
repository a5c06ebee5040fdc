// installServer: the whole instance, its gates, and the failures of each
// step. The fixture's server root holds a blank and shell characters, so
// every generated script also proves that no shell saw a path.
#include "instance_fixture.h"

#include "install/server/server_install.h"

#include "process.h"
#include "file_faults.h"

#include <unistd.h>

namespace ost_test {
namespace {

// What the start script must look like once fill has put the server root in place of @R@. Paths
// stand in single quotes because the root holds a blank and shell characters. The ${...} parts are
// meant to be expanded when the script runs, not when it is generated.
const char kStartScript[] =
    "#!/bin/sh\n"
    "# Starts the https server of '@R@/https-www'.\n"
    "SERVER_ROOT='@R@'; export SERVER_ROOT\n"
    "PRODUCT_NAME=https; export PRODUCT_NAME\n"
    "LD_LIBRARY_PATH=${SERVER_ROOT}/bin/${PRODUCT_NAME}/lib:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n"
    "cd '@R@/https-www' || exit 1\n"
    "exec \"${SERVER_ROOT}/bin/${PRODUCT_NAME}/bin/svwatch\" -d '@R@/https-www/config' \"$@\"\n";

// The pid file is read when the script runs, so it need not exist at installation. The inner
// quotes keep the path whole inside the backquotes.
const char kStopScript[] =
    "#!/bin/sh\n"
    "# Stops the server of '@R@/https-www'.\n"
    "kill `cat '@R@/https-www/logs/pid'`\n";

// The arguments go to start alone. Nothing tests the exit status of stop, so start runs even when
// there was no server to stop.
const char kRestartScript[] =
    "#!/bin/sh\n"
    "# Restarts the server of '@R@/https-www'.\n"
    "'@R@/https-www/stop'\n"
    "exec '@R@/https-www/start' \"$@\"\n";

// Each entry gives the name in the index, the working copy and the live file, the last two
// relative to the server root. The ACL has both copies in httpacl; the other three keep the
// working copy in conf_bk and the live file in config.
const Registered kAcl{"https-www.acl", "httpacl/genwork.https-www.acl", "httpacl/generated.https-www.acl"};
const Registered kKestal{"kestal.conf", "https-www/conf_bk/kestal.conf", "https-www/config/kestal.conf"};
const Registered kObj{"obj.conf", "https-www/conf_bk/obj.conf", "https-www/config/obj.conf"};
const Registered kMime{"mime.types", "https-www/conf_bk/mime.types", "https-www/config/mime.types"};

class InstallServerTest : public InstanceTest {
protected:
    void SetUp() override
    {
        // Both flags are needed for a first instance: without "installed" the call is refused, and
        // without "selected" it returns success having done nothing.
        cf.installed[COMPONENT_SVRCORE] = 1;
        cf.selected[COMPONENT_SVRCORE] = 1;
        cf.port = sr.keep(free_port());
    }

    // Makes the script generator exit with 3 for the template whose path
    // ends in "/<name>".
    void fail_generator_for(const std::string &name)
    {
        const std::string path = "bin/https/install/misc/makeScript";
        std::string script = sr.read(path);
        const std::string hook = "use warnings;\n";
        // The generator's last argument is the output file and the one before it the template. The
        // slash in the pattern matters: "start" must match misc/start but not misc/restart. The
        // line goes in right after "use warnings;", which the script therefore has to contain.
        script.insert(script.find(hook) + hook.size(), "exit 3 if $ARGV[-2] =~ m{/" + name + "$};\n");
        sr.write(path, script, 0755);
    }
};

TEST_F(InstallServerTest, CreatesACompleteInstance)
{
    ASSERT_EQ(message(installServer(&cf)), "(null)");

    // The names are in sorted order. Each registered file has a first saved version ending in
    // ".1", but the ACL has no plain copy in conf_bk since its working copy lives in httpacl.
    const std::vector<std::string> files = {
        "conf_bk", "conf_bk/backups.conf", "conf_bk/https-www.acl.1", "conf_bk/kestal.conf",
        "conf_bk/kestal.conf.1", "conf_bk/mime.types", "conf_bk/mime.types.1", "conf_bk/obj.conf",
        "conf_bk/obj.conf.1", "config", "config/kestal.conf", "config/kestal.conf.clfilter",
        "config/mime.types", "config/obj.conf", "config/obj.conf.clfilter", "logs", "restart", "rotate",
        "start", "stop"};
    EXPECT_EQ(sr.list("https-www"), files);
    for (const char *dir : {"https-www", "https-www/config", "https-www/conf_bk", "https-www/logs"})
        EXPECT_EQ(sr.mode(dir), 0755u) << dir;

    // Each generator argument arrived whole, the library path unexpanded.
    const std::string R = sr.root(), D = R + "/https-www", misc = R + "/bin/https/install/misc";
    // One inner list per generator run, in the order the scripts are made. The template and the
    // output file come last, after the NAME=value settings; stop and restart need only SUBDIR.
    const std::vector<std::vector<std::string>> runs = {
        {misc + "/makeScript", "ROOT=" + R, "BIN=svwatch", "SUBDIR=" + D, "NAME=https",
         "LD_LIBRARY_PATH=${SERVER_ROOT}/bin/${PRODUCT_NAME}/lib:${LD_LIBRARY_PATH}", misc + "/start", D + "/start"},
        {misc + "/makeScript", "SUBDIR=" + D, misc + "/stop", D + "/stop"},
        {misc + "/makeScript", "SUBDIR=" + D, misc + "/restart", D + "/restart"}};
    EXPECT_EQ(sr.perl_runs(), runs);
    EXPECT_EQ(sr.read("https-www/start"), fill(kStartScript));
    EXPECT_EQ(sr.read("https-www/stop"), fill(kStopScript));
    EXPECT_EQ(sr.read("https-www/restart"), fill(kRestartScript));

    // Unlike the other three scripts, rotate is copied as it stands, which is why the generator
    // has no run for it.
    EXPECT_EQ(sr.read("https-www/rotate"), sr.read("bin/https/install/misc/rotate"));
    EXPECT_EQ(sr.mode("https-www/rotate"), 0755u);
    const std::string mime = sr.read("bin/https/install/misc/mime.types");
    EXPECT_EQ(sr.read("https-www/config/mime.types"), mime);
    EXPECT_EQ(sr.read("https-www/conf_bk/mime.types"), mime);
    EXPECT_EQ(sr.mode("https-www/config/mime.types"), 0644u);
    // The order of the entries is part of the format, so this list has to follow the order in
    // which installServer registers the files.
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"), expected_backups_conf(sr, {kAcl, kKestal, kObj, kMime}));

    EXPECT_TRUE(sr.exists("httpacl/generated.https-www.acl"));
    for (const char *page : {"index.html", "guide.html", "logo.gif"})
        EXPECT_EQ(sr.read(std::string("docs/") + page), sr.read(std::string("bin/https/install/misc/") + page)) << page;
    // No component steps for a first instance: the index list is not run.
    EXPECT_EQ(sr.index_runs_text(), "");
}

TEST_F(InstallServerTest, GeneratedStartScriptRuns)
{
    // The server binary the start script execs: a stand-in that reports
    // where it was started and with what.
    sr.write("bin/https/bin/svwatch", "#!/bin/sh\necho \"$PWD|$*\"\necho \"$LD_LIBRARY_PATH\"\n", 0755);
    ASSERT_EQ(message(installServer(&cf)), "(null)");
    RunResult r = run_program({sr.path("https-www/start"), "-x"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first line shows that the script changed to the instance directory, and that its own -d
    // option comes before the caller's -x.
    const std::string first = fill("@R@/https-www|-d @R@/https-www/config -x\n");
    EXPECT_EQ(r.out.substr(0, first.size()), first);
    // Only the start of the second line is compared; what follows the colon is whatever
    // LD_LIBRARY_PATH the test itself was started with.
    const std::string lib = sr.root() + "/bin/https/lib:";
    EXPECT_EQ(r.out.substr(first.size(), lib.size()), lib) << r.out;
}

TEST_F(InstallServerTest, GatesLeaveTheDiskAlone)
{
    // A missing server core is an error whether it was chosen or a new instance was asked for. An
    // installed core that is not chosen, with no new instance, is a quiet success.
    const struct {
        int installed, selected, new_instance;
        const char *result;
    } cases[] = {
        {0, 1, 0, "Server core not installed!"},
        {0, 0, 1, "Server core not installed!"},
        {1, 0, 0, "(null)"},
    };
    const std::vector<std::string> before = sr.list();
    for (const auto &c : cases) {
        cf.installed[COMPONENT_SVRCORE] = c.installed;
        cf.selected[COMPONENT_SVRCORE] = c.selected;
        cf.new_instance = c.new_instance;
        EXPECT_EQ(message(installServer(&cf)), c.result);
        EXPECT_EQ(sr.list(), before);
        // The generator's run log is checked too, since a run that failed to write its output
        // would not show in the list of files.
        EXPECT_EQ(sr.perl_runs_text(), "");
    }
}

TEST_F(InstallServerTest, RecordCheckFailsBeforeAnythingIsMade)
{
    // The bare directory is enough for the identifier to count as taken, even with nothing in it.
    sr.mkdir("https-www");
    std::vector<std::string> before = sr.list();
    EXPECT_EQ(message(installServer(&cf)), "Server root identifier already exists.");
    EXPECT_EQ(sr.list(), before);

    // The message quotes the offending character, here the blank, hence the two spaces before its
    // closing bracket.
    cf.server_id = sr.keep("my www");
    EXPECT_EQ(message(installServer(&cf)), "You used a shell-specific character in your server id (the character was  ).");
    EXPECT_EQ(sr.list(), before);
}

TEST_F(InstallServerTest, DirectoryThatCannotBeCreated)
{
    sr.write("plain", "a file, not a server root\n");
    cf.server_root = sr.keep(sr.path("plain"));
    EXPECT_EQ(message(installServer(&cf)), fill("Could not create directory @R@/plain/https-www (Not a directory)."));
}

TEST_F(InstallServerTest, ScriptGeneratorFailures)
{
    // The second column is what stays behind. Scripts are made in the order start, stop, restart,
    // the first failure ends the installation, and nothing made before it is removed: a failing
    // "restart" leaves both start and stop.
    const struct {
        const char *failing;
        std::vector<std::string> made;
    } cases[] = {
        {"start", {"conf_bk", "config", "logs"}},
        {"stop", {"conf_bk", "config", "logs", "start"}},
        {"restart", {"conf_bk", "config", "logs", "start", "stop"}},
    };
    const std::string original = sr.read("bin/https/install/misc/makeScript");
    for (const auto &c : cases) {
        // A leftover instance directory would make the next call fail on the identifier check
        // before any script is made.
        sr.remove("https-www");
        // Each case starts from the unmodified generator. Otherwise the hook for "start" would
        // still be there and fail the "stop" case one script too early.
        sr.write("bin/https/install/misc/makeScript", original, 0755);
        fail_generator_for(c.failing);
        EXPECT_EQ(message(installServer(&cf)), fill(std::string("Problem creating @R@/https-www/") + c.failing));
        EXPECT_EQ(sr.list("https-www"), c.made) << c.failing;
    }

    // An interpreter that cannot be started fails the first run.
    sr.remove("https-www");
    // The caller gets the same message as for a generator that ran and failed.
    sr.remove("bin/https/perl/perl");
    EXPECT_EQ(message(installServer(&cf)), fill("Problem creating @R@/https-www/start"));
}

TEST_F(InstallServerTest, LaterFailuresKeepWhatWasMade)
{
    // The rows follow the order of the steps. rotate is copied before the backup tree is opened,
    // so no index exists yet. mime.types is the last file registered, so three entries precede its
    // failure. docs.lst is needed only after all four are in.
    const struct {
        const char *missing; // product file removed from bin/https/install/misc
        std::vector<Registered> registered; // what backups.conf lists afterwards
        bool tree_opened;
    } cases[] = {
        {"rotate", {}, false},
        {"mime.types", {kAcl, kKestal, kObj}, true},
        {"docs.lst", {kAcl, kKestal, kObj, kMime}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        // Each case removes a different product file, so each needs a server root where the other
        // files are still present.
        ServerRoot fresh;
        DefaultRecord fresh_record(fresh);
        server_config_s &rec = fresh_record.cf;
        rec.port = fresh.keep(free_port());
        rec.installed[COMPONENT_SVRCORE] = rec.selected[COMPONENT_SVRCORE] = 1;
        const std::string product = fresh.path(std::string("bin/https/install/misc/") + c.missing);
        fresh.remove(product);

        const std::string expected = "Cannot open " + product + " for reading (No such file or directory)";
        EXPECT_EQ(message(installServer(&rec)), expected);
        // The start script proves that the failure came after the generator runs and not from an
        // earlier check.
        EXPECT_TRUE(fresh.exists("https-www/start"));
        if (c.tree_opened) {
            // The index must be written back on the failing path as well, or the files already
            // registered would be missing from it.
            EXPECT_EQ(fresh.read("https-www/conf_bk/backups.conf"), expected_backups_conf(fresh, c.registered));
        } else {
            EXPECT_FALSE(fresh.exists("https-www/conf_bk/backups.conf"));
        }
    }
}

TEST_F(InstallServerTest, FilesAreHandedToTheServerUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "ownership changes need the superuser";
    ASSERT_EQ(message(installServer(&cf)), "(null)");
    const long nobody = static_cast<long>(unprivileged_uid());
    for (const char *p : {"https-www/logs", "httpacl/generated.https-www.acl", "httpacl/genwork.https-www.acl",
                          "docs", "docs/index.html", "docs/logo.gif"})
        EXPECT_EQ(owner_of(sr.path(p)), nobody) << p;
    // The configuration and the instance directory stay with the superuser. So does the httpacl
    // directory, although both files inside it are handed over.
    for (const char *p : {"https-www", "https-www/config/kestal.conf", "httpacl"})
        EXPECT_EQ(owner_of(sr.path(p)), 0) << p;
}

TEST_F(InstallServerTest, NewInstanceRunsTheComponentSteps)
{
    // Added to a server root whose components are installed: the instance
    // is made even though the server core is not chosen in this run, then
    // the component steps run; WAI chosen without an ORB stops them.
    cf.selected[COMPONENT_SVRCORE] = 0;
    // This flag alone lets the call past the gate that would otherwise return early for an
    // unselected core.
    cf.new_instance = 1;
    cf.selected[COMPONENT_WAI] = 1;
    EXPECT_EQ(message(installServer(&cf)), "ORB directory not specified.");
    EXPECT_TRUE(sr.exists("https-www/config/obj.conf"));
    // An index with content shows that the instance was finished and recorded before the component
    // step failed.
    EXPECT_NE(sr.read("https-www/conf_bk/backups.conf"), "");
}

// The last step, writing backups.conf back, hits a full disk: reported,
// not a success, and the index keeps what it held.
TEST_F(InstallServerTest, FailedBackupIndexWriteBackIsReported)
{
    {
        // The fault lasts only for this block, so the checks below read the disk normally.
        FileFaults faults;
        faults.full_disk_for("backups.conf");
        EXPECT_EQ(message(installServer(&cf)),
                  fill("Cannot write to @R@/https-www/conf_bk/backups.conf (No space left on device)"));
    }
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"), "");
    // No temporary file from the failed write may be left beside the index.
    EXPECT_EQ(entries_with_prefix(sr.path("https-www/conf_bk"), ".backups.conf"), std::vector<std::string>{});
}

} // namespace
} // namespace ost_test
