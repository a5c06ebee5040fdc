// installAdmin and the administration server's files: golden texts of every
// file it writes, the secret files' modes and owners, the console script's
// link rule, a second run, the product list update, and the failures of the
// steps. The fixture's server root holds a blank and shell characters.
#include "install/admin/admin_install.h"

#include "install/admin/password.h"
#include "install/backup/backup_tree.h"

#include "process.h"
#include "server_root.h"
#include "file_faults.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ost_test {
namespace {

// Runs the administration server's installer, or one of its steps, against a ServerRoot and
// compares the files left there with exact expected texts. AdminTest fills the record cf, tests
// change its fields before the call, and fill() expands the placeholders in the expected texts for
// that root. Results come back as C strings; message() makes them comparable, with "(null)"
// standing for success. A test of a single step opens the backup tree with open_tree(), passes it
// in and closes it with instADM_bk_done before registered() reads the index again. Failures are
// provoked with directories in place of files, file size limits and FileFaults.
std::string message(const char *m) { return m ? m : "(null)"; }

// Lets the kernel choose: binding to port 0 assigns an unused TCP port, which is read back before
// the socket is closed. The number is not reserved after that, it was merely free a moment ago. If
// socket, bind or getsockname fails the result is "0".
std::string free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the whole address, so sin_port is 0, the value that asks bind for any unused
    // port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    int port = 0;
    // bind does not write the chosen port into its argument, so getsockname has to fetch it. It
    // arrives in network byte order, hence ntohs.
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return std::to_string(port);
}

// Uses lstat, so a symbolic link is described as itself and not as its target; the startconsole
// test depends on that. A failure is recorded with EXPECT because ASSERT cannot be used in a
// function that returns a value, so the caller carries on.
struct stat stat_of(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Sets or clears the administration host pattern for one test.
class DnsSetting {
public:
    // Changes the environment of the whole process. Null removes the variable, which also shields
    // a test from a value inherited from the shell, while "" sets it to an empty value, a
    // different case for the installer. The destructor removes the variable and does not restore
    // an earlier value.
    explicit DnsSetting(const char *value)
    {
        if (value)
            setenv(ADMIN_DNS_VARIABLE, value, 1);
        else
            unsetenv(ADMIN_DNS_VARIABLE);
    }
    ~DnsSetting() { unsetenv(ADMIN_DNS_VARIABLE); }
};

// Expected kestal.conf for the record as SetUp leaves it. The comparison is exact, so the order of
// the lines counts too. The root's blank and shell characters are expected here as they are,
// without the quoting that kStartConsole needs.
const char kKestal[] =
    "#ServerRoot @R@/https-admserv\n"
    "CorvaneRoot @R@\n"
    "ServerID https-admserv\n"
    "ServerName www.example.com\n"
    "Port @P@\n"
    "LoadObjects obj.conf\n"
    "RootObject default\n"
    "ErrorLog @R@/https-admserv/logs/errors\n"
    "PidLog @R@/https-admserv/logs/pid\n"
    "User nobody\n"
    "AdminUsers @R@/https-admserv/config/admpw\n"
    "MtaHost localhost\n"
    "DNS off\n"
    "Security off\n"
    "Ciphers +rc4,+rc4export,+rc2,+rc2export,+des,+desede3\n"
    "SSL3Ciphers +rsa_rc4_128_md5,+rsa_3des_sha,+rsa_des_sha,+rsa_rc4_40_md5,+rsa_rc2_40_md5,-rsa_null_md5\n"
    "ACLFile @R@/httpacl/generated.https-admserv.acl\n"
    "ClientLanguage en\n"
    "AdminLanguage en\n"
    "DefaultLanguage en\n"
    "AcceptLanguage off\n"
    "RqThrottle 512\n";

// Compared without fill(): %OLDFILE% and %NEWFILE% must stand in the written file literally.
const char kKestalFilter[] =
    "#\n"
    "# Filter specification for receiving cluster file transfer\n"
    "#\n"
    "FILTER=filterkestal %OLDFILE% %NEWFILE%\n";

const char kObjFilter[] =
    "#\n"
    "# Filter specification for receiving cluster file transfer\n"
    "#\n"
    "FILTER=filterobj %OLDFILE% %NEWFILE%\n";

// Everything in obj.conf after the log initialisation, kept apart so that each log case can put
// its own start before it. The leading line end makes the blank line between the two. @D@ stands
// inside double quotes, which is why a host pattern with a quote in it cannot be written as it is.
const char kObjAfterInit[] =
    "\n"
    "<Object name=\"default\">\n"
    "AuthTrans fn=\"admin-check-admpw\" admpwfile=\"@R@/https-admserv/config/admpw\" admdns=\"@D@\" admip=\"*\" "
    "final=false\n"
    "NameTrans fn=\"assign-name\" name=\"user-environment\" from=\"/user-environment/*\"\n"
    "NameTrans fn=\"admin-uri2path\" root=\"@R@/https-admserv/config\"\n"
    "PathCheck fn=\"check-acl\" acl=\"admin-defaults\"\n"
    "PathCheck fn=\"unix-uri-clean\"\n"
    "PathCheck fn=find-index index-names=\"index.html\"\n"
    "ObjectType fn=\"admin-ftype\"\n"
    "Service fn=\"send-cgi\" type=\"kestal-internal/cgi\"\n"
    "Service fn=\"imagemap\" method=\"GET\" type=\"kestal-internal/imagemap\"\n"
    "Service fn=\"send-file\" method=\"GET\"\n"
    "Error fn=\"admin-error\" reason=\"server error\"\n"
    "AddLog fn=\"flex-log\" name=\"access\"\n"
    "</Object>\n"
    "\n"
    "<Object name=\"user-environment\">\n"
    "PathCheck fn=\"check-acl\" acl=\"user-environment\"\n"
    "</Object>\n"
    "\n";

// Begins with a line end, so obj.conf starts with an empty line when the default is used. The
// doubled escapes here come out as \" in the file, since the format text is itself a quoted value.
const char kDefaultLogInit[] =
    "\nInit fn=flex-init access=\"@R@/https-admserv/logs/access\" format.access=\"%Ses->client.ip% - "
    "%Req->vars.auth-user% [%SYSDATE%] \\\"%Req->reqpb.clf-request%\\\" %Req->srvhdrs.clf-status% "
    "%Req->srvhdrs.content-length%\"\n";

// The same text is expected in the generated ACL file and in its genwork working copy.
const char kAcl[] =
    "version 3.0;\n"
    "acl \"admin-defaults\";\n"
    "authenticate(user, group)  {\n"
    "    method=\"basic\";\n"
    "    database=\"default\";\n"
    "};\n"
    "deny with uri=\"/user-environment/bin/index\";\n"
    "allow absolute (all) user=\"admin\";\n"
    "\n"
    "acl user-environment;\n"
    "authenticate(user, group)  {\n"
    "    method=\"basic\";\n"
    "    database=\"default\";\n"
    "};\n"
    "\n"
    "deny with file=\"@R@/admin-denymsg.html\";\n"
    "allow (all) user=\"*\";\n"
    "\n";

const char kDenyPage[] =
    "<HTML>\n"
    "<BODY bgcolor=#C0C0C0 link=\"#0000EE\" vlink=\"#551A8B\" alink=\"FF0000\">\n"
    "<div align=center>\n"
    "<HR>\n"
    "<FONT size=+2>Permission Denied</FONT>\n"
    "<HR>\n"
    "</div>\n"
    "\n"
    "<p>You do not have permission to access this part of the admin server.</p>\n"
    "</BODY>\n";

// The fixture's server root holds a blank and shell characters, so the
// script names it as one quoted word; the URL needs no quotes.
const char kStartConsole[] =
    "#!/bin/sh\n"
    "'@Q@/https-admserv/start'\n"
    "echo \"Launching browser....\"\n"
    "vostrana http://www.example.com:@P@/ &\n";

// Gives each test its own server root and a record ready for installAdmin. The steps that are
// tested alone take the same record, so a test only sets the fields it is about.
class AdminTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_defaults(sr.root_c(), sr.keep("www.example.com"), &cf);
        // The two strings to be freed are remembered here, straight after set_defaults. TearDown
        // frees these pointers and not the record's fields, so a test or the installer may point
        // the fields elsewhere without a leak or a wrong free.
        allocated_id_ = cf.server_id;
        allocated_doc_root_ = cf.doc_root;
        cf.server_user = sr.keep("nobody");
        cf.admin_user = sr.keep("admin");
        cf.admin_password = sr.keep("secret");
        cf.port = sr.keep(free_port());
    }
    void TearDown() override
    {
        std::free(allocated_id_);
        std::free(allocated_doc_root_);
    }

    // Replaces @R@ (server root), @Q@ (server root inside single quotes),
    // @P@ (port) and @D@ (host pattern).
    std::string fill(std::string t, const std::string &dns = ADMIN_DNS_DEFAULT) const
    {
        // A single quote cannot be escaped inside single quotes, so it becomes '\'' : close the
        // word, add an escaped quote, open it again. A root a'b gives a'\''b, and with the
        // template's own quotes around it the shell reads a'b.
        std::string quoted;
        for (char c : sr.root())
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        // Each key gets its own pass over the text, in this order, so a value put in early is
        // scanned again for the later keys; the root must not contain @Q@, @P@ or @D@. cf.port
        // must be set even for texts without @P@, since it is turned into a string here.
        const std::pair<std::string, std::string> keys[] = {
            {"@R@", sr.root()}, {"@Q@", quoted}, {"@P@", cf.port}, {"@D@", dns}};
        for (const auto &k : keys) {
            // The search goes on behind the inserted value, so a value that holds its own key
            // cannot loop for ever. In "Port @P@" with port 8080 the key is found at 5, and the
            // next search starts at 5 + 4 = 9.
            for (size_t at = t.find(k.first); at != std::string::npos; at = t.find(k.first, at + k.second.size()))
                t.replace(at, k.first.size(), k.second);
        }
        return t;
    }

    // The directories and empty backups.conf installAdmin makes before it
    // opens the tree, then the tree.
    ADM_bkTree *open_tree()
    {
        sr.mkdir("https-admserv/config");
        sr.mkdir("https-admserv/conf_bk");
        sr.write("https-admserv/conf_bk/backups.conf", "");
        ADM_bkTree *tree =
            instADM_bk_initTree(sr.root().c_str(), sr.path("https-admserv/conf_bk/backups.conf").c_str(), 0, 1);
        // Does not stop the test, so a null tree would still be handed back. The caller owns the
        // tree and has to close it with instADM_bk_done.
        EXPECT_NE(tree, nullptr);
        return tree;
    }

    // Path -> content, mode, owner and modification time of everything in
    // the server root: a second run must leave all of it as it was.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> out;
        for (const std::string &rel : sr.list()) {
            struct stat st = stat_of(sr.path(rel));
            // Joins everything into one string so that maps can be compared directly; a regular
            // file of mode 0600 starts with "33152:", its type bits included. Directories are
            // recorded too, and their modification time moves when an entry is added or removed,
            // so even a temporary file that came and went inside one of them would show.
            out[rel] = std::to_string(st.st_mode) + ":" + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                       (S_ISREG(st.st_mode) ? sr.read(rel) : "");
        }
        return out;
    }

    // The registered (backup name, path) pairs of the administration tree.
    std::vector<std::string> registered() const
    {
        std::vector<std::string> out;
        ADM_bkTree *tree =
            instADM_bk_initTree(sr.root().c_str(), sr.path("https-admserv/conf_bk/backups.conf").c_str(), 1, 1);
        // A tree that cannot be opened becomes an entry of its own, so the caller's comparison
        // fails with readable text instead of the loop using a null pointer.
        if (!tree)
            return {"(no tree)"};
        // Entries keep the order of the tree, so the expected lists depend on the order of
        // registration. Nothing here adds a line end: the "\n" at the end of each expected entry
        // is part of live_path.
        for (int k = 0; k < tree->file_count; ++k)
            out.push_back(std::string(tree->files[k].name) + " " + tree->files[k].path + " " +
                          tree->files[k].live_path);
        instADM_bk_done(tree);
        return out;
    }

    ServerRoot sr;
    // Zeroed first, so a field that neither set_defaults nor SetUp writes is null or 0 and not
    // garbage.
    server_config_s cf{};

private:
    char *allocated_id_ = nullptr;
    char *allocated_doc_root_ = nullptr;
};

TEST_F(AdminTest, InstallAdminWritesEveryFileOfTheAdministrationServer)
{
    // Unset, so that admdns must be the default that fill() puts in for @D@, whatever the
    // environment of the test run holds.
    DnsSetting dns(nullptr);
    // Stops the test on failure, because everything below reads files that only a finished
    // installation leaves.
    ASSERT_EQ(message(installAdmin(&cf)), "(null)");

    // The complete sorted listing: an additional file, such as a leftover temporary one, fails the
    // comparison just as an absent one does.
    const std::vector<std::string> admin = {
        "conf_bk", "conf_bk/backups.conf", "conf_bk/https-admserv.acl.1", "conf_bk/kestal.conf",
        "conf_bk/kestal.conf.1", "conf_bk/mime.types", "conf_bk/mime.types.1", "conf_bk/obj.conf",
        "conf_bk/obj.conf.1", "config", "config/admpw", "config/cron.conf", "config/dsgw-language.conf",
        "config/dsgw-orgperson.conf", "config/dsgw.conf", "config/dsgwfilter.conf",
        "config/dsgwsearchprefs.conf", "config/kestal.conf", "config/kestal.conf.clfilter", "config/mime.types",
        "config/obj.conf", "config/obj.conf.clfilter", "config/qx-cron.conf", "config/servers.lst", "logs",
        "restart", "rotate", "start", "stop"};
    EXPECT_EQ(sr.list("https-admserv"), admin);
    EXPECT_EQ(sr.list("httpacl"), (std::vector<std::string>{"admin-denymsg.html", "generated.https-admserv.acl",
                                                             "genwork.https-admserv.acl"}));
    EXPECT_EQ(sr.list("userdb"), (std::vector<std::string>{"certmap.conf", "dbswitch.conf"}));
    EXPECT_TRUE(sr.exists("alias"));
    for (const char *dir : {"alias", "userdb", "https-admserv", "https-admserv/config", "https-admserv/conf_bk",
                            "https-admserv/logs"})
        EXPECT_EQ(sr.mode(dir), 0755u) << dir;

    EXPECT_EQ(sr.read("https-admserv/config/kestal.conf"), fill(kKestal));
    EXPECT_EQ(sr.read("https-admserv/conf_bk/kestal.conf"), fill(kKestal));
    EXPECT_EQ(sr.read("https-admserv/config/kestal.conf.clfilter"), kKestalFilter);
    // With none of the record's log fields set, obj.conf is the default log initialisation
    // followed by the fixed part.
    EXPECT_EQ(sr.read("https-admserv/config/obj.conf"), fill(std::string(kDefaultLogInit) + kObjAfterInit));
    EXPECT_EQ(sr.read("https-admserv/config/obj.conf.clfilter"), kObjFilter);
    EXPECT_EQ(sr.read("httpacl/generated.https-admserv.acl"), fill(kAcl));
    EXPECT_EQ(sr.read("httpacl/genwork.https-admserv.acl"), fill(kAcl));
    EXPECT_EQ(sr.read("httpacl/admin-denymsg.html"), kDenyPage);
    EXPECT_EQ(sr.read("https-admserv/config/qx-cron.conf"),
              fill("ConfFile @R@/https-admserv/config/cron.conf\nDir /tmp\nStatus on\n"));
    EXPECT_EQ(sr.read("https-admserv/config/cron.conf"), "\n");
    EXPECT_EQ(sr.read("https-admserv/config/servers.lst"), "https:Vostrana Ostravelle Server\n");
    EXPECT_EQ(sr.read("userdb/dbswitch.conf"), "directory default null:///none\n");
    EXPECT_EQ(sr.read("startconsole"), fill(kStartConsole));
    EXPECT_EQ(sr.mode("startconsole"), 0755u);
    // These files are copied unchanged, so they are compared with their sources in the same root
    // and not with a text in this file.
    for (const char *name : {"dsgw.conf", "dsgw-language.conf", "dsgwsearchprefs.conf"})
        EXPECT_EQ(sr.read(std::string("https-admserv/config/") + name),
                  sr.read(std::string("bin/https/install/misc/") + name));
    EXPECT_EQ(sr.read("userdb/certmap.conf"), sr.read("bin/https/install/misc/certmap.conf"));
    EXPECT_EQ(sr.read("https-admserv/config/mime.types"), sr.read("bin/https/install/misc/mime.types"));
    EXPECT_EQ(sr.mode("https-admserv/rotate"), 0755u);

    // One line "admin:{SHA}<Base64 digest>" without a line end, which the
    // password comparison accepts.
    const std::string admpw = sr.read("https-admserv/config/admpw");
    // The length adds up as "admin:" (6), "{SHA}" (5) and 28 Base64 characters for a 20-byte SHA-1
    // digest, 39 in all. It is asserted because the substr(11) below needs at least 11 characters.
    ASSERT_EQ(admpw.size(), 6u + 33u) << admpw;
    EXPECT_EQ(admpw.substr(0, 11), "admin:{SHA}");
    std::string stored = admpw.substr(11);
    // 0 means the password matches. The second call differs only in one capital letter and must
    // not match, which rules out a comparison that accepts anything.
    EXPECT_EQ(https_sha1_pw_cmp(sr.keep("secret"), &stored[0]), 0);
    EXPECT_NE(https_sha1_pw_cmp(sr.keep("Secret"), &stored[0]), 0);

    // The ACL is the odd one out: its working copy lies beside the live file in httpacl, while the
    // other three have theirs in conf_bk.
    EXPECT_EQ(registered(), (std::vector<std::string>{
                                "https-admserv.acl httpacl/genwork.https-admserv.acl "
                                "httpacl/generated.https-admserv.acl\n",
                                "kestal.conf https-admserv/conf_bk/kestal.conf https-admserv/config/kestal.conf\n",
                                "obj.conf https-admserv/conf_bk/obj.conf https-admserv/config/obj.conf\n",
                                "mime.types https-admserv/conf_bk/mime.types https-admserv/config/mime.types\n"}));

    // The package file on disk and the flag in the record have to agree. The failure tests check
    // the opposite state, an empty file and a flag of 0.
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:0:0:0:0:0:0:0:");
    EXPECT_EQ(cf.installed[COMPONENT_SVRCORE], 1);
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());

    // The generator saw the administration directory as the instance
    // directory, each argument whole.
    const std::string R = sr.root(), A = R + "/https-admserv", misc = R + "/bin/https/install/misc";
    // The runs are compared in order: start, stop, restart. The ${...} expressions must reach the
    // generator unexpanded, and since the root contains a blank, an argument split by a shell
    // would show up as two elements.
    std::vector<std::vector<std::string>> runs = {
        {misc + "/makeScript", "ROOT=" + R, "BIN=svwatch", "SUBDIR=" + A, "NAME=https",
         "LD_LIBRARY_PATH=${SERVER_ROOT}/bin/${PRODUCT_NAME}/lib:${LD_LIBRARY_PATH}", misc + "/start", A + "/start"},
        {misc + "/makeScript", "SUBDIR=" + A, misc + "/stop", A + "/stop"},
        {misc + "/makeScript", "SUBDIR=" + A, misc + "/restart", A + "/restart"}};
    // The runs that build the index come after the three scripts, so they are appended last.
    for (const auto &run : sr.expected_index_perl_runs())
        runs.push_back(run);
    EXPECT_EQ(sr.perl_runs(), runs);
}

TEST_F(AdminTest, SecretFilesAreTheOwnersOnlyAndGivenToTheServerUser)
{
    // A leftover list readable by everybody must not keep that mode.
    sr.write("userdb/dbswitch.conf", "old\n", 0644);
    cf.ldap_url = sr.keep("ldap://dir.example.com:389");
    cf.ldap_base_dn = sr.keep("o=Example Corp, c=US");
    cf.ldap_bind_dn = sr.keep("cn=Directory Manager");
    cf.ldap_bind_password = sr.keep("abc");
    ASSERT_EQ(message(installAdmin(&cf)), "(null)");

    // The base DN becomes part of a URL and is percent-encoded: "=" turns into %3D, a blank into
    // %20 and "," into %2C. The bind DN stands on its own line and stays as given. The password
    // "abc" is written as Base64, YWJj, which anyone who can read the file can decode, so the mode
    // checked below matters.
    EXPECT_EQ(sr.read("userdb/dbswitch.conf"),
              "directory default ldap://dir.example.com:389/o%3DExample%20Corp%2C%20c%3DUS\n"
              "default:binddn cn=Directory Manager\n"
              "default:encoded bindpw YWJj\n");
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const char *rel : {"userdb/dbswitch.conf", "https-admserv/config/admpw"}) {
        struct stat st = stat_of(sr.path(rel));
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits,
        // so none of those may be set beyond 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << rel;
        // Only root can give a file to another user, so the ownership is checked only when the
        // tests run as root.
        if (geteuid() == 0) {
            EXPECT_EQ(st.st_uid, nobody->pw_uid) << rel;
            EXPECT_EQ(st.st_gid, nobody->pw_gid) << rel;
        }
    }
    // The server user can read them, nobody else.
    if (geteuid() == 0) {
        // Root could open the file whatever its mode, so the read is done under an ordinary
        // identity. The first 11 characters, the name and the scheme, are enough to show that it
        // worked.
        ChildResult r = as_ordinary_user([&] { return sr.read("https-admserv/config/admpw").substr(0, 11); });
        EXPECT_EQ(r.value, "admin:{SHA}");
    }
}

TEST_F(AdminTest, SecondRunReturnsNullAndChangesNothing)
{
    ASSERT_EQ(message(installAdmin(&cf)), "(null)");
    const auto before = snapshot();
    // Forgets the generator runs of the first installation, so that an empty list below speaks for
    // the second one alone.
    sr.clear_runs();
    // File times advance in coarse ticks. Without the pause, a file rewritten with the same
    // content could get the same time as before and the snapshot would not notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_EQ(message(installAdmin(&cf)), "(null)");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(sr.perl_runs().empty());

    // A fresh record read from the registry does the same.
    server_config_s again{};
    // Nothing beyond set_defaults is filled in here, unlike in SetUp, so the run must succeed
    // without this test supplying a user, an administrator or a password.
    set_defaults(sr.root_c(), sr.keep("www.example.com"), &again);
    EXPECT_EQ(message(installAdmin(&again)), "(null)");
    EXPECT_EQ(snapshot(), before);
    // This record is not the fixture's, so TearDown does not free its strings.
    std::free(again.server_id);
    std::free(again.doc_root);
}

TEST_F(AdminTest, AnExistingStartconsoleIsKeptEvenAsALink)
{
    struct Case {
        const char *what;
        bool target;  // the link points at an existing file
        bool link;
    };
    // A dangling link is the hard case: a check that follows links reports that nothing is there,
    // and opening the name for writing would then create the link's target.
    const Case cases[] = {{"dangling link", false, true}, {"link to a file", true, true}, {"own file", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a root of its own, because installing again over a finished installation
        // changes nothing and would prove nothing.
        ServerRoot root;
        server_config_s rec{};
        set_defaults(root.root_c(), root.keep("www.example.com"), &rec);
        rec.server_user = root.keep("nobody");
        rec.admin_user = root.keep("admin");
        rec.admin_password = root.keep("secret");
        rec.port = root.keep(free_port());

        // The target lies under base(), not at a path inside the root, so a write through the link
        // would land away from the installed files.
        const std::string target = root.base() + "/console-target";
        if (c.target) {
            ASSERT_TRUE(write_file(target, "mine\n", 0600));
        }
        if (c.link) {
            ASSERT_EQ(symlink(target.c_str(), root.path("startconsole").c_str()), 0);
        } else {
            root.write("startconsole", "mine\n", 0600);
        }

        EXPECT_EQ(message(installAdmin(&rec)), "(null)");
        struct stat st = stat_of(root.path("startconsole"));
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
        if (c.link) {
            char buf[4096] = {};
            // readlink does not end its result with a zero byte. The zeroed buffer and the one
            // byte held back from its size provide it.
            ASSERT_GT(readlink(root.path("startconsole").c_str(), buf, sizeof buf - 1), 0);
            EXPECT_EQ(std::string(buf), target);
        }
        if (c.target || !c.link) {
            // Neither rewritten nor made executable, through the link or not.
            const std::string file = c.link ? target : root.path("startconsole");
            EXPECT_EQ(read_file(file), "mine\n");
            EXPECT_EQ(stat_of(file).st_mode & 07777, 0600u);
        } else {
            // Nothing was created through the dangling link.
            EXPECT_NE(access(target.c_str(), F_OK), 0);
        }
        std::free(rec.server_id);
        std::free(rec.doc_root);
    }
}

TEST_F(AdminTest, StartconsoleStartsTheServerThroughItsQuotedPath)
{
    ASSERT_EQ(message(installAdmin(&cf)), "(null)");
    sr.write("https-admserv/start", "#!/bin/sh\necho started > \"$0.ran\"\n", 0755);
    // The exit status is not checked, because the browser command in the script's last line need
    // not exist on the test machine. The marker file is the evidence.
    RunResult r = run_program({"/bin/sh", sr.path("startconsole")});
    EXPECT_EQ(sr.read("https-admserv/start.ran"), "started\n") << r.err;
}

class AdminKestalTest : public AdminTest {};

TEST_F(AdminKestalTest, RecordFieldsReplaceTheirDefaultLines)
{
    cf.error_log = sr.keep("/var/log/admin-errors");
    // Null drops the MtaHost line altogether; it does not bring back the default "MtaHost
    // localhost".
    cf.mta_host = nullptr;
    // The value is not copied into the file: "nolog" is written as "DNS on".
    cf.dns = "nolog";
    cf.cert_file = sr.keep("alias/cert.db");
    cf.key_file = sr.keep("alias/key.db");
    cf.security = "on";
    cf.ciphers = sr.keep("+rc4");
    cf.ssl3_ciphers = sr.keep("+rsa_rc4_128_md5");
    cf.acl_file = sr.keep("/etc/admin.acl");
    // The extra text goes in unchanged, after the ACLFile line and before the language lines, so
    // it has to bring its own line end.
    cf.kestal_extra = sr.keep("MaxProcs 4\n");
    ADM_bkTree *tree = open_tree();
    ASSERT_EQ(message(create_admin_kestal(sr.root().c_str(), &cf, tree)), "(null)");
    instADM_bk_done(tree);

    EXPECT_EQ(sr.read("https-admserv/config/kestal.conf"),
              fill("#ServerRoot @R@/https-admserv\n"
                   "CorvaneRoot @R@\n"
                   "ServerID https-admserv\n"
                   "ServerName www.example.com\n"
                   "Port @P@\n"
                   "LoadObjects obj.conf\n"
                   "RootObject default\n"
                   "ErrorLog /var/log/admin-errors\n"
                   "PidLog @R@/https-admserv/logs/pid\n"
                   "User nobody\n"
                   "AdminUsers @R@/https-admserv/config/admpw\n"
                   "DNS on\n"
                   "Certfile alias/cert.db\n"
                   "Keyfile alias/key.db\n"
                   "Security on\n"
                   "Ciphers +rc4\n"
                   "SSL3Ciphers +rsa_rc4_128_md5\n"
                   "ACLFile /etc/admin.acl\n"
                   "MaxProcs 4\n"
                   "ClientLanguage en\n"
                   "AdminLanguage en\n"
                   "DefaultLanguage en\n"
                   "AcceptLanguage off\n"
                   "RqThrottle 512\n"));
    // The record's own ACL file: nothing generated, the working copy's
    // registration fails quietly.
    EXPECT_FALSE(sr.exists("httpacl/generated.https-admserv.acl"));
    EXPECT_EQ(registered(), (std::vector<std::string>{
                                "kestal.conf https-admserv/conf_bk/kestal.conf https-admserv/config/kestal.conf\n"}));
}

TEST_F(AdminKestalTest, LanguagesAreFixedAndAnExistingAclFileIsKept)
{
    // Unlike an instance, the administration server does not take its
    // languages from qx-admin.conf.
    sr.write("https-admserv/config/qx-admin.conf", "AdminLanguage fr\n");
    // An ACL file that is already there counts as the administrator's. The working copy is then
    // made from this text and not from the standard rules in kAcl.
    sr.write("httpacl/generated.https-admserv.acl", "version 3.0;\n# edited\n");
    ADM_bkTree *tree = open_tree();
    ASSERT_EQ(message(create_admin_kestal(sr.root().c_str(), &cf, tree)), "(null)");
    instADM_bk_done(tree);

    EXPECT_EQ(sr.read("https-admserv/config/kestal.conf"), fill(kKestal));
    EXPECT_EQ(sr.read("httpacl/generated.https-admserv.acl"), "version 3.0;\n# edited\n");
    EXPECT_EQ(sr.read("httpacl/genwork.https-admserv.acl"), "version 3.0;\n# edited\n");
}

TEST_F(AdminKestalTest, UnwritableFilesGiveTheirMessages)
{
    struct Case {
        const char *blocked;  // made a directory so it cannot be written
        const char *message;
    };
    // The messages are compared to the last character. The first two end in a full stop, while the
    // one for the working copy has another wording and none.
    const Case cases[] = {
        {"https-admserv/config/kestal.conf.clfilter",
         "Cannot write to @R@/https-admserv/config/kestal.conf.clfilter (Is a directory)."},
        {"https-admserv/config/kestal.conf", "Cannot write to @R@/https-admserv/config/kestal.conf (Is a directory)."},
        {"https-admserv/conf_bk/kestal.conf",
         "Cannot open file @R@/https-admserv/conf_bk/kestal.conf for writing (Is a directory)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocked);
        // Clears away the directory that blocked the previous case; open_tree() then rebuilds what
        // the step needs before the next name is blocked.
        sr.remove("https-admserv");
        ADM_bkTree *tree = open_tree();
        sr.mkdir(c.blocked);
        EXPECT_EQ(message(create_admin_kestal(sr.root().c_str(), &cf, tree)), fill(c.message));
        instADM_bk_done(tree);
    }

    // A full disk is not a success either.
    sr.remove("https-admserv");
    ADM_bkTree *tree = open_tree();
    // 300 bytes let the 103-byte filter file through but not kestal.conf, which is longer even
    // without the root's path, so the message names kestal.conf.
    ChildResult r = with_file_size_limit(300, [&] { return message(create_admin_kestal(sr.root().c_str(), &cf, tree)); });
    EXPECT_EQ(r.value, fill("Cannot write to @R@/https-admserv/config/kestal.conf (File too large)."));
    instADM_bk_done(tree);
}

class AdminObjTest : public AdminTest {};

TEST_F(AdminObjTest, LogInitialisationAndExtraText)
{
    struct Case {
        const char *what;
        // The record's three log fields, where null leaves a field unset.
        const char *init_clf, *flex_init, *init_extra;
        const char *expected_start;
    };
    // init_clf wins over flex_init, and the default is used when both are null. The extra text
    // follows whichever was chosen: flex_init "a=1" gives the flex-init line and then the extra
    // line, whose %s must survive, so the text may never serve as a format string.
    const Case cases[] = {
        {"default", nullptr, nullptr, nullptr, kDefaultLogInit},
        {"init-clf wins", "global=\"x\"", "ignored", nullptr, "\nInit fn=init-clf global=\"x\"\n"},
        {"flex-init", nullptr, "access=\"/l\"", nullptr, "Init fn=\"flex-init\" access=\"/l\"\n"},
        {"extra text as it is", nullptr, "a=1", "Init fn=x p=%s\n", "Init fn=\"flex-init\" a=1\nInit fn=x p=%s\n"},
    };
    DnsSetting dns(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All three fields are assigned in every case, null included, because the cases share one
        // record and a value from the case before would otherwise remain.
        cf.obj_init_clf = c.init_clf ? sr.keep(c.init_clf) : nullptr;
        cf.obj_flex_init = c.flex_init ? sr.keep(c.flex_init) : nullptr;
        cf.obj_init_extra = c.init_extra ? sr.keep(c.init_extra) : nullptr;
        sr.remove("https-admserv");
        ADM_bkTree *tree = open_tree();
        EXPECT_EQ(message(create_admin_obj(sr.root().c_str(), &cf, tree)), "(null)");
        instADM_bk_done(tree);
        EXPECT_EQ(sr.read("https-admserv/config/obj.conf"), fill(std::string(c.expected_start) + kObjAfterInit));
        EXPECT_EQ(sr.read("https-admserv/conf_bk/obj.conf"), sr.read("https-admserv/config/obj.conf"));
        EXPECT_EQ(registered(), (std::vector<std::string>{
                                    "obj.conf https-admserv/conf_bk/obj.conf https-admserv/config/obj.conf\n"}));
    }
}

TEST_F(AdminObjTest, HostPatternComesFromTheSetting)
{
    struct Case {
        const char *value;    // null: unset
        const char *written;  // admdns in obj.conf
        bool warned;
    };
    // The pattern is written between double quotes in admdns="...". A quote would end the value
    // and let the rest add a parameter such as admip, and a line end would start a new directive.
    // Such values, a backslash and the empty string are therefore replaced by localhost with a
    // warning.
    const Case cases[] = {
        {nullptr, "localhost", false},
        {"*.example.com", "*.example.com", false},
        {"(localhost|*.example.com)", "(localhost|*.example.com)", false},
        {"", "localhost", true},
        {"x\" admip=\"*", "localhost", true},
        {"a\nAuthTrans fn=x", "localhost", true},
        {"a\\b", "localhost", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        DnsSetting dns(c.value);
        // Called before the capture begins, so the warning looked for below has to come from
        // create_admin_obj itself.
        EXPECT_STREQ(admin_dns_pattern(), c.written);
        sr.remove("https-admserv");
        ADM_bkTree *tree = open_tree();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(message(create_admin_obj(sr.root().c_str(), &cf, tree)), "(null)");
        const std::string err = ::testing::internal::GetCapturedStderr();
        instADM_bk_done(tree);
        EXPECT_EQ(sr.read("https-admserv/config/obj.conf"), fill(std::string(kDefaultLogInit) + kObjAfterInit, c.written));
        // Looks only for the variable's name in the output, in both directions: an accepted or
        // unset value must not mention it.
        EXPECT_EQ(err.find(ADMIN_DNS_VARIABLE) != std::string::npos, c.warned) << err;
    }
}

TEST(AdminDenyPage, UnwritablePageIsAWarningOnly)
{
    ServerRoot sr;
    sr.mkdir("httpacl/admin-denymsg.html");
    ::testing::internal::CaptureStderr();
    create_admin_denymsg(sr.path("httpacl/admin-denymsg.html").c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not write file " + sr.path("httpacl/admin-denymsg.html") + "\n");

    // A full disk too; the warning is read through a pipe, which the file
    // size limit does not cut.
    ChildResult r = with_file_size_limit(20, [&] {
        // p[1] takes the place of standard error, so whatever the function prints can be read back
        // from p[0].
        int p[2];
        if (pipe(p) != 0 || dup2(p[1], 2) < 0)
            return std::string("no pipe");
        close(p[1]);
        create_admin_denymsg(sr.path("page.html").c_str());
        // Together with the close of p[1] above, this closes the write ends held here. Otherwise
        // read would never see the end of the data and the loop would wait for ever. Reading only
        // after the call works because the short message fits into the pipe's buffer.
        close(2);
        std::string err;
        char buf[512];
        for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
            err.append(buf, static_cast<size_t>(n));
        return err;
    });
    EXPECT_EQ(r.value, "Could not write file " + sr.path("page.html") + "\n");
}

class ServersListTest : public AdminTest {
protected:
    // The base class has to go first, since it fills the record. The config directory is made here
    // because these tests call update_servers_lst without the installer that would create it.
    void SetUp() override
    {
        AdminTest::SetUp();
        sr.mkdir("https-admserv/config");
    }
    const std::string list = "https-admserv/config/servers.lst";
};

TEST_F(ServersListTest, EntryReplacedInPlaceOrAppended)
{
    struct Case {
        const char *what;
        const char *before;  // null: no list yet
        const char *after;
    };
    // A line is an entry for the key only if it starts with the key and a colon directly after it,
    // so "httpsx:Other" and "https Old" do not match "https" and the new entry goes to the end.
    // Every matching line is replaced where it stands, and a last line without a line end gets
    // one.
    const Case cases[] = {
        {"no list", nullptr, "https:New Name\n"},
        {"empty list", "", "https:New Name\n"},
        {"older name replaced in place", "cms:Content\nhttps:Old Name\nsnmp:Agent\n",
         "cms:Content\nhttps:New Name\nsnmp:Agent\n"},
        {"longer key is another product", "httpsx:Other\n", "httpsx:Other\nhttps:New Name\n"},
        {"key without colon is not the entry", "https\nhttps Old\n", "https\nhttps Old\nhttps:New Name\n"},
        {"appended after a last line without line end", "cms:Content", "cms:Content\nhttps:New Name\n"},
        {"replaced last line gets its line end", "cms:Content\nhttps:Old", "cms:Content\nhttps:New Name\n"},
        {"every entry for the key", "https:A\nx:y\nhttps:B\n", "https:New Name\nx:y\nhttps:New Name\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sr.remove(list);
        if (c.before)
            sr.write(list, c.before);
        update_servers_lst(sr.root().c_str(), "https", "New Name");
        EXPECT_EQ(sr.read(list), c.after);
    }
}

TEST_F(ServersListTest, LongLinesAreNeverSplitIntoEntries)
{
    // A line longer than any read buffer whose second half looks like the
    // key stays one line.
    const std::string longline = "cms:" + std::string(1020, 'x') + "https:Fake\n";
    // "cms:" and 1020 letters make 1024 characters, so a reader that takes 1024 bytes at a time
    // would find "https:Fake" at the start of its second piece and replace it as an entry.
    sr.write(list, longline);
    update_servers_lst(sr.root().c_str(), "https", "Real");
    EXPECT_EQ(sr.read(list), longline + "https:Real\n");
}

TEST_F(ServersListTest, FailedRewriteLeavesTheListWhole)
{
    // 12 + 15 + 201 = 228 bytes, well over the limit of 64 used below, so the rewrite is bound to
    // fail part of the way.
    const std::string before = "cms:Content\nhttps:Old Name\n" + std::string(200, '#') + "\n";
    // 0640 is unlike the mode a new file usually gets, so a list recreated with default
    // permissions would be noticed at the end.
    sr.write(list, before, 0640);
    ChildResult r = with_file_size_limit(64, [&] {
        update_servers_lst(sr.root().c_str(), "https", "New Name");
        return std::string();
    });
    // Passing the size limit raises a signal that by default ends the process; status 0 shows that
    // the update came back normally instead.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sr.read(list), before);
    // Nothing but the list may be left, so a half-written replacement file has to be removed as
    // well.
    EXPECT_EQ(sr.list("https-admserv/config"), std::vector<std::string>{"servers.lst"});

    // A successful rewrite keeps the list's mode.
    update_servers_lst(sr.root().c_str(), "https", "New Name");
    EXPECT_EQ(sr.mode(list), 0640u);
}

class AdminFailureTest : public AdminTest {};

// The record AdminTest fills, for a server root of a test's own.
struct FreshRecord {
    explicit FreshRecord(ServerRoot &root)
    {
        set_defaults(root.root_c(), root.keep("www.example.com"), &cf);
        cf.server_user = root.keep("nobody");
        cf.admin_user = root.keep("admin");
        cf.admin_password = root.keep("secret");
        cf.port = root.keep(free_port());
    }
    ~FreshRecord()
    {
        // Frees whatever the fields hold at this point, unlike AdminTest, so a test must not point
        // server_id or doc_root elsewhere.
        std::free(cf.server_id);
        std::free(cf.doc_root);
    }
    // Copying is ruled out because two copies would free the same two strings.
    FreshRecord(const FreshRecord &) = delete;
    FreshRecord &operator=(const FreshRecord &) = delete;
    server_config_s cf{};
};

TEST_F(AdminFailureTest, EarlyStepsReturnTheirMessages)
{
    struct Case {
        const char *what;
        const char *blocked;       // made a plain file or directory beforehand
        bool as_directory;
        const char *message;
    };
    // Each blocked name stops the installer at a different step. With a plain file in place of
    // https-admserv, the mkdir below it fails with "Not a directory"; the "rotate" case puts a
    // directory where the source file belongs.
    const Case cases[] = {
        {"admin directory is a file", "https-admserv", false,
         "mkdir @R@/https-admserv/config failed (Not a directory)"},
        {"dbswitch.conf is a directory", "userdb/dbswitch.conf", true, "Problem creating dbswitch.conf"},
        {"admpw is a directory", "https-admserv/config/admpw", true, "Problem creating admpw file"},
        {"backups.conf is a directory", "https-admserv/conf_bk/backups.conf", true,
         "Cannot write to @R@/https-admserv/conf_bk/backups.conf (Is a directory)."},
        {"rotate source missing", "bin/https/install/misc/rotate", true,
         "@R@/bin/https/install/misc/rotate is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServerRoot root;
        server_config_s rec{};
        set_defaults(root.root_c(), root.keep("www.example.com"), &rec);
        rec.server_user = root.keep("nobody");
        rec.admin_user = root.keep("admin");
        rec.admin_password = root.keep("secret");
        rec.port = root.keep(free_port());
        // Some of these names, such as the rotate source, already exist in a new root, so the old
        // entry has to go before the blocker can take its place.
        root.remove(c.blocked);
        if (c.as_directory)
            root.mkdir(c.blocked);
        else
            root.write(c.blocked, "");

        // fill() would insert the path of the fixture's root, but each case runs in its own.
        // Replacing the first @R@ is enough, as none of these messages has more than one.
        std::string expected = c.message;
        const size_t at = expected.find("@R@");
        if (at != std::string::npos)
            expected.replace(at, 3, root.root());
        EXPECT_EQ(message(installAdmin(&rec)), expected);
        // A failure in an early step must leave the component unrecorded both in the record and in
        // the package file.
        EXPECT_EQ(rec.installed[COMPONENT_SVRCORE], 0);
        EXPECT_EQ(read_file(root.path("setup/installed.pkg")), "");
        std::free(rec.server_id);
        std::free(rec.doc_root);
    }
}

TEST_F(AdminFailureTest, GeneratorFailureNamesTheScript)
{
    const std::string path = "bin/https/install/misc/makeScript";
    std::string script = sr.read(path);
    const std::string hook = "use warnings;\n";
    // The second-last argument of the generator is the template's path, which ends in /stop in
    // just one of the three script runs. That run exits with 3, while start before it works
    // normally.
    script.insert(script.find(hook) + hook.size(), "exit 3 if $ARGV[-2] =~ m{/stop$};\n");
    sr.write(path, script, 0755);
    EXPECT_EQ(message(installAdmin(&cf)), "Problem creating " + sr.root() + "/https-admserv/stop");
    // The password file is written after the scripts, so its absence shows that the installation
    // stopped at the failure.
    EXPECT_FALSE(sr.exists("https-admserv/config/admpw"));
}

TEST_F(AdminFailureTest, FullDiskIsNotASuccess)
{
    // Enough for the directories and scripts, not for the password file's
    // neighbours: whatever step hits the limit reports it.
    cf.ldap_url = sr.keep("ldap://dir.example.com:389");
    // 200 letters make the directory line of dbswitch.conf longer than the 100-byte limit, however
    // short the rest of it is.
    cf.ldap_base_dn = sr.keep(std::string(200, 'o'));
    ChildResult r = with_file_size_limit(100, [&] { return message(installAdmin(&cf)); });
    EXPECT_EQ(r.value, "Problem creating dbswitch.conf");
}

TEST_F(AdminFailureTest, LaterFailureKeepsTheRegisteredCopies)
{
    sr.remove("bin/https/install/misc/dsgwfilter.conf");
    EXPECT_EQ(message(installAdmin(&cf)), "Cannot open " + sr.root() +
                                               "/bin/https/install/misc/dsgwfilter.conf for reading "
                                               "(No such file or directory)");
    // The four files were registered before the failing copy, and the error path must still save
    // the index. The flag stays 0, and startconsole, a later step, does not exist.
    EXPECT_EQ(registered().size(), 4u);
    EXPECT_EQ(cf.installed[COMPONENT_SVRCORE], 0);
    EXPECT_FALSE(sr.exists("startconsole"));

    // The source is put back so that it cannot cause the second failure, and the half-made
    // directory is removed so that cron.conf can be blocked in a new one.
    sr.write("bin/https/install/misc/dsgwfilter.conf", "x\n");
    sr.remove("https-admserv");
    sr.mkdir("https-admserv/config/cron.conf");
    EXPECT_EQ(message(installAdmin(&cf)),
              "Cannot write to " + sr.root() + "/https-admserv/config/cron.conf (Is a directory).");
}

TEST_F(AdminFailureTest, UnwritableAclDirectoryOnlyWarns)
{
    // A dangling link where the directory belongs: it cannot be made, nor
    // anything written below it.
    ASSERT_EQ(symlink((sr.base() + "/nowhere").c_str(), sr.path("httpacl").c_str()), 0);
    ::testing::internal::CaptureStderr();
    // Without httpacl the installation still succeeds. The three warnings are compared as a whole,
    // so their order, directory, ACL file, denial page, is fixed too.
    EXPECT_EQ(message(installAdmin(&cf)), "(null)");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "httpconf_mkdir:  failed " + sr.path("httpacl") + "\n" + "failed open  ACLFile " +
                       sr.path("httpacl/generated.https-admserv.acl") + "\n" + "Could not write file " +
                       sr.path("httpacl/admin-denymsg.html") + "\n");
    // kestal.conf names the ACL file even though it could not be written.
    EXPECT_NE(sr.read("https-admserv/config/kestal.conf").find("ACLFile " + sr.path("httpacl/generated.https-admserv.acl") + "\n"),
              std::string::npos);
}

// A full disk under one file of the administration server: the step
// reports it (or warns, for the ACL file), and the file is either whole or
// absent, never cut short.
TEST_F(AdminFailureTest, FilesCutShortByAFullDisk)
{
    const struct {
        const char *file;        // the file the disk fills under
        const char *path;        // where it lives
        const char *message;     // installAdmin's result
        const char *warning;     // on standard error, "" for none
    } cases[] = {
        {"admpw", "https-admserv/config/admpw", "Problem creating admpw file", ""},
        {"dbswitch.conf", "userdb/dbswitch.conf", "Problem creating dbswitch.conf", ""},
        {"generated.https-admserv.acl", "httpacl/generated.https-admserv.acl", "(null)",
         "failed open  ACLFile @R@/httpacl/generated.https-admserv.acl\n"},
        {"backups.conf", "https-admserv/conf_bk/backups.conf",
         "Cannot write to @R@/https-admserv/conf_bk/backups.conf (No space left on device).", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ServerRoot root;
        FreshRecord fresh(root);
        server_config_s &rec = fresh.cf;
        // Needed because fill() knows only the fixture's root. Each search starts at the beginning
        // again, so the loop ends only as long as the root's path does not itself contain "@R@".
        auto fill_root = [&](std::string text) {
            for (size_t at; (at = text.find("@R@")) != std::string::npos;)
                text.replace(at, 3, root.root());
            return text;
        };
        std::string result;
        ::testing::internal::CaptureStderr();
        {
            // The block ends the life of the fault object before the results are checked, so it
            // covers the installer call alone.
            FileFaults faults;
            faults.full_disk_for(c.file);
            result = message(installAdmin(&rec));
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, fill_root(c.message));
        // Searched for and not compared whole, so other output beside the expected warning is
        // accepted.
        if (*c.warning) {
            EXPECT_NE(err.find(fill_root(c.warning)), std::string::npos) << err;
        }
        if (std::string(c.file) == "backups.conf") {
            // The empty index made before the tree was opened stays.
            EXPECT_EQ(root.read(c.path), "");
            EXPECT_EQ(rec.installed[COMPONENT_SVRCORE], 0);
        } else {
            EXPECT_FALSE(root.exists(c.path));
        }
        // Cuts off the file name: "https-admserv/config/admpw" gives "https-admserv/config".
        const std::string dir = std::string(c.path).substr(0, std::string(c.path).rfind('/'));
        // A name such as ".admpw" with anything after it, next to the real file, would be an
        // unfinished copy left behind by the failed write; none may remain.
        EXPECT_EQ(entries_with_prefix(root.path(dir), "." + std::string(c.file)), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace ost_test
