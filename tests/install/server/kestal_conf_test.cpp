// kestal.conf, its cluster filter, the generated ACL file and their
// registration with the instance's backup tree.
#include "instance_fixture.h"

#include "install/backup/backup_tree.h"
#include "install/server/kestal_conf.h"

#include "process.h"

#include <unistd.h>

namespace ost_test {
namespace {

// Expected text of kestal.conf.clfilter, which create_kestal writes beside kestal.conf. The
// percent signs are literal and it holds no @R@, so it is compared without fill(). At 103 bytes it
// still fits under the 200-byte limit of the full-disk test.
const char kKestalFilter[] =
    "#\n"
    "# Filter specification for receiving cluster file transfer\n"
    "#\n"
    "FILTER=filterkestal %OLDFILE% %NEWFILE%\n";

// Both the values and the order count: directives that qx-admin.conf does not supply are appended
// in this order after the copied ones. With only "AdminLanguage fr" copied, ClientLanguage,
// DefaultLanguage and AcceptLanguage follow it.
const char kDefaultLanguages[] =
    "ClientLanguage en\n"
    "AdminLanguage en\n"
    "DefaultLanguage en\n"
    "AcceptLanguage off\n";

// kestal.conf of the default record (user nobody), with the language
// block given.
std::string default_kestal(const std::string &languages)
{
    // The result keeps its @R@ marks, so callers pass it through fill(). The language block lands
    // between ACLFile and RqThrottle and must bring its own line ends, since none is added here.
    return "#ServerRoot @R@/https-www\n"
           "ServerID https-www\n"
           "ServerName www.example.com\n"
           "Port 80\n"
           "LoadObjects obj.conf\n"
           "RootObject default\n"
           "ErrorLog @R@/https-www/logs/errors\n"
           "PidLog @R@/https-www/logs/pid\n"
           "User nobody\n"
           "MtaHost localhost\n"
           "DNS off\n"
           "Security off\n"
           "Ciphers +rc4,+rc4export,+rc2,+rc2export,+des,+desede3\n"
           "SSL3Ciphers +rsa_rc4_128_md5,+rsa_3des_sha,+rsa_des_sha,+rsa_rc4_40_md5,+rsa_rc2_40_md5,-rsa_null_md5\n"
           "ACLFile @R@/httpacl/generated.https-www.acl\n" +
           languages +
           "RqThrottle 512\n"
           "StackSize 131072\n";
}

// The names "default" and "ky-internal" are the ones the check-acl lines of obj.conf refer to, so
// a rename has to be made in both writers. At 287 bytes the text exceeds the full-disk test's
// 200-byte limit.
const char kGeneratedAcl[] =
    "version 3.0;\n"
    "acl \"default\";\n"
    "authenticate (user, group) {\n"
    "  prompt = \"Ostravelle Server\";\n"
    "};\n"
    "allow (read, list, execute,info) user = \"anyone\";\n"
    "allow (write, delete) user = \"all\";\n"
    "\n"
    "acl \"ky-internal\";\n"
    "allow (read, list, execute,info) user = \"anyone\";\n"
    "deny (write, delete) user = \"anyone\";\n"
    "\n";

// Unlike kestal.conf, the ACL file has its working copy next to the live file in httpacl, not in
// the instance's conf_bk.
const Registered kAclEntry{"https-www.acl", "httpacl/genwork.https-www.acl", "httpacl/generated.https-www.acl"};
const Registered kKestalEntry{"kestal.conf", "https-www/conf_bk/kestal.conf", "https-www/config/kestal.conf"};

using KestalTest = InstanceTest;

TEST_F(KestalTest, DefaultRecordWritesEveryFileByteForByte)
{
    ADM_bkTree *tree = open_tree();
    ASSERT_EQ(create_kestal(&cf, tree), nullptr);
    // The tree is closed before backups.conf is read, because expected_backups_conf describes the
    // file as it stands after closing.
    instADM_bk_done(tree);

    EXPECT_EQ(sr.read("https-www/config/kestal.conf"), fill(default_kestal(kDefaultLanguages)));
    EXPECT_EQ(sr.read("https-www/config/kestal.conf.clfilter"), kKestalFilter);
    EXPECT_EQ(sr.read("https-www/conf_bk/kestal.conf"), sr.read("https-www/config/kestal.conf"));
    EXPECT_EQ(sr.read("httpacl/generated.https-www.acl"), kGeneratedAcl);
    EXPECT_EQ(sr.read("httpacl/genwork.https-www.acl"), kGeneratedAcl);
    // create_kestal makes this directory itself: the override test opens its tree the same way and
    // finds no httpacl afterwards.
    EXPECT_EQ(sr.mode("httpacl"), 0755u);
    EXPECT_EQ(sr.mode("https-www/conf_bk/kestal.conf"), 0644u);
    // The list follows the order of registration, the ACL file before kestal.conf; swapping the
    // two changes the expected text.
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"), expected_backups_conf(sr, {kAclEntry, kKestalEntry}));
}

TEST_F(KestalTest, EveryOverrideOfTheRecordIsWritten)
{
    cf.port = sr.keep("8080");
    cf.load_objects = "my.obj.conf";
    cf.root_object = "root";
    cf.error_log = sr.keep("/var/log/www/errors");
    // A null mta_host drops the MtaHost line altogether; no empty value is written.
    cf.mta_host = nullptr;
    // "nolog" comes out as "DNS on" here. What sets it apart from "on" shows in obj.conf, where
    // the log line gets iponly=1.
    cf.dns = "nolog";
    cf.cert_file = sr.keep("/keys/cert.db");
    cf.key_file = sr.keep("/keys/key.db");
    cf.security = "on";
    cf.ciphers = sr.keep("+des");
    cf.ssl3_ciphers = sr.keep("-rsa_null_md5");
    cf.acl_file = sr.keep("/etc/www/my.acl");
    // Written unformatted: the percent signs stay, no line end is added.
    cf.kestal_extra = sr.keep("KeepAlive 100%s\nMaxProcs 4\n");
    // Only AdminLanguage is a language directive, so it is copied ahead of the three remaining
    // defaults. The ServerName line is left out and the instance keeps its own.
    sr.write("https-admserv/config/qx-admin.conf", "ServerName admin\nAdminLanguage fr\n");

    ADM_bkTree *tree = open_tree();
    ASSERT_EQ(create_kestal(&cf, tree), nullptr);
    instADM_bk_done(tree);

    // Comparing the whole file also fixes the positions: Certfile and Keyfile, absent by default,
    // come just before Security, and kestal_extra goes between ACLFile and the language lines.
    EXPECT_EQ(sr.read("https-www/config/kestal.conf"),
              fill("#ServerRoot @R@/https-www\n"
                   "ServerID https-www\n"
                   "ServerName www.example.com\n"
                   "Port 8080\n"
                   "LoadObjects my.obj.conf\n"
                   "RootObject root\n"
                   "ErrorLog /var/log/www/errors\n"
                   "PidLog @R@/https-www/logs/pid\n"
                   "User nobody\n"
                   "DNS on\n"
                   "Certfile /keys/cert.db\n"
                   "Keyfile /keys/key.db\n"
                   "Security on\n"
                   "Ciphers +des\n"
                   "SSL3Ciphers -rsa_null_md5\n"
                   "ACLFile /etc/www/my.acl\n"
                   "KeepAlive 100%s\n"
                   "MaxProcs 4\n"
                   "AdminLanguage fr\n"
                   "ClientLanguage en\n"
                   "DefaultLanguage en\n"
                   "AcceptLanguage off\n"
                   "RqThrottle 512\n"
                   "StackSize 131072\n"));
    // An ACL file of the record's own: nothing is generated, and the
    // working copy's registration fails quietly.
    EXPECT_FALSE(sr.exists("httpacl"));
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"), expected_backups_conf(sr, {kKestalEntry}));
}

TEST_F(KestalTest, DnsValues)
{
    const struct {
        const char *dns;
        const char *line;
    } cases[] = {{"nolog", "\nDNS on\n"}, {"on", "\nDNS on\n"}, {"off", "\nDNS off\n"}};
    for (const auto &c : cases) {
        cf.dns = c.dns;
        ADM_bkTree *tree = open_tree();
        ASSERT_EQ(create_kestal(&cf, tree), nullptr) << c.dns;
        instADM_bk_done(tree);
        // The line breaks on both sides of the expected text make find() match a complete line,
        // not a part of a longer one.
        EXPECT_NE(sr.read("https-www/config/kestal.conf").find(c.line), std::string::npos) << c.dns;
    }
}

TEST_F(KestalTest, LanguageLinesComeFromTheAdministrationConfiguration)
{
    // Each languages value is the whole expected block: first what is taken from admin_conf, in
    // that file's order, then a default for each directive it did not supply.
    const struct {
        const char *admin_conf; // null: no qx-admin.conf
        const char *languages;
    } cases[] = {
        {nullptr, kDefaultLanguages},
        {"", kDefaultLanguages},
        {"ServerName adm\nAdminLanguage fr\nPort 8888\n",
         "AdminLanguage fr\nClientLanguage en\nDefaultLanguage en\nAcceptLanguage off\n"},
        // Only the text from AcceptLanguage on is taken: a commented-out
        // line becomes active.
        {"#AcceptLanguage on\n", "AcceptLanguage on\nClientLanguage en\nAdminLanguage en\nDefaultLanguage en\n"},
        // A line naming two of the words is copied once for each.
        {"ClientLanguage de  # AcceptLanguage on\nDefaultLanguage de\n",
         "ClientLanguage de  # AcceptLanguage on\nAcceptLanguage on\nDefaultLanguage de\nAdminLanguage en\n"},
        // The file's order is kept; a last line without its line end still
        // ends before the next directive.
        {"DefaultLanguage ja\nClientLanguage ja\nAdminLanguage ja\nAcceptLanguage on",
         "DefaultLanguage ja\nClientLanguage ja\nAdminLanguage ja\nAcceptLanguage on\n"},
    };
    for (const auto &c : cases) {
        // Null and "" are different cases: null removes the directory, so that no file of an
        // earlier row is read, while "" writes an empty file. Both must give the default block.
        if (c.admin_conf)
            sr.write("https-admserv/config/qx-admin.conf", c.admin_conf);
        else
            sr.remove("https-admserv/config");
        ADM_bkTree *tree = open_tree();
        ASSERT_EQ(create_kestal(&cf, tree), nullptr);
        instADM_bk_done(tree);
        EXPECT_EQ(sr.read("https-www/config/kestal.conf"), fill(default_kestal(c.languages)))
            << (c.admin_conf ? c.admin_conf : "(no file)");
    }
}

TEST_F(KestalTest, LongAdministrationLinesAreCopiedWhole)
{
    // The line is 15 + 400 + 1 = 416 characters long, so copying it in one read through a shorter
    // buffer would cut it.
    std::string line = "ClientLanguage " + std::string(400, 'x') + "\n";
    sr.write("https-admserv/config/qx-admin.conf", line);
    ADM_bkTree *tree = open_tree();
    ASSERT_EQ(create_kestal(&cf, tree), nullptr);
    instADM_bk_done(tree);
    EXPECT_EQ(sr.read("https-www/config/kestal.conf"),
              fill(default_kestal(line + "AdminLanguage en\nDefaultLanguage en\nAcceptLanguage off\n")));
}

TEST_F(KestalTest, AnExistingGeneratedAclFileIsKept)
{
    // Both files get contents create_kestal would not produce, so rewriting either one shows up in
    // the comparisons below.
    sr.write("httpacl/generated.https-www.acl", "version 3.0;\n# edited by hand\n");
    sr.write("httpacl/genwork.https-www.acl", "old working copy\n");
    ADM_bkTree *tree = open_tree();
    ASSERT_EQ(create_kestal(&cf, tree), nullptr);
    instADM_bk_done(tree);
    EXPECT_EQ(sr.read("httpacl/generated.https-www.acl"), "version 3.0;\n# edited by hand\n");
    EXPECT_EQ(sr.read("httpacl/genwork.https-www.acl"), "old working copy\n");
    EXPECT_NE(sr.read("https-www/config/kestal.conf").find(fill("ACLFile @R@/httpacl/generated.https-www.acl\n")),
              std::string::npos);
}

TEST_F(KestalTest, AclProblemsAreWarningsOnly)
{
    // httpacl is a link into nowhere: neither the directory nor the ACL
    // file can be made, yet kestal.conf is written and names the ACL file.
    ASSERT_EQ(symlink(sr.path("gone/httpacl").c_str(), sr.path("httpacl").c_str()), 0);
    ADM_bkTree *tree = open_tree();
    testing::internal::CaptureStderr();
    const char *msg = create_kestal(&cf, tree);
    std::string err = testing::internal::GetCapturedStderr();
    instADM_bk_done(tree);
    EXPECT_EQ(msg, nullptr);
    // Two messages in this order show that the failed directory does not stop the attempt at the
    // file. Neither reaches the return value, which stays null.
    EXPECT_EQ(err, fill("httpconf_mkdir failed @R@/httpacl\n"
                        "failed open  ACLFile @R@/httpacl/generated.https-www.acl\n"));
    EXPECT_EQ(sr.read("https-www/config/kestal.conf"), fill(default_kestal(kDefaultLanguages)));
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"), expected_backups_conf(sr, {kKestalEntry}));
}

TEST_F(KestalTest, AFullDiskIsReportedAndLeavesNoCutOffAclFile)
{
    // Opened before the limit applies, so the set-up of the instance is not subject to the 200
    // bytes.
    ADM_bkTree *tree = open_tree();
    // 200 bytes hold the cluster filter but neither the ACL file nor
    // kestal.conf.
    ChildResult r = with_file_size_limit(200, [&]() -> std::string {
        // The capture sits inside the lambda, around the call, and its text is joined to the
        // message with "|", because a single string is handed back in r.value.
        testing::internal::CaptureStderr();
        const char *msg = create_kestal(&cf, tree);
        std::string err = testing::internal::GetCapturedStderr();
        return std::string(msg ? msg : "(null)") + "|" + err;
    });
    instADM_bk_done(tree);
    // The ACL file's failure stays on stderr while that of kestal.conf is returned: only the
    // second makes create_kestal fail.
    EXPECT_EQ(r.value, fill("Cannot write to @R@/https-www/config/kestal.conf (File too large)|"
                            "failed open  ACLFile @R@/httpacl/generated.https-www.acl\n"));
    // A cut-off ACL file must not stay behind: a later run keeps an existing generated file as it
    // is, so the partial text would remain in use.
    EXPECT_FALSE(sr.exists("httpacl/generated.https-www.acl"));
    EXPECT_EQ(sr.read("https-www/config/kestal.conf.clfilter"), kKestalFilter);
}

} // namespace
} // namespace ost_test
