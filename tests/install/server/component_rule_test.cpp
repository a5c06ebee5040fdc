// The component rule shared by installJava and installWebPub: which runs
// skip, and an instance added to a server root where both are installed.
#include "instance_fixture.h"

#include "install/server/components.h"
#include "install/server/server_install.h"

namespace ost_test {
namespace {

const struct Component {
    const char *name;
    int index;
    const char *(*install)(server_config_s *);
    const char *file; // what the component writes into an instance
} kComponents[] = {
    {"java", COMPONENT_JAVA, installJava, "https-www/config/jvm12.conf"},
    {"webpub", COMPONENT_WEBPUB, installWebPub, "https-www/config/webpub.conf"},
};

class ComponentRuleTest : public InstanceTest {};

TEST_F(ComponentRuleTest, SkippedRunsLeaveEverythingAlone)
{
    const struct {
        const char *what;
        int installed, selected, new_instance;
    } cases[] = {
        {"installed earlier, not a new instance", 1, 1, 0},
        {"not installed, new instance", 0, 0, 1},
        {"not installed, new instance, chosen", 0, 1, 1},
    };
    for (const Component &comp : kComponents) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(comp.name) + ": " + c.what);
            ServerRoot fresh;
            DefaultRecord rec(fresh);
            fresh.write("https-www/config/obj.conf", "");
            fresh.write("https-www/conf_bk/backups.conf", "");
            // The runtime counts as present, so installJava has nothing to add.
            rec.cf.installed[COMPONENT_JRE] = 1;
            rec.cf.installed[comp.index] = c.installed;
            rec.cf.selected[comp.index] = c.selected;
            rec.cf.new_instance = c.new_instance;
            const std::vector<std::string> before = fresh.list();
            EXPECT_EQ(message(comp.install(&rec.cf)), "(null)");
            EXPECT_EQ(fresh.list(), before);
            EXPECT_EQ(fresh.index_runs_text(), "");
        }
    }
}

TEST_F(ComponentRuleTest, IdentifierIsChecked)
{
    for (const Component &comp : kComponents) {
        SCOPED_TRACE(comp.name);
        cf.installed[COMPONENT_JRE] = 1;
        cf.selected[comp.index] = 1;
        cf.server_id = sr.keep("w;w");
        EXPECT_EQ(message(comp.install(&cf)),
                  "You used a shell-specific character in your server id (the character was ;).");
        EXPECT_FALSE(sr.exists("setup/installed.pkg"));
    }
}

TEST_F(ComponentRuleTest, NewInstanceGetsTheInstalledComponentsOnly)
{
    // A server root where an instance exists and Java and web publishing
    // were installed by an earlier run.
    sr.write("https-two/config/obj.conf", "NameTrans fn=document-root root=\"/srv/two\"\n");
    sr.write("https-two/conf_bk/backups.conf", "");
    const std::string registry = "1:1:0:1:0:1:0:0:";
    sr.write("setup/installed.pkg", registry);
    for (int c : {COMPONENT_SVRCORE, COMPONENT_JRE, COMPONENT_JAVA, COMPONENT_WEBPUB})
        cf.installed[c] = 1;
    cf.new_instance = 1;
    cf.port = sr.keep(free_port());

    ASSERT_EQ(message(installServer(&cf)), "(null)");
    for (const Component &comp : kComponents)
        EXPECT_TRUE(sr.exists(comp.file)) << comp.name;
    EXPECT_TRUE(sr.exists("https-www/search/admin/dblist.ini"));
    for (const char *name : {"jvm12.conf", "servlets.properties", "rules.properties", "webpub.conf"}) {
        const std::string work = std::string("https-www/conf_bk/") + name;
        EXPECT_EQ(sr.read(work), sr.read(std::string("https-www/config/") + name)) << name;
        EXPECT_NE(sr.read("https-www/conf_bk/backups.conf").find(work + ":1:"), std::string::npos) << name;
    }
    // The other instance and the registry are untouched.
    EXPECT_EQ(sr.list("https-two"), (std::vector<std::string>{"conf_bk", "conf_bk/backups.conf", "config",
                                                               "config/obj.conf"}));
    EXPECT_EQ(sr.read("https-two/conf_bk/backups.conf"), "");
    EXPECT_EQ(sr.read("setup/installed.pkg"), registry);
    // One index-list refresh per component step.
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs() + sr.expected_index_runs());
}

} // namespace
} // namespace ost_test
