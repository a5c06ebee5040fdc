// make_homepage, copy_homepage_file, create_keys and create_certs.
#include "instance_fixture.h"

#include "install/server/homepage.h"
#include "process.h"

#include <unistd.h>

namespace ost_test {
namespace {

class HomepageTest : public InstanceTest {
protected:
    // Reads the product's own copy of a page, which is what the copy in the document root is
    // compared with.
    std::string page(const std::string &name) const { return sr.read("bin/https/install/misc/" + name); }
};

TEST_F(HomepageTest, NewDocumentRootGetsTheListedPages)
{
    // The fixture's docs.lst has a comment, an empty line and a last line
    // ("logo.gif", binary) without a line end.
    ASSERT_EQ(message(make_homepage(sr.root().c_str(), &cf)), "(null)");
    EXPECT_EQ(sr.list("docs"), (std::vector<std::string>{"guide.html", "index.html", "logo.gif"}));
    for (const char *name : {"index.html", "guide.html", "logo.gif"}) {
        EXPECT_EQ(sr.read(std::string("docs/") + name), page(name)) << name;
        EXPECT_EQ(sr.mode(std::string("docs/") + name), 0644u) << name;
    }
    EXPECT_EQ(sr.mode("docs"), 0755u);
    // Only the superuser can give files to another user, so the owner is checked only in that
    // case.
    if (geteuid() == 0) {
        // Created here, so the whole tree goes to the server user.
        EXPECT_EQ(owner_of(sr.path("docs")), static_cast<long>(unprivileged_uid()));
        EXPECT_EQ(owner_of(sr.path("docs/logo.gif")), static_cast<long>(unprivileged_uid()));
    }
}

TEST_F(HomepageTest, ListEntriesAndMissingPages)
{
    // Nested names need their directory; missing pages are skipped.
    sr.write("bin/https/install/misc/docs.lst", "#\n\nimg/logo.gif\nnone.html\n# guide.html\nindex.html\n");
    // The document root exists here but holds no index.html or home.html, so the list is still
    // worked through.
    sr.mkdir("docs/img");
    ASSERT_EQ(message(make_homepage(sr.root().c_str(), &cf)), "(null)");
    // The directory img stays empty, guide.html is absent because its line starts with "#", and
    // the missing none.html does not keep index.html from being copied.
    EXPECT_EQ(sr.list("docs"), (std::vector<std::string>{"img", "index.html"}));
    // Copying the same missing page directly is an error, so it is make_homepage that passes over
    // it.
    EXPECT_EQ(message(copy_homepage_file(sr.root().c_str(), &cf, "none.html")),
              fill("Cannot open @R@/bin/https/install/misc/none.html for reading (No such file or directory)"));
}

TEST_F(HomepageTest, ExistingDocumentRoots)
{
    // Either index.html or home.html marks the document root as in use, and then nothing is added.
    // An empty directory is filled like a new one.
    const struct {
        const char *existing; // file already in the document root, or null
        std::vector<std::string> after;
    } cases[] = {
        {"index.html", {"index.html"}},
        {"home.html", {"home.html"}},
        {nullptr, {"guide.html", "index.html", "logo.gif"}},
    };
    for (const auto &c : cases) {
        sr.remove("docs");
        sr.mkdir("docs");
        if (c.existing)
            sr.write(std::string("docs/") + c.existing, "the owner's page\n");
        ASSERT_EQ(message(make_homepage(sr.root().c_str(), &cf)), "(null)");
        EXPECT_EQ(sr.list("docs"), c.after);
        if (c.existing) {
            EXPECT_EQ(sr.read(std::string("docs/") + c.existing), "the owner's page\n");
        }
        // A document root that existed keeps its owner.
        EXPECT_EQ(owner_of(sr.path("docs")), static_cast<long>(geteuid()));
    }
}

TEST_F(HomepageTest, Failures)
{
    sr.remove("bin/https/install/misc/docs.lst");
    EXPECT_EQ(message(make_homepage(sr.root().c_str(), &cf)),
              fill("Cannot open @R@/bin/https/install/misc/docs.lst for reading (No such file or directory)"));
    // The document root is made before the list is opened, so it remains after this failure.
    EXPECT_TRUE(sr.exists("docs"));

    sr.write("plain", "a file\n");
    // A path below a regular file cannot be created. The list is still missing at this point, so
    // getting the mkdir message also shows that the directory step comes first.
    cf.doc_root = sr.keep(sr.path("plain/docs"));
    EXPECT_EQ(message(make_homepage(sr.root().c_str(), &cf)), fill("mkdir @R@/plain/docs failed (Not a directory)"));
}

TEST_F(HomepageTest, KeyAndCertificateLists)
{
    const struct {
        const char *(*create)(const char *, server_config_s *);
        const char *dir;
        const char *file;
    } cases[] = {{create_keys, "Keys", "Keys/keys.conf"}, {create_certs, "Certs", "Certs/certs.conf"}};
    for (const auto &c : cases) {
        // Neither function creates its directory; without it the file cannot be opened for
        // writing.
        EXPECT_EQ(message(c.create(sr.root().c_str(), &cf)),
                  fill(std::string("Cannot write to @R@/") + c.file + " (No such file or directory)"));
        sr.mkdir(c.dir);
        // Old content makes the later empty read prove that the file was truncated, not merely
        // left in place.
        sr.write(c.file, "old list\n");
        // The null record shows that the successful path needs nothing from it.
        EXPECT_EQ(message(c.create(sr.root().c_str(), nullptr)), "(null)");
        EXPECT_TRUE(sr.exists(c.file));
        EXPECT_EQ(sr.read(c.file), "");
    }
}

} // namespace
} // namespace ost_test
