// Links an unprivileged user plants between two root runs. After the first
// instance several directories below the server root belong to the server
// user (nobody); whatever that user puts there, a root run must never
// write, chmod or chown a file outside the server root through it. Each
// row sets up what a first run leaves, lets nobody plant its links (in a
// child process running as nobody), runs the step as root and checks the
// root-owned victim. Needs the superuser; skipped otherwise.
#include "instance_fixture.h"

#include "file_faults.h"
#include "process.h"

#include "install/server/components.h"
#include "install/server/homepage.h"
#include "install/util/install_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace ost_test {
namespace {

// Runs act as nobody; the text of what failed, or "".
std::string as_nobody(const std::function<bool()> &act)
{
    ChildResult r = as_ordinary_user([&]() -> std::string { return act() ? "" : std::strerror(errno); });
    return r.status == 0 ? r.value : "child status " + std::to_string(r.status);
}

struct Victim {
    mode_t mode;
    long uid;
    std::string content;
    bool operator==(const Victim &o) const { return mode == o.mode && uid == o.uid && content == o.content; }
};

Victim look_at(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return {0, -1, "(missing)"};
    return {st.st_mode & 07777, static_cast<long>(st.st_uid), S_ISREG(st.st_mode) ? read_file(path) : ""};
}

void PrintTo(const Victim &v, std::ostream *os) { *os << std::oct << v.mode << std::dec << " uid " << v.uid << " \"" << v.content << "\""; }

class PlantedLinkTest : public InstanceTest {
public:
    using InstanceTest::cf;
    using InstanceTest::sr;

protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "planting links as another user and running the install as root need the superuser";
        // Root's own files outside the server root.
        victims = sr.base() + "/outside";
        ASSERT_EQ(mkdir(victims.c_str(), 0700), 0);
        ASSERT_TRUE(write_file(victims + "/secret", "root only\n", 0600));
        ASSERT_EQ(mkdir((victims + "/dir").c_str(), 0700), 0);
        // Reachable for nobody only to name them in a link.
        ASSERT_EQ(chmod(victims.c_str(), 0711), 0);
    }
public:
    void give_to_nobody(const std::string &rel) const
    {
        ASSERT_EQ(chown(sr.path(rel).c_str(), unprivileged_uid(), unprivileged_gid()), 0) << rel;
    }
    std::string victims;
};

// One row of the link table: what a first run leaves (as root), the links
// nobody plants (in a child running as nobody; false with errno when it
// could not), the root step that meets them and its message ("@R@" the
// server root, "@V@" the victims' directory, "@L@" ELOOP's text), and the
// root-owned files outside the server root that must come out unchanged.
struct LinkRow {
    const char *name;
    std::function<void(PlantedLinkTest &)> first_run;
    std::function<bool(PlantedLinkTest &)> plant;
    std::function<const char *(PlantedLinkTest &)> step;
    const char *message;
    std::vector<std::string> victims;
};

void PrintTo(const LinkRow &row, std::ostream *os) { *os << row.name; }

class LinkTable : public PlantedLinkTest, public ::testing::WithParamInterface<LinkRow> {};

TEST_P(LinkTable, RootNeverActsThroughThePlantedLink)
{
    const LinkRow &row = GetParam();
    row.first_run(*this);
    std::vector<Victim> before;
    for (const std::string &v : row.victims)
        before.push_back(look_at(victims + v));
    EXPECT_EQ(as_nobody([&] { return row.plant(*this); }), "");
    std::string expected = row.message;
    for (const auto &key : {std::make_pair(std::string("@R@"), sr.root()), std::make_pair(std::string("@V@"), victims),
                            std::make_pair(std::string("@L@"), std::string(std::strerror(ELOOP)))})
        for (size_t at; (at = expected.find(key.first)) != std::string::npos;)
            expected.replace(at, key.first.size(), key.second);
    EXPECT_EQ(message(row.step(*this)), expected);
    for (size_t i = 0; i < row.victims.size(); ++i)
        EXPECT_EQ(look_at(victims + row.victims[i]), before[i]) << row.victims[i];
}

void select_wai(PlantedLinkTest &t)
{
    t.cf.selected[COMPONENT_WAI] = 1;
    t.cf.orb_dir = t.sr.keep("/opt/orb");
}

bool plant(const std::string &target, const std::string &link) { return symlink(target.c_str(), link.c_str()) == 0; }

const char *copy_guide(PlantedLinkTest &t)
{
    const std::string src = t.sr.path("bin/https/install/misc/guide.html");
    return httpconf_copy(src.c_str(), t.sr.path("docs/guide.html").c_str(), 0644);
}

const LinkRow kLinkRows[] = {
    // installWAI changed the name service's modes and owner by path.
    {"NameServiceEntryLinkedToARootFile",
     [](PlantedLinkTest &t) {
         select_wai(t);
         t.sr.mkdir("wai/NameService");
         ASSERT_EQ(message(installWAI(&t.cf)), "(null)");
     },
     // nobody owns NameService/www after the first run: it replaces it.
     [](PlantedLinkTest &t) {
         const std::string mine = t.sr.path("wai/NameService/www");
         return rmdir(mine.c_str()) == 0 && plant(t.victims + "/secret", mine);
     },
     [](PlantedLinkTest &t) { return installWAI(&t.cf); }, "(null)", {"/secret"}},
    {"NameServiceSwappedForALinkToARootDirectory",
     [](PlantedLinkTest &t) {
         select_wai(t);
         // What a first run of an earlier version left: both open to all.
         t.sr.mkdir("wai/NameService", 0777);
         ASSERT_EQ(chmod(t.sr.path("wai").c_str(), 0777), 0);
     },
     [](PlantedLinkTest &t) {
         const std::string names = t.sr.path("wai/NameService");
         return rename(names.c_str(), t.sr.path("wai/moved").c_str()) == 0 && plant(t.victims + "/dir", names);
     },
     [](PlantedLinkTest &t) { return installWAI(&t.cf); }, "(null)", {"/dir", "/dir/www"}},
    // Sample pages were copied with O_CREAT|O_TRUNC through links: docs/
    // belongs to the server user once the first instance is made.
    {"SamplePagesLinkedToARootFileAndANewPath",
     [](PlantedLinkTest &t) {
         t.sr.mkdir("docs");
         t.give_to_nobody("docs");
     },
     [](PlantedLinkTest &t) {
         return plant(t.victims + "/dir/created-by-root", t.sr.path("docs/index.html")) &&
                plant(t.victims + "/secret", t.sr.path("docs/guide.html"));
     },
     [](PlantedLinkTest &t) { return make_homepage(t.cf.server_root, &t.cf); }, "(null)",
     {"/secret", "/dir/created-by-root"}},
    {"CopiedFileLinkedToARootFile",
     [](PlantedLinkTest &t) {
         t.sr.mkdir("docs");
         t.give_to_nobody("docs");
     },
     [](PlantedLinkTest &t) { return plant(t.victims + "/secret", t.sr.path("docs/guide.html")); }, copy_guide,
     "Cannot open file @R@/docs/guide.html for writing (@L@)", {"/secret"}},
    // Ownership rows of one directory called chown(), which follows a link.
    {"ContentStoreDirectorySwappedForALink",
     [](PlantedLinkTest &t) {
         t.sr.mkdir("plugins/content_mgr/tmp");
         t.give_to_nobody("plugins/content_mgr");
     },
     [](PlantedLinkTest &t) {
         const std::string tmp = t.sr.path("plugins/content_mgr/tmp");
         return rmdir(tmp.c_str()) == 0 && plant(t.victims + "/dir", tmp);
     },
     [](PlantedLinkTest &t) -> const char * {
         chownwebpub(t.cf.server_root, "nobody", "www");
         return nullptr;
     },
     "(null)", {"/dir"}},
    {"LogsDirectoryLinkedToARootDirectory",
     [](PlantedLinkTest &t) {
         t.sr.mkdir("https-www");
         t.give_to_nobody("https-www");
     },
     [](PlantedLinkTest &t) { return plant(t.victims + "/dir", t.sr.path("https-www/logs")); },
     [](PlantedLinkTest &t) { return chownlogs(t.sr.path("https-www").c_str(), "nobody"); },
     "Could not change ownership of @R@/https-www/logs (@L@)...", {"/dir"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, LinkTable, ::testing::ValuesIn(kLinkRows),
                         [](const ::testing::TestParamInfo<LinkRow> &row) { return std::string(row.param.name); });

// What else the rows leave: the page nobody left alone is still copied,
// and the name service directories become sticky.
TEST_F(PlantedLinkTest, StepsGoOnPastARefusedLink)
{
    sr.mkdir("docs");
    give_to_nobody("docs");
    EXPECT_EQ(as_nobody([&] { return plant(victims + "/secret", sr.path("docs/guide.html")); }), "");
    EXPECT_EQ(message(make_homepage(cf.server_root, &cf)), "(null)");
    EXPECT_EQ(sr.read("docs/logo.gif"), sr.read("bin/https/install/misc/logo.gif"));
    EXPECT_EQ(sr.read("docs/index.html"), sr.read("bin/https/install/misc/index.html"));

    select_wai(*this);
    sr.mkdir("wai/NameService");
    EXPECT_EQ(message(installWAI(&cf)), "(null)");
    EXPECT_EQ(sr.mode("wai"), 01777u);
    EXPECT_EQ(sr.mode("wai/NameService"), 01777u);
}

// Finding: chown_tree re-resolved path strings, so a subdirectory swapped
// for a link while the walk ran gave a file outside the tree away. The
// swap is made just before each file-system call of the walk in turn.
TEST_F(PlantedLinkTest, DirectorySwappedForALinkAtAnyStepOfTheWalk)
{
    const std::string tree = sr.path("docs");
    auto build = [&] {
        sr.remove("docs");
        sr.mkdir("docs/sub/deeper");
        sr.write("docs/sub/a.html", "a");
        sr.write("docs/sub/deeper/b.html", "b");
        sr.write("docs/c.html", "c");
    };
    auto swap = [&] {
        // As nobody would: the subdirectory moved away, a link in its place.
        if (rename((tree + "/sub").c_str(), (tree + "/sub.moved").c_str()) == 0 &&
            symlink((victims + "/dir").c_str(), (tree + "/sub").c_str()) == 0)
            (void)lchown((tree + "/sub").c_str(), unprivileged_uid(), unprivileged_gid());
    };
    // Root's directory holds the names the walk goes on to, so a path
    // resolved again after the swap would land on them.
    ASSERT_TRUE(write_file(victims + "/dir/a.html", "root's\n", 0600));
    ASSERT_EQ(mkdir((victims + "/dir/deeper").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(victims + "/dir/deeper/b.html", "root's\n", 0600));
    const std::vector<std::string> outside = {"/dir", "/dir/a.html", "/dir/deeper", "/dir/deeper/b.html", "/secret"};
    std::vector<Victim> before;
    for (const std::string &v : outside)
        before.push_back(look_at(victims + v));
    for (FsCall call : {FsCall::stat_at, FsCall::open_at, FsCall::fstat, FsCall::chown_at, FsCall::fchown}) {
        build();
        int steps;
        {
            FileFaults counting;
            EXPECT_EQ(chown_tree(tree.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
            steps = counting.calls(call);
        }
        // The walk makes its calls through the seam, so each step is met.
        ASSERT_GT(steps, 0) << call_name(call);
        for (int n = 1; n <= steps; ++n) {
            SCOPED_TRACE(std::string("swap before ") + call_name(call) + " #" + std::to_string(n));
            build();
            {
                FileFaults faults;
                faults.before(call, n, swap);
                (void)chown_tree(tree.c_str(), unprivileged_uid(), unprivileged_gid());
            }
            for (size_t i = 0; i < outside.size(); ++i)
                EXPECT_EQ(look_at(victims + outside[i]), before[i]) << outside[i];
            // Whatever was in the tree before the swap belongs to nobody.
            EXPECT_EQ(owner_of(tree + "/c.html"), static_cast<long>(unprivileged_uid()));
        }
    }
}

} // namespace
} // namespace ost_test
