// addConfig's walk over the instances of a server root, and installDummy.
#include "instance_fixture.h"

#include "install/server/internal/instance_walk.h"
#include "install/server/server_install.h"

#include <algorithm>
#include <utility>

namespace ost_test {
namespace {

using Visit = std::pair<std::string, std::string>; // server_id, doc_root

// A walk lends the same record to each instance in turn, so most checks here come in pairs: what
// the record said during the visit, and whether it held its own values again afterwards.
class AddConfigTest : public InstanceTest {
protected:
    void SetUp() override
    {
        // The pointers themselves are kept, not copies of the text. EXPECT_EQ on two char pointers
        // compares addresses, so a walk that left an equal string at another address would not
        // count as having restored the record.
        saved_id = cf.server_id;
        saved_doc_root = cf.doc_root;
    }

    void instance(const std::string &id, const std::string &obj_conf)
    {
        sr.write("https-" + id + "/config/obj.conf", obj_conf);
    }

    // Walks the instances, noting what the record said at each; stops with
    // stop_message at the instance named stop_at.
    std::vector<Visit> walk(const char **result, const std::string &stop_at = "",
                            const char *stop_message = nullptr)
    {
        // Each pair copies both strings, because the record's pointers no longer show this
        // instance once the walk is over.
        std::vector<Visit> seen;
        *result = ost_server::for_each_instance(&cf, [&](server_config_s *c) -> const char * {
            seen.emplace_back(c->server_id, c->doc_root);
            // The visit is noted before this test, so the instance that stops the walk is still in
            // the list. With the default arguments a null is returned in either case and the walk
            // goes on.
            return c->server_id == stop_at ? stop_message : nullptr;
        });
        // Directory order is not fixed, so the visits are sorted before they are compared with a
        // literal list.
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    void expect_record_restored()
    {
        EXPECT_EQ(cf.server_id, saved_id);
        EXPECT_EQ(cf.doc_root, saved_doc_root);
    }

    char *saved_id = nullptr;
    char *saved_doc_root = nullptr;
};

TEST_F(AddConfigTest, WalksEveryInstanceButTheAdministrationServer)
{
    // The first line carries an address and so does not count; the root has to come from the
    // second.
    instance("www", "NameTrans fn=document-root address=10.0.0.1 root=\"/srv/ten\"\n"
                    "NameTrans fn=document-root root=\"/srv/www\"\n");
    instance("two", "Init fn=load-types mime-types=mime.types\nNameTrans fn=document-root root=\"/srv/two\"\n");
    // This one has a readable obj.conf, so only its name can keep it out of the result. The next
    // three fail to start with "https-"; the last two have no obj.conf at all and would end the
    // walk with an error if they were visited.
    sr.write("https-admserv/config/obj.conf", "NameTrans fn=document-root root=\"/srv/admin\"\n");
    sr.write("other/config/obj.conf", "NameTrans fn=document-root root=\"/srv/other\"\n");
    sr.mkdir("xhttps-www");
    sr.mkdir(".https-hidden");

    // Starting from a non-null value proves that the walk itself stored the null.
    const char *result = "unset";
    EXPECT_EQ(walk(&result), (std::vector<Visit>{{"two", "/srv/two"}, {"www", "/srv/www"}}));
    EXPECT_EQ(result, nullptr);
    expect_record_restored();
}

TEST_F(AddConfigTest, DocumentRootReadBack)
{
    const std::string unchanged = cf.doc_root;
    // Between them the rows fix where a root ends: at the closing quote, so that extra=1 is left
    // out, or at the end of the line when the quote is never closed. The second row also has no
    // line end and quotes the function name.
    const struct {
        const char *obj_conf;
        std::string root;
    } cases[] = {
        {"NameTrans fn=document-root root=\"/srv/a\" extra=1\n", "/srv/a"},
        {"NameTrans fn=\"document-root\" root=\"/srv/b\"", "/srv/b"},
        {"NameTrans fn=document-root root=\"/srv/open\n", "/srv/open"},
        // A root written without quotes keeps its first character.
        {"NameTrans fn=document-root root=/srv/bare\n", "/srv/bare"},
        {"PathCheck fn=find-index\n", unchanged},
        {"NameTrans fn=document-root address=10.0.0.1 root=\"/srv/ten\"\n", unchanged},
        // The first qualifying line decides, even without a root in it.
        {"NameTrans fn=document-root\nNameTrans fn=document-root root=\"/srv/late\"\n", unchanged},
        {"", unchanged},
    };
    for (const auto &c : cases) {
        sr.remove("https-www");
        instance("www", c.obj_conf);
        const char *result = "unset";
        EXPECT_EQ(walk(&result), (std::vector<Visit>{{"www", c.root}})) << c.obj_conf;
        EXPECT_EQ(result, nullptr);
    }
    // A line longer than any line buffer still yields its whole root.
    const std::string deep = "/srv/" + std::string(1500, 'd');
    // The root is 5 + 1500 = 1505 characters long, so a cut at any smaller buffer size shows up as
    // a shorter string.
    sr.remove("https-www");
    instance("www", "NameTrans fn=document-root root=\"" + deep + "\"\n");
    const char *result = "unset";
    EXPECT_EQ(walk(&result), (std::vector<Visit>{{"www", deep}}));
}

TEST_F(AddConfigTest, AnInstanceWithoutARootGetsTheRecordsOwnNotAnotherInstances)
{
    // The directory order decides which instance comes first; whatever it
    // is, an instance whose obj.conf names no root must not inherit the
    // root of the instance configured before it.
    const std::string own = cf.doc_root;
    instance("rooted", "NameTrans fn=document-root root=\"/srv/rooted\"\n");
    std::vector<Visit> expected = {{"rooted", "/srv/rooted"}};
    // An inherited root shows only when a rootless instance is visited after the rooted one. With
    // five of them the test could miss it only if "rooted" happened to come last of the six.
    for (const char *id : {"b1", "b2", "b3", "b4", "b5"}) {
        instance(id, "PathCheck fn=find-index\n");
        expected.emplace_back(id, own);
    }
    std::sort(expected.begin(), expected.end());
    const char *result = "unset";
    EXPECT_EQ(walk(&result), expected);
    EXPECT_EQ(result, nullptr);
    expect_record_restored();
}

TEST_F(AddConfigTest, FailuresRestoreTheRecord)
{
    const char *result = nullptr;
    cf.server_root = sr.keep(sr.path("missing"));
    walk(&result);
    EXPECT_EQ(message(result), "Cannot open server root!");
    expect_record_restored();

    cf.server_root = sr.root_c();
    // An instance directory without an obj.conf is an error that ends the walk; it is not passed
    // over.
    sr.mkdir("https-empty");
    walk(&result);
    EXPECT_EQ(message(result), fill("Couldn't read @R@/https-empty/config/obj.conf."));
    expect_record_restored();
    // If it stayed, the next walk could reach it before "www" and report the wrong failure.
    sr.remove("https-empty");

    instance("www", "NameTrans fn=document-root root=\"/srv/www\"\n");
    // The text returned by the callback has to come back unchanged as the result of the walk.
    walk(&result, "www", "step failed");
    EXPECT_EQ(message(result), "step failed");
    expect_record_restored();
}

TEST_F(AddConfigTest, ComponentsWithoutConfiguration)
{
    EXPECT_EQ(message(addConfig(&cf, COMPONENT_SNMP)), "(null)"); // no instance yet
    instance("www", "NameTrans fn=document-root root=\"/srv/www\"\n");
    // The same call succeeded above with no instance to visit, so this refusal is raised for an
    // instance during the walk, not before it.
    EXPECT_EQ(message(addConfig(&cf, COMPONENT_SNMP)), "Package does not have anything that needs to be added.");
    expect_record_restored();
}

using InstallDummyTest = InstanceTest;

TEST_F(InstallDummyTest, RegistersOnlyWhatIsChosen)
{
    // An installed component ends the call before the index list is run, even if it is also
    // selected. One that is neither installed nor selected leaves the registry alone but still
    // refreshes the list.
    const struct {
        const char *what;
        int installed, selected;
        const char *server_id;
        const char *result;
        const char *registry; // null: no setup/installed.pkg afterwards
        bool index_list;
    } cases[] = {
        {"installed already", 1, 1, "www", "(null)", nullptr, false},
        {"chosen now", 0, 1, "www", "(null)", "0:0:0:0:0:0:1:0:", true},
        {"neither", 0, 0, "www", "(null)", nullptr, true},
        {"bad identifier", 0, 1, "w;w", "You used a shell-specific character in your server id (the character was ;).",
         nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The registry written by "chosen now" would otherwise still be there when "neither"
        // expects none.
        sr.remove("setup/installed.pkg");
        sr.clear_runs();
        cf.installed[COMPONENT_SNMP] = c.installed;
        cf.selected[COMPONENT_SNMP] = c.selected;
        cf.server_id = sr.keep(c.server_id);
        EXPECT_EQ(message(installDummy(&cf, COMPONENT_SNMP)), c.result);
        if (c.registry) {
            EXPECT_EQ(sr.read("setup/installed.pkg"), c.registry);
        } else {
            EXPECT_FALSE(sr.exists("setup/installed.pkg"));
        }
        EXPECT_EQ(sr.index_runs_text(), c.index_list ? sr.expected_index_runs() : "");
    }
}

TEST_F(InstallDummyTest, UnknownComponentIsRefused)
{
    // These are the values just below and just above the valid component indexes.
    for (int component : {-1, static_cast<int>(COMPONENT_COUNT)})
        EXPECT_EQ(message(installDummy(&cf, component)), "Cannot register package") << component;
    EXPECT_EQ(sr.index_runs_text(), "");
}

TEST_F(InstallDummyTest, RegistryThatCannotBeWritten)
{
    // With no setup directory there is nowhere to create installed.pkg, and the failure must come
    // before the index list is run.
    sr.remove("setup");
    cf.selected[COMPONENT_SNMP] = 1;
    EXPECT_EQ(message(installDummy(&cf, COMPONENT_SNMP)), "Cannot register package");
    EXPECT_EQ(sr.index_runs_text(), "");
}

} // namespace
} // namespace ost_test
