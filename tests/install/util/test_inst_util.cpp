// InstUtil: path and text helpers, resolver parsing, user and group
// checks as root and as an ordinary user, recorded values and file tests.
#include "install/util/inst_util.h"
#include "server_root.h"
#include "file_faults.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// A null pointer becomes an empty string, since building a std::string from null is undefined. The
// comparisons below therefore cannot tell a null result from an empty one.
std::string str(const QXString &s) { return (const char *)s ? (const char *)s : ""; }

using ost_test::read_file;
using ost_test::write_file;

// Gives each test its own scratch directory. It lies below the fixture's base, so the ServerRoot
// destructor clears it away along with everything else.
class InstUtilFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = fixture.base() + "/scratch"; fixture.mkdir(dir); }
    ost_test::ServerRoot fixture;
    std::string dir;
};

// Runs body in a child that has dropped to an unprivileged user and
// returns the child's exit status (the body's result).
int asOrdinaryUser(uid_t uid, gid_t gid, const std::function<int()> &body) {
    pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: once setuid has given up root, setgid would be refused.
        // Exit status 99 marks a failed switch, so it cannot pass for a result of the body.
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
        // An exit status keeps eight bits, so negative results arrive as 256 minus their size: -2
        // is seen as 254 and -4 as 252. _exit leaves without running the exit handlers inherited
        // from the test process.
        _exit(body() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status. It yields -1, which no masked body result can
    // equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DirNameCase {
    const char *path, *expected;
};

TEST(InstUtilDirName, Table) {
    // A trailing slash does not count as a level, so "/usr/local/" and "/usr/local" both give
    // "/usr". Names without a slash, the empty string and null all give ".", while "/" is its own
    // parent.
    const DirNameCase cases[] = {
        {"/usr/local/", "/usr"}, {"/usr/local", "/usr"}, {"/usr", "/"}, {"/usr/", "/"},
        {"usr", "."}, {"usr/lib", "usr"}, {"..", "."}, {".", "."}, {"", "."},
        {nullptr, "."}, {"/", "/"}, {"a/b/c", "a/b"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.expected, str(InstUtil::dirName(c.path))) << (c.path ? c.path : "null");
}

struct UuCase {
    const char *in;
    int len;
    const char *out;
};

TEST(InstUtilDoUUEncode, Table) {
    // The expected texts are base64. One, two and three input bytes cover the endings with two,
    // one and no padding signs, and the bytes above 0x7f show that input is taken as unsigned. The
    // pair fb ff splits into the values 62, 63 and 60, which reach both "+" and "/".
    const UuCase cases[] = {
        {"a", 1, "YQ=="}, {"ab", 2, "YWI="}, {"abc", 3, "YWJj"}, {"", 0, ""},
        {"\x80\x81\xff", 3, "gIH/"}, {"\xfb\xff", 2, "+/8="}, {"hello world", 11, "aGVsbG8gd29ybGQ="},
    };
    for (const auto &c : cases) {
        // The longest case has 11 bytes, which become 16 characters and a closing NUL, so 32 bytes
        // are enough. A longer case needs a larger buffer.
        unsigned char out[32];
        int n = InstUtil::doUUEncode((const unsigned char *)c.in, out, c.len);
        // The returned count leaves out the closing NUL, but the NUL must be written, because the
        // next check reads out as a C string.
        EXPECT_EQ((int)strlen(c.out), n);
        EXPECT_STREQ(c.out, (const char *)out);
    }
}

struct ResolvCase {
    const char *text, *expected;
};

TEST_F(InstUtilFiles, GuessDomainReadsTheResolverFile) {
    // The keyword matches in any case while the value keeps its own. The value ends at the next
    // blank or tab, loses a leading dot, and the first usable line wins. A tab directly after the
    // keyword does not make a domain line, so "domain\tby.tab" is passed over in favour of
    // "second.line".
    const ResolvCase cases[] = {
        {"nameserver 1.2.3.4\ndomain example.com\n", "example.com"},
        {"DOMAIN Example.ORG other words\n", "Example.ORG"},
        {"DoMaIn .lead.dot\n", "lead.dot"},
        {"domain\tby.tab\ndomain second.line\n", "second.line"},
        {"search a.b\ndomain first\ndomain second\n", "first"},
        {"domain \t tabbed.word\tcomment\n", "tabbed.word"},
    };
    for (const auto &c : cases) {
        std::string path = dir + "/resolv.conf";
        write_file(path, c.text);
        EXPECT_EQ(c.expected, str(InstUtil::guessDomain(path.c_str()))) << c.text;
    }
}

TEST_F(InstUtilFiles, GuessDomainFallsBackToTheSystem) {
    // Without a usable domain line the system's own domain name counts;
    // whatever it is, it never starts with a dot and "(none)" is not a name.
    write_file(dir + "/resolv.conf", "domain\tonly.tab\n");
    std::string d = str(InstUtil::guessDomain((dir + "/resolv.conf").c_str()));
    EXPECT_TRUE(d.empty() || d[0] != '.');
    EXPECT_NE("(none)", d);
    // A file without a usable line and a file that is absent must take the same fallback and so
    // give the same answer.
    EXPECT_EQ(d, str(InstUtil::guessDomain((dir + "/missing").c_str())));
}

TEST_F(InstUtilFiles, RecordedValuesUnderAServerRoot) {
    const char *root = dir.c_str();
    // With no configuration files in place the lookups return empty text. These calls must come
    // before the files are written below.
    EXPECT_EQ("", str(InstUtil::getDefaultHostName(root)));
    EXPECT_EQ("", str(InstUtil::getDefaultUser(root)));
    mkdir((dir + "/admin-serv").c_str(), 0755);
    mkdir((dir + "/admin-serv/config").c_str(), 0755);
    mkdir((dir + "/shared").c_str(), 0755);
    mkdir((dir + "/shared/config").c_str(), 0755);
    write_file(dir + "/admin-serv/config/qx-admin.conf", "Port 8888\nServerName admin.example.com\n");
    write_file(dir + "/shared/config/vtusers.conf", "VantroselUser nobody\nVantroselGroup nogroup\n");
    write_file(dir + "/admin-serv/config/adm.conf", "siepid: admin:{SHA}xyz=\n");
    EXPECT_EQ("admin.example.com", str(InstUtil::getDefaultHostName(root)));
    EXPECT_EQ("nobody", str(InstUtil::getDefaultUser(root)));
    EXPECT_EQ("nogroup", str(InstUtil::getDefaultGroup(root)));
    // The value is all that follows "siepid: ", including its own colon, so the user name and the
    // hash come back together.
    EXPECT_EQ("admin:{SHA}xyz=", str(InstUtil::getAdmPwd(root)));
}

TEST_F(InstUtilFiles, FilesAndDirectories) {
    std::string a = dir + "/a", b = dir + "/b";
    // The 3003 bytes end in a distinct marker, so a copy that is cut short or loses its last block
    // compares unequal.
    write_file(b, std::string(3000, 'x') + "end");
    EXPECT_EQ(0, InstUtil::copyFile(a.c_str(), b.c_str()));  // destination first
    EXPECT_EQ(read_file(b), read_file(a));
    EXPECT_NE(0, InstUtil::copyFile(a.c_str(), (dir + "/missing").c_str()));
    {
        // The scope limits the simulated full disk to this one copy, so the comparison after it
        // reads the files normally.
        ost_test::FileFaults faults;
        faults.full_disk_for("a");
        // The failure comes back as the errno value itself.
        EXPECT_EQ(ENOSPC, InstUtil::copyFile(a.c_str(), b.c_str()));
    }
    // The destination held a complete copy before the failed attempt and must still hold it,
    // neither emptied nor half written.
    EXPECT_EQ(read_file(b), read_file(a));

    EXPECT_EQ(1, InstUtil::fileExists(a.c_str()));
    EXPECT_EQ(0, InstUtil::dirExists(a.c_str()));
    EXPECT_EQ(1, InstUtil::dirExists(dir.c_str()));
    EXPECT_EQ(0, InstUtil::dirEmpty(dir.c_str()));
    // A missing directory gives 0 just like one with entries, so a 0 from dirEmpty does not prove
    // that the directory exists.
    EXPECT_EQ(0, InstUtil::dirEmpty((dir + "/missing").c_str()));

    std::string deep = dir + "/x/y/z";
    // Neither x nor y exists yet, so the call has to create the whole chain of parents.
    EXPECT_EQ(0, InstUtil::createDirectory(deep.c_str(), 0755));
    EXPECT_EQ(1, InstUtil::dirEmpty(deep.c_str()));
    EXPECT_EQ(0, InstUtil::createDirectory(deep.c_str(), 0700));  // present and writable
    struct stat st;
    ASSERT_EQ(0, stat(deep.c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 0777);  // left as it was
    // Here a parent in the path is a regular file, which can hold no directory. That has its own
    // result, -2.
    EXPECT_EQ(-2, InstUtil::createDirectory((a + "/below").c_str(), 0755));

    EXPECT_EQ(0, InstUtil::isServerRoot(dir.c_str()));
    // The marker file may be empty: its presence alone turns isServerRoot from 0 to 1.
    write_file(dir + "/.vantrosel", "");
    EXPECT_EQ(1, InstUtil::isServerRoot(dir.c_str()));
    EXPECT_EQ(0, InstUtil::isLegacyServerRoot(dir.c_str()));
    mkdir((dir + "/userdb").c_str(), 0755);
    // The marker by itself gave 0 above; the answer changes only once userdb stands beside it.
    EXPECT_EQ(1, InstUtil::isLegacyServerRoot(dir.c_str()));
}

TEST_F(InstUtilFiles, ExecProgramRunsInTheGivenDirectoryAndComesBack) {
    std::string before = str(InstUtil::getCurrentDir());
    // The redirection shows that the command passes through a shell, and the relative name lands
    // in the directory given as the second argument.
    EXPECT_EQ(0, InstUtil::execProgram("pwd > here.txt", dir.c_str()));
    EXPECT_EQ(dir + "\n", read_file(dir + "/here.txt"));
    // The working directory is shared by the whole process, so leaving it changed would shift
    // every relative path used afterwards.
    EXPECT_EQ(before, str(InstUtil::getCurrentDir()));
    // A null directory is accepted, and the command's failure shows as a nonzero result whose
    // exact value is not fixed here.
    EXPECT_NE(0, InstUtil::execProgram("exit 3", nullptr));
}

TEST(InstUtilUsers, AsSuperuserAndAsOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to compare both paths";
    struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nullptr, nobody);
    // getpwnam returns a pointer to static storage that later lookups may overwrite, so the ids
    // are copied out before anything else is called.
    uid_t uid = nobody->pw_uid;
    gid_t gid = nobody->pw_gid;
    struct group *primary = getgrgid(gid);
    ASSERT_NE(nullptr, primary);
    std::string primaryName = primary->gr_name;

    EXPECT_EQ(0, InstUtil::availUser("root"));
    EXPECT_EQ(0, InstUtil::availUser("nobody"));
    // A numeric id written as text is accepted in place of a name.
    EXPECT_EQ(0, InstUtil::availUser(std::to_string(uid).c_str()));
    EXPECT_EQ(-1, InstUtil::availUser("no-such-user-xyz"));
    EXPECT_EQ(0, InstUtil::availGroup("nobody", primaryName.c_str()));
    // The results tell the cases apart: -1 for an unknown user, -2 for an unknown group, and -3
    // when both exist but do not belong together. The unknown user is reported although its group,
    // root, exists.
    EXPECT_EQ(-2, InstUtil::availGroup("nobody", "no-such-group-xyz"));
    EXPECT_EQ(-1, InstUtil::availGroup("no-such-user-xyz", "root"));
    EXPECT_EQ(-3, InstUtil::availGroup("nobody", "root"));
    EXPECT_EQ("root", str(InstUtil::getSelfUserID()));

    // An ordinary user may only name itself.
    EXPECT_EQ(0, asOrdinaryUser(uid, gid, [] { return InstUtil::availUser("nobody"); }));
    // 254 is -2 cut to eight bits: the account exists, but an ordinary user may not pick it.
    EXPECT_EQ(254, asOrdinaryUser(uid, gid, [] { return InstUtil::availUser("root"); }));
    EXPECT_EQ(0, asOrdinaryUser(uid, gid, [&] { return InstUtil::availGroup("nobody", primaryName.c_str()); }));
    // 252 is -4 in the same way, a result that the checks made as root above do not produce.
    EXPECT_EQ(252, asOrdinaryUser(uid, gid, [&] { return InstUtil::availGroup("root", "root"); }));
}

TEST(InstUtilUsers, ProbesLeaveNothingInTmp) {
    if (geteuid() != 0) GTEST_SKIP() << "the probe files are made as root only";
    const std::string mine = "trychown";
    // Files with this prefix that were already in /tmp are noted first, so that only new ones
    // count against the two calls.
    auto before = ost_test::entries_with_prefix("/tmp", mine);
    ASSERT_EQ(0, InstUtil::availUser("nobody"));
    ASSERT_EQ(0, InstUtil::availGroup("nobody", "nogroup"));
    EXPECT_TRUE(ost_test::left_behind("/tmp", mine, before).empty());
}

TEST(InstUtilPorts, AvailabilityAndGuess) {
    // The guess stays above the ports reserved for root and must be free when it is returned,
    // which the last check confirms by asking again.
    int port = InstUtil::guessPort();
    EXPECT_GE(port, 1024);
    EXPECT_LE(port, 65534);
    EXPECT_EQ(1, InstUtil::portAvailable(port));
}

TEST(InstUtilHost, VersionAndNames) {
    EXPECT_FALSE(str(InstUtil::getSysVersion()).empty());
    std::string host = str(InstUtil::guessHostname());
    EXPECT_FALSE(host.empty());
    EXPECT_EQ("127.0.0.1", str(InstUtil::getHostIpAddress("localhost")));
    // Names under .invalid are reserved and never resolve, so this reaches the failed lookup,
    // whose result is empty text.
    EXPECT_EQ("", str(InstUtil::getHostIpAddress("no-such-host.invalid")));
}

}  // namespace
