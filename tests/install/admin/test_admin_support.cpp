// The administration support writers and their text helpers.
#include "install/admin/admin_support.h"
#include "server_root.h"
#include "file_faults.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ost_test::read_file;
using ost_test::write_file;

// The writers work below a scratch server root whose path holds a blank
// and shell characters.
class ScratchRoot : public ::testing::Test {
protected:
    // Only the config directory is made beforehand, because the qx-admin.conf writer fails without
    // it. The logs and userdb directories are left out so that the calls under test have to make
    // them.
    void SetUp() override {
        root = fixture.root();
        fixture.mkdir("https-admserv/config");
    }
    // The writers take the server root as a plain char *, while expected paths are built from the
    // string in root. Both come from the same fixture, so they name the same directory.
    char *r() { return fixture.root_c(); }
    ost_test::ServerRoot fixture;
    std::string root;
};

// out is the expected escaped text alone; the prefix already in the buffer is added when the two
// are compared.
struct EscapeCase {
    const char *in, *out;
};

TEST(EscapeLdapUri, EscapesEverythingOutsideTheSafeRanges) {
    const EscapeCase cases[] = {
        {"o=Example Corp, c=US", "o%3DExample%20Corp%2C%20c%3DUS"},
        {"-./0123456789@AZ_az", "-./0123456789@AZ_az"},
        {"a+b#c", "a%2Bb%23c"},
        {"\xe9\x7f", "%E9%7F"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // The buffer starts with text of its own because escape_ldap_uri appends to the string it
        // is given. A version that wrote from the start of the buffer would lose "dc:" and fail
        // every row, the empty one included. Escapes use upper-case hex digits, so the byte 0xe9
        // becomes "%E9".
        char buf[128] = "dc:";
        escape_ldap_uri(buf, c.in);
        EXPECT_EQ(std::string("dc:") + c.out, buf) << c.in;
    }
    escape_ldap_uri(nullptr, "x");  // ignored
}

// len is passed on its own rather than taken from in, which lets the table ask for a negative
// length. Both 0 and -1 must give an empty result.
struct UuCase {
    const char *in;
    int len;
    const char *out;
};

// One byte fills two characters and needs two pads: "a" is 0x61, its top six bits are 24 ('Y'),
// the other two shifted up give 16 ('Q'), hence "YQ==".
TEST(DoUuencode, Base64WithPadding) {
    const UuCase cases[] = {
        {"abc", 3, "YWJj"}, {"a", 1, "YQ=="}, {"ab", 2, "YWI="}, {"", 0, ""},
        {"\x80\xff\xfe", 3, "gP/+"}, {"secret", 6, "c2VjcmV0"}, {"x", -1, ""},
    };
    for (const auto &c : cases) {
        unsigned char out[32];
        // Filling the buffer with 'Z' makes a missing terminator visible. In the rows with length
        // 0 and -1 the text can only compare equal to "" if the call itself stored a zero at
        // out[0].
        memset(out, 'Z', sizeof out);
        int n = do_uuencode((const unsigned char *)c.in, out, c.len);
        // The result counts the characters written without the terminator, so it can be used
        // directly as the text length.
        EXPECT_EQ((int)strlen(c.out), n);
        EXPECT_STREQ(c.out, (const char *)out);
    }
    // The alphabet needs one character for each value of a six-bit group, 64 in all.
    EXPECT_EQ(64u, strlen(installuuset));
}

struct ShexpCase {
    const char *in, *out;
};

// A comma is what brings in the parentheses: "*.x.y" passes through bare, while "," alone gives
// two empty alternatives, "(|)". Blanks are dropped wherever they stand, so " a b " becomes "ab",
// but a tab is kept as part of the name.
TEST(MakeShexp, CommaListsBecomeAlternations) {
    const ShexpCase cases[] = {
        {"a.b.c, d.e.f", "(a.b.c|d.e.f)"}, {"*.x.y", "*.x.y"}, {" a b ", "ab"},
        {"a,\tb", "(a|\tb)"}, {"", ""}, {",", "(|)"},
    };
    for (const auto &c : cases) {
        char *s = make_shexp(c.in);
        ASSERT_NE(nullptr, s);
        EXPECT_STREQ(c.out, s) << c.in;
        // The caller owns the returned pattern and releases it with free. This holds for the empty
        // pattern too, which is an allocated "" and not a null pointer.
        free(s);
    }
    EXPECT_EQ(nullptr, make_shexp(nullptr));
}

struct DbswitchCase {
    const char *url, *base, *binddn, *pw, *expected;
};

// A missing or empty url, or a missing base, selects the null directory and drops the bind lines
// whatever else is given. With a directory in place, an empty binddn drops the password line as
// well, while an empty password drops only its own line. The password is written in Base64, so
// "abc" appears as YWJj.
TEST(CreateDbswitch, EachBranch) {
    const DbswitchCase cases[] = {
        {"", "o=x", "cn=a", "pw", "directory default null:///none\n"},
        {nullptr, "o=x", nullptr, nullptr, "directory default null:///none\n"},
        {"ldap://h:389", nullptr, "cn=a", "pw", "directory default null:///none\n"},
        {"ldap://h:389", "o=Example Corp, c=US", "", "pw",
         "directory default ldap://h:389/o%3DExample%20Corp%2C%20c%3DUS\n"},
        {"ldap://h:389", "o=x", "cn=Directory Manager", "",
         "directory default ldap://h:389/o%3Dx\ndefault:binddn cn=Directory Manager\n"},
        {"ldap://h:389", "o=x", "cn=a", "abc",
         "directory default ldap://h:389/o%3Dx\ndefault:binddn cn=a\ndefault:encoded bindpw YWJj\n"},
        {"ldap://h:389", "o=x", "cn=a", "a",
         "directory default ldap://h:389/o%3Dx\ndefault:binddn cn=a\ndefault:encoded bindpw YQ==\n"},
    };
    for (const auto &c : cases) {
        char *buf = nullptr;
        size_t size = 0;
        // The memory stream lets the exact output be compared without a file. buf and size are
        // only dependable after a flush or close, so fclose has to come before the comparison, and
        // buf must then be freed here.
        FILE *f = open_memstream(&buf, &size);
        ASSERT_NE(nullptr, f);
        CreateDbswitch(const_cast<char *>("/r"), f, const_cast<char *>(c.url), const_cast<char *>(c.base),
                       const_cast<char *>(c.binddn), const_cast<char *>(c.pw));
        fclose(f);
        EXPECT_EQ(c.expected, std::string(buf, size));
        free(buf);
    }
}

TEST_F(ScratchRoot, QxAdminConfGolden) {
    // The null last argument selects the default of 10 backups. The comma list of hosts comes out
    // in the alternation form checked in the make_shexp test.
    ASSERT_EQ(1, CreateAdminQxAdminConfFile(r(), const_cast<char *>("www.example.com"),
                                            const_cast<char *>("8888"), const_cast<char *>("nobody"),
                                            const_cast<char *>("a.b.c, d.e.f"),
                                            const_cast<char *>("127.0.0.1"), nullptr));
    const std::string a = root + "/https-admserv";
    EXPECT_EQ("CorvaneRoot " + root + "\nPort 8888\nUser nobody\nErrorLog " + a +
                  "/logs/errors\nAccessLog " + a + "/logs/access\nPidLog " + a +
                  "/logs/pid\nServerName www.example.com\nBackups 10\nAdminUsers " + a +
                  "/config/admpw\nHosts (a.b.c|d.e.f)\nAddresses 127.0.0.1\n",
              read_file(a + "/config/qx-admin.conf"));
    // The second call writes over the file of the first. An empty host list and a null address
    // list must both leave their lines out, and "3" takes the place of the default backup count.
    ASSERT_EQ(1, CreateAdminQxAdminConfFile(r(), const_cast<char *>("h"), const_cast<char *>("1"),
                                            const_cast<char *>("u"), const_cast<char *>(""), nullptr,
                                            const_cast<char *>("3")));
    std::string text = read_file(a + "/config/qx-admin.conf");
    // Searching for Backups together with the start of the next line also shows that nothing was
    // put between the two.
    EXPECT_NE(std::string::npos, text.find("\nBackups 3\nAdminUsers "));
    EXPECT_EQ(std::string::npos, text.find("Hosts"));
    EXPECT_EQ(std::string::npos, text.find("Addresses"));
}

// The file already has content, so the test can tell a writer that keeps the old file until the
// new one is complete from one that truncates it first.
TEST_F(ScratchRoot, QxAdminConfReportsAFullDisk) {
    write_file(root + "/https-admserv/config/qx-admin.conf", "previous\n");
    {
        // The inner block ends the life of the faults object before the file is read back below.
        ost_test::FileFaults faults;
        faults.full_disk_for("qx-admin.conf");
        EXPECT_EQ(0, CreateAdminQxAdminConfFile(r(), const_cast<char *>("h"), const_cast<char *>("1"),
                                                const_cast<char *>("u"), nullptr, nullptr, nullptr));
    }
    EXPECT_EQ("previous\n", read_file(root + "/https-admserv/config/qx-admin.conf"));
}

TEST_F(ScratchRoot, QxAdminConfWithoutConfigDirectoryFails) {
    // Taking away the whole https-admserv directory leaves the writer no place for its file. It
    // has to report 0 rather than create the missing directories.
    fixture.remove("https-admserv");
    EXPECT_EQ(0, CreateAdminQxAdminConfFile(r(), const_cast<char *>("h"), const_cast<char *>("1"),
                                            const_cast<char *>("u"), nullptr, nullptr, nullptr));
}

// Each call looks for the complete product line and appends it only when it isn't there, so two
// calls in a row leave a single line.
TEST_F(ScratchRoot, ServersListKeepsOneProductLine) {
    const std::string lst = root + "/https-admserv/config/servers.lst";
    ASSERT_EQ(1, CreateAdminServersLstFile(r()));
    ASSERT_EQ(1, CreateAdminServersLstFile(r()));
    EXPECT_EQ("https:Vostrana Ostravelle Server\n", read_file(lst));
    // Another product's line stays; a line lacking its line end does not
    // count, and the product line appended after it is a line of its own.
    write_file(lst, "other:Thing\nhttps:Vostrana Ostravelle Server");
    ASSERT_EQ(1, CreateAdminServersLstFile(r()));
    EXPECT_EQ("other:Thing\nhttps:Vostrana Ostravelle Server\nhttps:Vostrana Ostravelle Server\n", read_file(lst));
    // The last line has no line end, so the first call must add one before its own line, or the
    // two would run together as "other:Thinghttps:...". The second call then finds a complete
    // product line and adds nothing.
    write_file(lst, "other:Thing");
    ASSERT_EQ(1, CreateAdminServersLstFile(r()));
    ASSERT_EQ(1, CreateAdminServersLstFile(r()));
    EXPECT_EQ("other:Thing\nhttps:Vostrana Ostravelle Server\n", read_file(lst));
}

TEST_F(ScratchRoot, LogsDirectoryAndItsFailure) {
    ASSERT_EQ(1, CreateAdminLogsDirectory(r()));
    struct stat st;
    ASSERT_EQ(0, stat((root + "/https-admserv/logs").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A plain file used as the server root makes every directory below it impossible to create,
    // even for the superuser, whom directory permissions would not stop.
    write_file(root + "/blocker", "x");
    std::string blocked = root + "/blocker";
    // The capture has to start before the call that prints. GetCapturedStderr both returns the
    // text and ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, CreateAdminLogsDirectory(&blocked[0]));
    EXPECT_EQ("ERROR: httpconf_mkdir failed [" + blocked + "/https-admserv/logs]\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(ScratchRoot, CopiesFirstLineOfPasswordFile) {
    std::string src = root + "/src";
    mkdir(src.c_str(), 0755);
    // The second line must not reach the copy, while the line end of the first one must.
    write_file(src + "/admpw", "admin:{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\nsecond:line\n");
    ASSERT_EQ(1, CopyAdminAdmpwFile(r(), &src[0]));
    EXPECT_EQ("admin:{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n", read_file(root + "/https-admserv/config/admpw"));
    // An empty source is a success and not an error. The copy from the previous call has to be
    // emptied, so its old line can't linger.
    write_file(src + "/admpw", "");
    ASSERT_EQ(1, CopyAdminAdmpwFile(r(), &src[0]));
    EXPECT_EQ("", read_file(root + "/https-admserv/config/admpw"));
    std::string missing = root + "/nowhere";
    EXPECT_EQ(0, CopyAdminAdmpwFile(r(), &missing[0]));
    // This call takes no server root and is expected only to report success.
    EXPECT_EQ(1, CreateAdminAdmpwFile());
}

TEST_F(ScratchRoot, CopiedPasswordFileIsTheOwnersOnly) {
    // The copy holds the administrator's password hash: readable by its
    // owner only, even over a copy that everybody could read, and as root
    // it belongs to whoever owned the source (the server user).
    std::string src = root + "/src";
    mkdir(src.c_str(), 0755);
    // The source has no line end this time, and the copy must not gain one.
    write_file(src + "/admpw", "admin:{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", 0644);
    const std::string dst = root + "/https-admserv/config/admpw";
    // A copy that is already there with mode 0644 catches a writer that gives the mode only when
    // it creates the file, since the mode argument of open has no effect on an existing file.
    write_file(dst, "old", 0644);
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nullptr, nobody);
    // Only the superuser may give a file away, so the ownership checks run for root alone. For
    // other users the test still checks content and mode.
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown((src + "/admpw").c_str(), nobody->pw_uid, nobody->pw_gid));
    }
    ASSERT_EQ(1, CopyAdminAdmpwFile(r(), &src[0]));
    EXPECT_EQ("admin:{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", read_file(dst));
    struct stat st;
    ASSERT_EQ(0, stat(dst.c_str(), &st));
    // The mask keeps the set-user-ID, set-group-ID and sticky bits in the comparison, so none of
    // them may be set either.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    if (geteuid() == 0) {
        EXPECT_EQ(nobody->pw_uid, st.st_uid);
        EXPECT_EQ(nobody->pw_gid, st.st_gid);
    }
}

// A null root or source must come back as the ordinary failure result 0, not as a crash. The
// optional arguments are null here too, but the earlier tests show that these alone do not cause a
// failure.
TEST(SupportWriters, MissingRootOrSourceIsAFailure) {
    char *none = nullptr;
    char text[] = "x";
    EXPECT_EQ(0, CreateAdminQxAdminConfFile(none, text, text, text, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, CreateAdminServersLstFile(none));
    EXPECT_EQ(0, CreateAdminLogsDirectory(none));
    EXPECT_EQ(0, CopyAdminAdmpwFile(none, text));
    EXPECT_EQ(0, CopyAdminAdmpwFile(text, none));
    EXPECT_EQ(0, CreateLdapDefaultSwitch(none));
}

TEST_F(ScratchRoot, LdapDefaultSwitchGolden) {
    // The fixture makes nothing below userdb, so one call has to create the config and db
    // directories as well as the file.
    ASSERT_EQ(1, CreateLdapDefaultSwitch(r()));
    EXPECT_EQ("#############################\n"
              "# local database definition #\n"
              "#############################\n"
              "suffix\t\t\"\"\n"
              "\n"
              "index\t\tentrydn\t\teq\n"
              "index\t\tcn,sn\t\teq,sub,approx\n"
              "index\t\tmail\t\teq,sub\n"
              "index\t\tuid\t\teq\n"
              "index\t\tdefault\t\tnone\n"
              "\n"
              "directory\t" + root + "/userdb/ldap/db\n"
              "lockfile\t" + root + "/userdb/ldap/db/lock\n"
              "dbcachesize\t100000\n"
              "lookthrough\t10\n",
              read_file(root + "/userdb/ldap/config/lcache.conf"));
    struct stat st;
    // The configuration names userdb/ldap/db as its directory, so that directory must exist even
    // though nothing is written into it here.
    EXPECT_EQ(0, stat((root + "/userdb/ldap/db").c_str(), &st));
}

TEST_F(ScratchRoot, LdapDefaultSwitchReportsTheFirstDirectoryItCannotMake) {
    // httpconf_mkdir only sets the mode of a path that exists, so a plain
    // file named userdb passes and the directory below it is what fails.
    write_file(root + "/userdb", "not a directory");
    testing::internal::CaptureStderr();
    // The message names userdb/ldap, not the config directory below it, so the directories are
    // made from the top down and the call stops at the first one that fails.
    EXPECT_EQ(0, CreateLdapDefaultSwitch(r()));
    EXPECT_EQ("ERROR: httpconf_mkdir failed [" + root + "/userdb/ldap]\n", testing::internal::GetCapturedStderr());
}

TEST(ConvertNtSlashesToUnix, CopiesWithoutTerminator) {
    char buf[32];
    memset(buf, 0, sizeof buf);
    ConvertNtSlashesToUnix("C:\\Program Files\\x", buf);
    EXPECT_STREQ("C:/Program Files/x", buf);
    // The buffer is filled with 'Q' so that a byte past the copied text shows whether it was
    // touched. The zeroed buffer above hides this, because its own zeros end the string.
    memset(buf, 'Q', sizeof buf);
    ConvertNtSlashesToUnix("a\\b", buf);
    EXPECT_EQ(std::string("a/bQ"), std::string(buf, 4));  // no terminator written
    // Neither an empty nor a null source may write anything, so buf still starts with the 'a' of
    // the previous copy.
    ConvertNtSlashesToUnix("", buf);
    ConvertNtSlashesToUnix(nullptr, buf);
    EXPECT_EQ('a', buf[0]);
}

}  // namespace
