// installWAI: the environment file, the name-service directory and the
// registration of component 7.
#include "instance_fixture.h"
#include "file_faults.h"

#include "install/server/components.h"
#include "process.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ost_test {
namespace {

// Starts each test with the component chosen, an ORB directory given and wai/NameService in place.
// RefusalsAndFailures works on roots and records of its own, and repeats only the first two.
class WaiTest : public InstanceTest {
protected:
    void SetUp() override
    {
        cf.selected[COMPONENT_WAI] = 1;
        cf.orb_dir = sr.keep("/opt/orb");
        sr.mkdir("wai/NameService");
    }
};

// With no character that needs quoting, the ORB directory stands bare before /lib.
// ${LD_LIBRARY_PATH} must reach the file unexpanded, so that the shell sourcing it adds its own
// current value.
const char kEnvironment[] = "LD_LIBRARY_PATH=/opt/orb/lib:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n";

TEST_F(WaiTest, ConfiguresAndRegisters)
{
    ASSERT_EQ(message(installWAI(&cf)), "(null)");
    EXPECT_EQ(sr.read("https-admserv/start-wai"), kEnvironment);
    // Eight fields, each closed by a colon; counted from zero, the single 1 is field 7.
    EXPECT_EQ(sr.read("setup/installed.pkg"), "0:0:0:0:0:0:0:1:");
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
    if (geteuid() == 0) {
        // Open to everyone, with the sticky bit: nobody can swap another's entry.
        EXPECT_EQ(sr.mode("wai"), 01777u);
        EXPECT_EQ(sr.mode("wai/NameService"), 01777u);
        EXPECT_EQ(sr.mode("wai/NameService/www"), 0755u);
        EXPECT_EQ(owner_of(sr.path("wai/NameService/www")), static_cast<long>(unprivileged_uid()));
    }
}

TEST_F(WaiTest, OrdinaryUserLeavesTheNameServiceAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "ConfiguresAndRegisters already ran as an ordinary user";
    // Both directories are opened to everyone because the child, no longer the superuser, has to
    // create start-wai and installed.pkg in them.
    sr.mkdir("https-admserv", 0777);
    sr.mkdir("setup", 0777);
    ChildResult r = as_ordinary_user([&]() -> std::string { return message(installWAI(&cf)); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.value, "(null)");
    EXPECT_EQ(sr.read("https-admserv/start-wai"), kEnvironment);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "0:0:0:0:0:0:0:1:");
    // Without the superuser's rights the component still installs, but wai keeps its mode and no
    // www appears.
    EXPECT_EQ(sr.mode("wai"), 0755u);
    EXPECT_FALSE(sr.exists("wai/NameService/www"));
}

TEST_F(WaiTest, RefusalsAndFailures)
{
    const struct {
        const char *what;
        void (*set)(server_config_s &, ServerRoot &);
        const char *result;
    } cases[] = {
        {"not chosen, no ORB", [](server_config_s &c, ServerRoot &) {
             c.selected[COMPONENT_WAI] = 0;
             c.orb_dir = nullptr;
         },
         "(null)"},
        {"no ORB", [](server_config_s &c, ServerRoot &) { c.orb_dir = nullptr; }, "ORB directory not specified."},
        {"bad identifier", [](server_config_s &c, ServerRoot &s) { c.server_id = s.keep("w`w"); },
         "You used a shell-specific character in your server id (the character was `)."},
        {"unknown user", [](server_config_s &c, ServerRoot &s) { c.server_user = s.keep("no-such-user-ost"); },
         "The server can't find user no-such-user-ost, please create it."},
        {"no administration server", [](server_config_s &, ServerRoot &s) { s.remove("https-admserv"); },
         "Could not write @R@/https-admserv/start-wai (No such file or directory)."},
        {"registry not writable", [](server_config_s &, ServerRoot &s) { s.remove("setup"); },
         "Cannot register package"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A root and record for each case keep a removed directory or cleared field out of the
        // next one.
        ServerRoot fresh;
        DefaultRecord fresh_record(fresh);
        server_config_s &rec = fresh_record.cf;
        rec.selected[COMPONENT_WAI] = 1;
        rec.orb_dir = fresh.keep("/opt/orb");
        // Runs after the defaults above, so that a case can take them back: the first one
        // deselects the component and clears orb_dir.
        c.set(rec, fresh);
        std::string expected = c.result;
        if (expected.find("@R@") != std::string::npos)
            expected.replace(expected.find("@R@"), 3, fresh.root());
        EXPECT_EQ(message(installWAI(&rec)), expected);
        // Holds for the unchosen component too: its null result means that nothing was done, not
        // that it was registered.
        EXPECT_FALSE(fresh.exists("setup/installed.pkg"));
        EXPECT_EQ(fresh.index_runs_text(), "");
    }
}

TEST_F(WaiTest, FullDiskIsReported)
{
    sr.remove("https-admserv");
    sr.mkdir("https-admserv");
    sr.write("https-admserv/start-wai", "previous\n");
    {
        FileFaults faults;
        faults.full_disk_for("start-wai");
        EXPECT_EQ(message(installWAI(&cf)), fill("Could not write @R@/https-admserv/start-wai (No space left on device)."));
    }
    EXPECT_FALSE(sr.exists("setup/installed.pkg"));
    EXPECT_EQ(sr.read("https-admserv/start-wai"), "previous\n");
    // A partly written temporary file left beside start-wai would show up in this list.
    EXPECT_EQ(sr.list("https-admserv"), std::vector<std::string>{"start-wai"});
}

TEST_F(WaiTest, OrbDirectoryIsOneLiteralValueWhenSourced)
{
    const std::string marker = sr.base() + "/ran";
    const std::string orb = "/opt/my orb $(touch " + marker + ") it's";
    cf.orb_dir = sr.keep(orb);
    // With no mask, the 0644 checked below must come from installWAI; under 022 a plain 0666 would
    // give it as well.
    mode_t saved = umask(0);
    ASSERT_EQ(message(installWAI(&cf)), "(null)");
    umask(saved);
    // A quote inside the value closes the quoted text, adds an escaped quote and opens it again,
    // so it's becomes it'\''s. The fixed /lib stays outside.
    EXPECT_EQ(sr.read("https-admserv/start-wai"),
              "LD_LIBRARY_PATH='/opt/my orb $(touch " + marker + ") it'\\''s'/lib:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n");
    EXPECT_EQ(sr.mode("https-admserv/start-wai"), 0644u);
    // After -c the first word becomes $0 and the path $1. A known LD_LIBRARY_PATH lets the output
    // show the old value after the colon.
    RunResult r = run_program({"/usr/bin/env", "LD_LIBRARY_PATH=/usr/lib", "/bin/sh", "-c",
                               ". \"$1\" && printf %s \"$LD_LIBRARY_PATH\"", "sh", sr.path("https-admserv/start-wai")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, orb + "/lib:/usr/lib");
    EXPECT_FALSE(sr.exists(marker));
}

} // namespace
} // namespace ost_test
