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
    void give_to_nobody(const std::string &rel) const
    {
        ASSERT_EQ(chown(sr.path(rel).c_str(), unprivileged_uid(), unprivileged_gid()), 0) << rel;
    }
    std::string victims;
};

// Finding: installWAI chmod/chown by path.
TEST_F(PlantedLinkTest, NameServiceEntryPlantedAsALinkToARootFile)
{
    cf.selected[COMPONENT_WAI] = 1;
    cf.orb_dir = sr.keep("/opt/orb");
    sr.mkdir("wai/NameService");
    ASSERT_EQ(message(installWAI(&cf)), "(null)");
    const Victim before = look_at(victims + "/secret");
    // nobody owns NameService/www after the first run: it replaces it.
    const std::string mine = sr.path("wai/NameService/www");
    EXPECT_EQ(as_nobody([&] { return rmdir(mine.c_str()) == 0 && symlink((victims + "/secret").c_str(), mine.c_str()) == 0; }), "");
    EXPECT_EQ(message(installWAI(&cf)), "(null)");
    EXPECT_EQ(look_at(victims + "/secret"), before);
}

TEST_F(PlantedLinkTest, NameServiceSwappedForALinkToARootDirectory)
{
    cf.selected[COMPONENT_WAI] = 1;
    cf.orb_dir = sr.keep("/opt/orb");
    // What a first run of an earlier version left: both open to everyone.
    sr.mkdir("wai/NameService", 0777);
    ASSERT_EQ(chmod(sr.path("wai").c_str(), 0777), 0);
    const Victim before = look_at(victims + "/dir");
    const std::string names = sr.path("wai/NameService");
    EXPECT_EQ(as_nobody([&] {
                  return rename(names.c_str(), sr.path("wai/moved").c_str()) == 0 &&
                         symlink((victims + "/dir").c_str(), names.c_str()) == 0;
              }),
              "");
    EXPECT_EQ(message(installWAI(&cf)), "(null)");
    EXPECT_EQ(look_at(victims + "/dir"), before);
    EXPECT_FALSE(sr.exists(victims + "/dir/www"));
    // The name service directory itself is made sticky: nobody can no
    // longer move root's entries out of it.
    EXPECT_EQ(sr.mode("wai"), 01777u);
}

// Finding: sample pages copied with O_CREAT|O_TRUNC through links.
TEST_F(PlantedLinkTest, SamplePagesPlantedAsLinks)
{
    sr.mkdir("docs");
    give_to_nobody("docs");
    const std::string docs = sr.path("docs");
    const std::string created = victims + "/dir/created-by-root";
    EXPECT_EQ(as_nobody([&] {
                  return symlink(created.c_str(), (docs + "/index.html").c_str()) == 0 &&
                         symlink((victims + "/secret").c_str(), (docs + "/guide.html").c_str()) == 0;
              }),
              "");
    const Victim before = look_at(victims + "/secret");
    EXPECT_EQ(message(make_homepage(cf.server_root, &cf)), "(null)");
    EXPECT_EQ(look_at(victims + "/secret"), before);
    EXPECT_EQ(look_at(created).content, "(missing)");
    // The page that nobody left alone is copied all the same.
    EXPECT_EQ(sr.read("docs/logo.gif"), sr.read("bin/https/install/misc/logo.gif"));
    // Each refusal carries the open-failure message with ELOOP's text.
    const std::string src = sr.path("bin/https/install/misc/guide.html");
    EXPECT_EQ(message(httpconf_copy(src.c_str(), (docs + "/guide.html").c_str(), 0644)),
              "Cannot open file " + docs + "/guide.html for writing (" + std::strerror(ELOOP) + ")");
    EXPECT_EQ(copy_file(src.c_str(), (docs + "/guide.html").c_str(), 0644), -1);
}

// Finding: single-directory ownership rows follow a final link.
TEST_F(PlantedLinkTest, ContentStoreDirectorySwappedForALink)
{
    sr.mkdir("plugins/content_mgr/tmp");
    give_to_nobody("plugins/content_mgr");
    const std::string tmp = sr.path("plugins/content_mgr/tmp");
    EXPECT_EQ(as_nobody([&] { return rmdir(tmp.c_str()) == 0 && symlink((victims + "/dir").c_str(), tmp.c_str()) == 0; }), "");
    const Victim before = look_at(victims + "/dir");
    chownwebpub(cf.server_root, "nobody", "www");
    EXPECT_EQ(look_at(victims + "/dir"), before);
}

TEST_F(PlantedLinkTest, LogsDirectorySwappedForALinkIsReported)
{
    sr.mkdir("https-www");
    give_to_nobody("https-www");
    const std::string logs = sr.path("https-www/logs");
    EXPECT_EQ(as_nobody([&] { return symlink((victims + "/dir").c_str(), logs.c_str()) == 0; }), "");
    const Victim before = look_at(victims + "/dir");
    EXPECT_EQ(message(chownlogs(sr.path("https-www").c_str(), "nobody")),
              "Could not change ownership of " + logs + " (" + std::strerror(ELOOP) + ")...");
    EXPECT_EQ(look_at(victims + "/dir"), before);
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
