// The web publishing component: webpub.conf and its cluster filter, the
// shared content-management and search directories, the language list and
// collection list written only when missing, and installWebPub.
#include "instance_fixture.h"
#include "file_faults.h"

#include "install/backup/backup_tree.h"
#include "install/server/components.h"
#include "install/util/install_helpers.h"

#include "process.h"

#include <unistd.h>

namespace ost_test {
namespace {

// @R@ the server root, @S@ its plugins/search directory, @N@ the instance.
const char kWebPubConf[] = R"([QX-content-store]
WPS-verctl-state = off
WPS-verctl-archDir = @R@/plugins/content_mgr/archive
WPS-linkmgt-state = off
WPS-linkmgt-auto-update = off
WPS-linkmgt-attrib-size = 1024
WPS-converter-size-limit = 3
WPS-content-store-state = off
WPS-webpub-stopped-agents = true
WPS-ui-dir = @R@/plugins/content_mgr/ui
WPS-webpub-admin= @R@/plugins/content_mgr/admin
WPS-verctl-image-dir = @R@/plugins/content_mgr
WPS-field-map = @R@/plugins/content_mgr/admin/field.map
QX-tmp-dir = @R@/plugins/content_mgr/tmp

[QX-content-store-ps]
WPS-ps-pat= /text/main.pat
WPS-toc-pat = /text/TOC.pat
WPS-sys-ps-pat= /text/sys-prop.pat
WPS-dir-toc-pat = /text/dirtoc.pat
WPS-dir-ps-pat = /text/dirps.pat
WPS-no-usr-av-pat = /text/nousrav.pat
WPS-usr-ps-pat = /text/usrps.pat
WPS-admin-fail-pat = /text/admfail.pat
WPS-ver-pat = /text/version.pat
WPS-no-ver-pat = /text/nover.pat
WPS-ver-diff-err-pat = /text/differr.pat

[WPS-collections]
WPS-webhtm-coll = web_htm

[QX-loader]
QX-loader-lib = @S@/bin/libseldr.so
QX-collection-root = @R@/@N@/search/collections
QX-ascii-style-path = @S@/common/style
QX-html-style-path = @S@/common/style/html
QX-news-style-path = @S@/common/style/news
QX-mail-style-path = @S@/common/style/mail
QX-pdf-style-path = @S@/common/style/pdf
QX-keyview-path = @S@/keyview
QX-keyview-libname = kvhtml.so
QX-doc-type-file = @S@/admin/qxdoctyp.ini
QX-error-msg = @S@/admin/qxloader.err
QX-error-file = @R@/@N@/logs/qxloader.log
QX-cgi-convert-path = @R@/bin/https/admin/bin/wpsdoccnvt
QX-max-idx-file = 1500000
QX-max-text-attr = 30
QX-max-numeric-attr = 5
QX-max-date-attr = 5

[QX-search]
;initialization (location of Verity common for Verity Search Engine)
QX-initparms = @S@/common
QX-dblist-ini = @R@/@N@/search/admin/dblist.ini
QX-ui-dir = @S@/ui
QX-max-sessions = 20
QX-max-records = 20
QX-largest-set = 5000
; maximum size of attribute's value
QX-max-attribute-size = 255
QX-query-pat = /text/QX-query.pat
QX-ms-tocstart = /text/HTML-tocstart.pat
QX-ms-tocend = /text/HTML-tocend.pat
QX-date-time = %b-%d-%Y %H:%M
QX-default-html-title = (Untitled)
; set default search type
QX-search-type = QX-boolean-query
; Location of the language config file which contains the 
; list of languages supported for search
QX-lang-conf= @S@/admin/language.conf
; Lock file used when modifying language.conf file
QX-lang-conf-lock=@S@/admin/language.lock
; default search engine language and character set
; QX-language = english;8859
; Locations of the userdefs.ini file and the error file
; Used when enabling search from admin
QX-userdefs-db = @S@/admin/userdefs.ini
QX-error-db = @S@/admin/qxir.err
; set ACL checking on the TOC output (default is YES)
QX-toc-acl-check = Y
; set ACL checking on the collection (default is NO)
QX-collection-acl-check = N
; path to pattern file to use for descriptions (relative to QX-ui-dir)
QX-allow-collection-descriptions = Y
QX-html-descriptions-pat = /text/HTML-descriptions.pat
; strings to output for various collection states
QX-collection-status-unknown-flag = Unknown
QX-collection-open-flag = Open
QX-collection-closed-flag = Close
QX-collection-broken-flag = Broken
; allow for requests for results in RDM format
QX-allow-rdm-results = Y
; RDM description data
QX-rdm-description = Vostrana Ostravelle Server Search Plugin
QX-rdm-maintainer = none
QX-rdm-query-language = verity
QX-rdm-referer = http://@HOST@:@PORT@
QX-rdm-content-types = text/plain,text/html
; set default date input format (choices are MDY (default), DMY, YMD)
QX-date-input-format = MDY
; will use system stat calls to generate size/create-time data
QX-use-system-stat = Y
; default <pre> tag width, when displaying ASCII formatted text
QX-default-pre-width = 132
; output HTML comments containing debug information to the output pages
QX-html-debug = Y
QX-search-state = off
QX-reindex-cron-log = @R@/https-admserv/logs/reindexCron.log
QX-update-cron-log = @R@/https-admserv/logs/updateCron.log

[WebPubSearch]
QX-record-pat = /text/HTML-record.pat
QX-tocstart-pat = /text/HTML-tocstart.pat
QX-tocrec-pat = /text/WEBPUB-tocrec.pat
QX-tocend-pat = /text/HTML-tocend.pat
QX-doc-root = @DOCS@
QX-url-base = /
QX-highlight-start = <b>
QX-highlight-end = </b>

[WPS-admin]
WPS-admin-log-dir = @R@/https-admserv/logs
WPS-webpub-log-dir = @R@/plugins/content_mgr/logs

)";

// OLDFILE and NEWFILE must reach the file as they stand, percent signs included.
const char kClusterFilter[] = "#\n"
                              "# Filter specification for receiving cluster file transfer\n"
                              "#\n"
                              "FILTER=filterwebpub %OLDFILE% %NEWFILE%\n";

// The whole text expected when no language list exists. [en] is the one language section not
// commented out, and [default] points to it by name.
const char kLanguageConf[] = "# This file has language information for search\n"
                             "[en]\n"
                             "name = English (ISO-8859-1)\n"
                             "lang = english;8859\n"
                             "charset = iso-8859-1\n"
                             "cjk = N\n"
                             "\n"
                             "# Uncomment the following section for better\n"
                             "# accented character support\n"
                             "#[en-qx]\n"
                             "#name = English QX (ISO-8859-1)\n"
                             "#lang = english-qx;8859\n"
                             "#charset = iso-8859-1\n"
                             "#cjk = N\n"
                             "#encode850 = N\n"
                             "\n"
                             "[default]\n"
                             "name = en\n";

// A new list is a comment line and nothing else, so an instance starts without any collection.
const char kDblistIni[] = "# This file has configuration information for search collections\n";

// Replaces each occurrence, working on its own copy of text. The string from must not be empty, as
// find would then match for ever.
std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // Moving on by the length of to skips what was just inserted, so a replacement that contains
    // from is not replaced again: turning a into aa in "a" gives "aa" and ends.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Builds the expected webpub.conf by filling the markers of kWebPubConf. For id two, @R@/@N@/logs
// becomes https-two/logs under the root R. The values must be free of markers, since one filled in
// early would be expanded by a later replacement.
std::string webpub_conf(const std::string &R, const std::string &id, const std::string &host,
                        const std::string &port, const std::string &docs)
{
    std::string t = replace_all(kWebPubConf, "@S@", R + "/plugins/search");
    t = replace_all(t, "@N@", "https-" + id);
    t = replace_all(t, "@HOST@", host);
    t = replace_all(t, "@PORT@", port);
    t = replace_all(t, "@DOCS@", docs);
    return replace_all(t, "@R@", R);
}

// Gives each instance a document root of its own, /srv/www or /srv/two, so that a test can tell
// when one instance received the other's value.
void make_instance(ServerRoot &sr, const std::string &id)
{
    sr.write("https-" + id + "/config/obj.conf", "NameTrans fn=document-root root=\"/srv/" + id + "\"\n");
    // Left empty, but it has to exist: without backups.conf createWebPubConfig stops with "Cannot
    // create backup tree."
    sr.write("https-" + id + "/conf_bk/backups.conf", "");
}

// These lie under plugins and not under an instance, so all instances share them and a later
// installation must find them as the first left them.
const char *const kSharedDirectories[] = {"plugins/content_mgr/archive", "plugins/content_mgr/tmp",
                                          "plugins/content_mgr/logs", "plugins/search/admin"};

// Calls createWebPubConfig directly, for one instance at a time. The fixture adds no set-up, so a
// test that needs the instance's directories calls prepare_instance itself or builds them by hand.
class WebPubConfigTest : public InstanceTest {};

TEST_F(WebPubConfigTest, WritesTheConfigurationDirectoriesAndLists)
{
    prepare_instance();
    ASSERT_EQ(message(createWebPubConfig(&cf)), "(null)");

    // The defaults: the machine's name, port 80, the root's docs directory.
    const std::string expected = webpub_conf(sr.root(), "www", "www.example.com", "80", sr.root() + "/docs");
    EXPECT_EQ(sr.read("https-www/config/webpub.conf"), expected);
    // The live file and the copy in conf_bk have to hold the same text.
    EXPECT_EQ(sr.read("https-www/conf_bk/webpub.conf"), expected);
    EXPECT_EQ(sr.mode("https-www/conf_bk/webpub.conf"), 0644u);
    EXPECT_EQ(sr.read("https-www/config/webpub.conf.clfilter"), kClusterFilter);
    // One entry ties the name webpub.conf to its copy and to the live file.
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"),
              expected_backups_conf(sr, {{"webpub.conf", "https-www/conf_bk/webpub.conf", "https-www/config/webpub.conf"}}));

    for (const char *dir : kSharedDirectories)
        EXPECT_EQ(sr.mode(dir), 0755u) << dir;
    EXPECT_EQ(sr.read("plugins/search/admin/language.conf"), kLanguageConf);
    // The complete listing, so a temporary file left under search would fail here.
    EXPECT_EQ(sr.list("https-www/search"),
              (std::vector<std::string>{"admin", "admin/dblist.ini", "collections"}));
    EXPECT_EQ(sr.mode("https-www/search/collections"), 0755u);
    EXPECT_EQ(sr.read("https-www/search/admin/dblist.ini"), kDblistIni);

    // Only the superuser can hand files to another user, so an ordinary run has nothing to check.
    if (geteuid() == 0) {
        // The server user receives the directories the search service writes.
        const long nobody = static_cast<long>(unprivileged_uid());
        for (const char *p : {"https-www/search/collections", "https-www/search/admin", "https-www/search/admin/dblist.ini",
                              "plugins/content_mgr/archive", "plugins/content_mgr/tmp", "plugins/content_mgr/logs"})
            EXPECT_EQ(owner_of(sr.path(p)), nobody) << p;
        // The shared language list is left out of that: it stays with the superuser who ran the
        // installation.
        EXPECT_EQ(owner_of(sr.path("plugins/search/admin/language.conf")), 0);
    }
}

TEST_F(WebPubConfigTest, RecordValuesAreWrittenAsTheyStand)
{
    prepare_instance();
    cf.server_name = sr.keep("search.example.org");
    // Percent sequences would be consumed or misread if a record value were used as a printf
    // format. The null result also shows that createWebPubConfig does not check that the port is a
    // number.
    cf.port = sr.keep("8%s1");
    cf.doc_root = sr.keep("/srv/100%d");
    ASSERT_EQ(message(createWebPubConfig(&cf)), "(null)");
    EXPECT_EQ(sr.read("https-www/config/webpub.conf"),
              webpub_conf(sr.root(), "www", "search.example.org", "8%s1", "/srv/100%d"));
}

TEST_F(WebPubConfigTest, ExistingListsAreKeptAndTheConfigurationRewritten)
{
    prepare_instance();
    // The literal is split after the escape because a hexadecimal escape takes every hex digit
    // that follows, and the a of ais would be one of them. The byte outside ASCII also has to
    // survive the run unchanged.
    const std::string languages = "[fr]\nname = Fran\xe7" "ais\n";
    const std::string collections = "[web_htm]\npath=/x\n";
    // The narrow mode 0600 shows that the kept file is not given new permissions either.
    sr.write("plugins/search/admin/language.conf", languages, 0600);
    sr.write("https-www/search/admin/dblist.ini", collections);
    // webpub.conf, unlike the two lists, is replaced. The comparison covers the whole file, so an
    // old tail left behind the new text would fail it.
    sr.write("https-www/config/webpub.conf", std::string(9000, 'x'));
    ASSERT_EQ(message(createWebPubConfig(&cf)), "(null)");
    EXPECT_EQ(sr.read("plugins/search/admin/language.conf"), languages);
    EXPECT_EQ(sr.mode("plugins/search/admin/language.conf"), 0600u);
    EXPECT_EQ(sr.read("https-www/search/admin/dblist.ini"), collections);
    EXPECT_EQ(sr.read("https-www/config/webpub.conf"),
              webpub_conf(sr.root(), "www", "www.example.com", "80", sr.root() + "/docs"));
}

TEST_F(WebPubConfigTest, SecondInstanceReusesTheSharedParts)
{
    prepare_instance();
    ASSERT_EQ(message(createWebPubConfig(&cf)), "(null)");
    // Marks: a rewritten language list or a recreated directory would lose them.
    sr.write("plugins/search/admin/language.conf", "kept\n");
    sr.write("plugins/content_mgr/archive/item", "kept\n");

    make_instance(sr, "two");
    sr.mkdir("https-two/config");
    // Only the identifier changes in the record: paths under https-www move to https-two, while
    // those under plugins stay the same.
    cf.server_id = sr.keep("two");
    ASSERT_EQ(message(createWebPubConfig(&cf)), "(null)");
    EXPECT_EQ(sr.read("plugins/search/admin/language.conf"), "kept\n");
    EXPECT_EQ(sr.read("plugins/content_mgr/archive/item"), "kept\n");
    EXPECT_EQ(sr.read("https-two/search/admin/dblist.ini"), kDblistIni);
    EXPECT_TRUE(sr.exists("https-two/search/collections"));
    // The document root is still the record's default although obj.conf names /srv/two:
    // createWebPubConfig goes by the record, whereas an installWebPub run ends up with the value
    // from obj.conf.
    EXPECT_EQ(sr.read("https-two/config/webpub.conf"),
              webpub_conf(sr.root(), "two", "www.example.com", "80", sr.root() + "/docs"));
}

TEST_F(WebPubConfigTest, Failures)
{
    // Each case spoils one thing in an otherwise complete instance, and the message tells which
    // step stopped. With no config directory it is the filter that is named, so the filter must be
    // written before webpub.conf.
    const struct {
        const char *what;
        void (*prepare)(ServerRoot &);
        const char *result;
    } cases[] = {
        {"no backups.conf", [](ServerRoot &s) { s.remove("https-www/conf_bk/backups.conf"); },
         "Cannot create backup tree."},
        // The cluster filter's message has no full stop, the others have one.
        {"no config directory", [](ServerRoot &s) { s.remove("https-www/config"); },
         "Cannot write to @R@/https-www/config/webpub.conf.clfilter (No such file or directory)"},
        {"full disk under the filter",
         [](ServerRoot &) { FileFaults::current()->full_disk_for("webpub.conf.clfilter"); },
         "Cannot write to @R@/https-www/config/webpub.conf.clfilter (No space left on device)"},
        {"full disk under webpub.conf",
         [](ServerRoot &) { FileFaults::current()->full_disk_for("webpub.conf"); },
         "Cannot write to @R@/https-www/config/webpub.conf (No space left on device)."},
        {"working copy is a directory", [](ServerRoot &s) { s.mkdir("https-www/conf_bk/webpub.conf"); },
         "Cannot open file @R@/https-www/conf_bk/webpub.conf for writing (Is a directory)"},
        {"content store is a file", [](ServerRoot &s) { s.write("plugins/content_mgr", ""); },
         "mkdir @R@/plugins/content_mgr/archive failed (Not a directory)"},
        {"language list cannot be written",
         [](ServerRoot &s) {
             // A link whose target does not exist passes for a missing list, so writing is tried
             // and fails on the absent directory. Removed permissions would not do, because the
             // superuser is not held by them.
             s.mkdir("plugins/search/admin");
             (void)symlink("/nonexistent-ost/language.conf", s.path("plugins/search/admin/language.conf").c_str());
         },
         "Cannot write to @R@/plugins/search/admin/language.conf (No such file or directory)."},
        {"instance search directory is a file", [](ServerRoot &s) { s.write("https-www/search", ""); },
         "mkdir @R@/https-www/search/collections failed (Not a directory)"},
        {"collection list cannot be written",
         [](ServerRoot &s) {
             // The same device for the instance's list; admin must be there first to hold the
             // link.
             s.mkdir("https-www/search/admin");
             (void)symlink("/nonexistent-ost/dblist.ini", s.path("https-www/search/admin/dblist.ini").c_str());
         },
         "Cannot write to @R@/https-www/search/admin/dblist.ini (No such file or directory)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ServerRoot fresh;
        DefaultRecord rec(fresh);
        // Built by hand because prepare_instance takes no argument and so cannot be pointed at the
        // root made for this case.
        fresh.mkdir("https-www/config");
        fresh.mkdir("https-www/conf_bk");
        fresh.write("https-www/conf_bk/backups.conf", "");
        // Has to exist before prepare runs: the lambdas capture nothing, so the full-disk cases
        // reach this object through FileFaults::current().
        FileFaults faults;
        c.prepare(fresh);
        EXPECT_EQ(message(createWebPubConfig(&rec.cf)), replace_all(c.result, "@R@", fresh.root()));
    }
}

TEST_F(WebPubConfigTest, FailedRegistration)
{
    // A colon in the identifier is accepted until webpub.conf is to be entered in the backups.
    // This message names the step but no system error.
    cf.server_id = sr.keep("w:w");
    sr.mkdir("https-w:w/config");
    sr.write("https-w:w/conf_bk/backups.conf", "");
    EXPECT_EQ(message(createWebPubConfig(&cf)), "Could not add webpub.conf to backups");
}

TEST_F(WebPubConfigTest, OrdinaryUserKeepsTheDirectories)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to switch to an ordinary user";
    prepare_instance();
    // The tree goes to the ordinary user first, since the child has to create directories and
    // files inside it.
    ASSERT_EQ(chown_tree(sr.base().c_str(), unprivileged_uid(), unprivileged_gid()), 0);
    // As an ordinary user the server user cannot be given anything.
    cf.server_user = sr.keep("root");
    ChildResult r = as_ordinary_user([&]() -> std::string { return message(createWebPubConfig(&cf)); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.value, "(null)");
    // What the child created stays its own: a hand-over that is not possible is no failure.
    const long nobody = static_cast<long>(unprivileged_uid());
    for (const char *p : {"https-www/search/collections", "https-www/search/admin", "plugins/content_mgr/archive"})
        EXPECT_EQ(owner_of(sr.path(p)), nobody) << p;
}

// Two complete instances and an administration server for installWebPub to walk through. The
// record carries one identifier, so the second instance has to be found on disk.
class InstallWebPubTest : public InstanceTest {
protected:
    void SetUp() override
    {
        make_instance(sr, "www");
        make_instance(sr, "two");
        // Shares the https- prefix with the instances but has to be left alone, which the listing
        // of https-admserv in the first test confirms.
        sr.mkdir("https-admserv/config");
        cf.selected[COMPONENT_WEBPUB] = 1;
    }
};

TEST_F(InstallWebPubTest, ComponentInstallConfiguresEveryInstanceAndRegisters)
{
    ASSERT_EQ(message(installWebPub(&cf)), "(null)");
    for (const char *id : {"www", "two"}) {
        SCOPED_TRACE(id);
        // Each instance's own document root, read back from its obj.conf.
        EXPECT_EQ(sr.read(std::string("https-") + id + "/config/webpub.conf"),
                  webpub_conf(sr.root(), id, "www.example.com", "80", std::string("/srv/") + id));
        EXPECT_EQ(sr.read(std::string("https-") + id + "/search/admin/dblist.ini"), kDblistIni);
    }
    EXPECT_EQ(sr.list("https-admserv"), std::vector<std::string>{"config"});
    // Counted from zero, the 1 stands in field 5.
    EXPECT_EQ(sr.read("setup/installed.pkg"), "0:0:0:0:0:1:0:0:");
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
}

TEST_F(InstallWebPubTest, UnknownServerUserStopsBeforeAnyInstance)
{
    cf.server_user = sr.keep("no-such-user-ost");
    EXPECT_EQ(message(installWebPub(&cf)), "The server can't find user no-such-user-ost, please create it.");
    // No instance file, no shared directory and no registration: the user has to be looked up
    // before the first write.
    EXPECT_FALSE(sr.exists("https-www/config/webpub.conf"));
    EXPECT_FALSE(sr.exists("plugins"));
    EXPECT_FALSE(sr.exists("setup/installed.pkg"));
}

} // namespace
} // namespace ost_test
