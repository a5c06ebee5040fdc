// Handing files to the server user: the superuser path directly, the
// ordinary-user path in a child that runs as nobody.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/util/install_helpers.h"
#include "process.h"
#include "server_root.h"

using ost_test::ServerRoot;

namespace {

std::string str(const char *s) { return s ? s : "<null>"; }

uid_t owner(const std::string &path) {
    struct stat st;
    // lstat reports the owner of a link itself, not of its target. A path that cannot be read
    // gives (uid_t)-1, which matches neither root nor nobody, so a missing file fails the
    // comparison instead of passing.
    return lstat(path.c_str(), &st) == 0 ? st.st_uid : (uid_t)-1;
}

// Only root can give files away, so the tests are skipped for anyone else. What the fixture
// creates starts out owned by root, which is why owner 0 below means untouched.
class Ownership : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        nobody = ost_test::unprivileged_uid();
        nogroup = ost_test::unprivileged_gid();
    }
    ServerRoot sr;
    uid_t nobody = 0;
    gid_t nogroup = 0;
};

}  // namespace

TEST_F(Ownership, TreeChangesEverythingButNeverALinksTarget) {
    sr.mkdir("outside");
    sr.write("outside/secret", "s");
    sr.write("tree/a/b/file", "f");
    sr.mkdir("tree/empty");
    // One character more than the 128 that chown_tree still handles.
    std::string long_name(129, 'n');
    sr.write("tree/" + long_name, "skipped");
    // One link leads to a file and the other to a directory, both outside the tree, so following
    // either would change the owner of something under outside.
    ASSERT_EQ(symlink(sr.path("outside/secret").c_str(), sr.path("tree/a/to-file").c_str()), 0);
    ASSERT_EQ(symlink(sr.path("outside").c_str(), sr.path("tree/to-dir").c_str()), 0);

    // The result is 0 although one entry is passed over for its long name, so success does not
    // mean that every entry was changed.
    EXPECT_EQ(chown_tree(sr.path("tree").c_str(), nobody, nogroup), 0);

    // Both links are in this list: their own owner changes even though their targets keep theirs.
    for (const char *rel : {"tree", "tree/a", "tree/a/b", "tree/a/b/file", "tree/empty", "tree/a/to-file",
                            "tree/to-dir"})
        EXPECT_EQ(owner(sr.path(rel)), nobody) << rel;
    // Link targets and what lies behind a linked directory keep their owner.
    EXPECT_EQ(owner(sr.path("outside")), 0u);
    EXPECT_EQ(owner(sr.path("outside/secret")), 0u);
    // Names longer than 128 characters are passed over.
    EXPECT_EQ(owner(sr.path("tree/" + long_name)), 0u);
}

TEST_F(Ownership, TreeRootThatIsALinkChangesOnlyTheLink) {
    sr.write("target/file", "x");
    ASSERT_EQ(symlink(sr.path("target").c_str(), sr.path("link").c_str()), 0);
    // The starting path gets the same treatment as entries inside a tree: the link is changed and
    // the walk does not enter the directory behind it.
    EXPECT_EQ(chown_tree(sr.path("link").c_str(), nobody, nogroup), 0);
    EXPECT_EQ(owner(sr.path("link")), nobody);
    EXPECT_EQ(owner(sr.path("target")), 0u);
    EXPECT_EQ(owner(sr.path("target/file")), 0u);
}

TEST_F(Ownership, TreeBadPaths) {
    sr.write("f", "x");
    // From inside the root the relative name "f" does lead to an existing file, so the -1 below
    // comes from the path being relative and not from a missing file.
    ASSERT_EQ(chdir(sr.root().c_str()), 0);
    EXPECT_EQ(chown_tree("f", nobody, nogroup), -1);  // relative
    EXPECT_EQ(owner(sr.path("f")), 0u);
    EXPECT_EQ(chown_tree(nullptr, nobody, nogroup), -1);
    EXPECT_EQ(chown_tree(sr.path("missing").c_str(), nobody, nogroup), -1);
    // The working directory is shared by the whole process, so it must leave the scratch root
    // before the fixture deletes it.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(Ownership, TreeToUser) {
    sr.write("t/f", "x");
    // An unknown user leaves the tree as it is. The test ignores any result, so the owner on disk
    // is what tells the two calls apart.
    chown_tree_to_user("no-such-user-ostravelle", sr.path("t").c_str());
    EXPECT_EQ(owner(sr.path("t/f")), 0u);
    chown_tree_to_user("nobody", sr.path("t").c_str());
    EXPECT_EQ(owner(sr.path("t")), nobody);
    EXPECT_EQ(owner(sr.path("t/f")), nobody);
}

TEST_F(Ownership, Logs) {
    const std::string d = sr.path("https-x");
    // https-x does not exist yet, so this message shows that the user is looked up before the path
    // is touched.
    EXPECT_EQ(str(chownlogs(d.c_str(), "no-such-user-ostravelle")),
              "Could not get system info about user no-such-user-ostravelle...");
    EXPECT_EQ(str(chownlogs(d.c_str(), "nobody")),
              "Could not change ownership of " + d + "/logs (No such file or directory)...");
    // Writing the file also creates https-x and logs, which turns the failure just seen into a
    // success.
    sr.write("https-x/logs/errors", "");
    EXPECT_EQ(chownlogs(d.c_str(), "nobody"), nullptr);
    EXPECT_EQ(owner(d + "/logs"), nobody);
    EXPECT_EQ(owner(d + "/logs/errors"), 0u);  // the directory itself only

    // This directory name is too long for a path to be built from it, so the message names the
    // directory alone, without the "/logs" that the earlier failure showed.
    std::string long_dir = "/" + std::string(1030, 'd');
    EXPECT_EQ(str(chownlogs(long_dir.c_str(), "nobody")),
              "Could not change ownership of " + long_dir + " (File name too long)...");
}

TEST_F(Ownership, AclFilesThatExist) {
    const std::string root = sr.root();
    EXPECT_EQ(str(chownacl(root.c_str(), "x", "no-such-user-ostravelle")),
              "Could not get system info about user no-such-user-ostravelle...");
    // Having no ACL files is not an error: the call returns null, just as it does after changing
    // one.
    EXPECT_EQ(chownacl(root.c_str(), "x", "nobody"), nullptr);  // neither exists
    sr.write("httpacl/genwork.https-x.acl", "");
    // This file belongs to another instance and sits in the same directory, so it shows that the
    // names are matched exactly.
    sr.write("httpacl/generated.https-other.acl", "");
    EXPECT_EQ(chownacl(root.c_str(), "x", "nobody"), nullptr);
    EXPECT_EQ(owner(sr.path("httpacl/genwork.https-x.acl")), nobody);
    EXPECT_EQ(owner(sr.path("httpacl/generated.https-other.acl")), 0u);
    // Now both files of instance x exist. The first one already belongs to nobody, and handing it
    // over again does no harm.
    sr.write("httpacl/generated.https-x.acl", "");
    EXPECT_EQ(chownacl(root.c_str(), "x", "nobody"), nullptr);
    EXPECT_EQ(owner(sr.path("httpacl/generated.https-x.acl")), nobody);
}

TEST_F(Ownership, WebPublishingDirectories) {
    // path, whether chownwebpub gives it away.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"https-x/search/collections", true},
        {"https-x/search/collections/inner", false},  // directory itself only
        {"https-x/search/admin", true},
        {"https-x/search/admin/deep/file", true},  // whole tree
        {"plugins/search/common/style", true},
        {"plugins/search/common/style/a.css", true},
        {"plugins/content_mgr/archive", true},
        {"plugins/content_mgr/archive/old", false},
        {"plugins/content_mgr/tmp", true},
        {"plugins/content_mgr/logs", true},
        {"https-y/search/admin", false},  // another instance
    };
    // Every path is first made as a directory, which also creates its parents. The two that should
    // be files are then removed and written again.
    for (const auto &e : expected) sr.mkdir(e.first);
    sr.remove("https-x/search/admin/deep/file");
    sr.write("https-x/search/admin/deep/file", "x");
    sr.remove("plugins/search/common/style/a.css");
    sr.write("plugins/search/common/style/a.css", "x");

    chownwebpub(sr.root().c_str(), "no-such-user-ostravelle", "x");
    // With an unknown user nothing may change. This also proves that all entries start with owner
    // 0, so a later owner of nobody must come from the second call.
    for (const auto &e : expected) EXPECT_EQ(owner(sr.path(e.first)), 0u) << e.first;

    chownwebpub(sr.root().c_str(), "nobody", "x");
    // Entries marked false lie inside a directory that is handed over without its contents, or
    // belong to another instance, and must still be root's.
    for (const auto &e : expected) EXPECT_EQ(owner(sr.path(e.first)), e.second ? nobody : 0u) << e.first;
}

TEST_F(Ownership, OrdinaryUserChangesNothingAndSucceeds) {
    sr.write("https-x/logs/f", "");
    sr.mkdir("plugins/content_mgr/tmp");
    const std::string root = sr.root(), d = sr.path("https-x");
    ost_test::ChildResult c = ost_test::as_ordinary_user([&] {
        chown_tree_to_user("nobody", d.c_str());
        chownwebpub(root.c_str(), "nobody", "x");
        // The same unknown user gives an error message when root asks. Null here shows that both
        // functions return before looking the name up when the caller is not root.
        return str(chownlogs(d.c_str(), "no-such-user-ostravelle")) + " " +
               str(chownacl(root.c_str(), "x", "no-such-user-ostravelle"));
    });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "<null> <null>");
    // The owners are checked back in the root process, where the files made by the fixture must
    // still belong to root.
    EXPECT_EQ(owner(d + "/logs"), 0u);
    EXPECT_EQ(owner(d + "/logs/f"), 0u);
    EXPECT_EQ(owner(sr.path("plugins/content_mgr/tmp")), 0u);
}
