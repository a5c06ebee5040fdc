// obj.conf: defaults, every override of the record, the Java parts, and
// the failures both configuration writers share.
#include "instance_fixture.h"
#include "file_faults.h"

#include "install/backup/backup_tree.h"
#include "install/server/kestal_conf.h"
#include "install/server/obj_conf.h"

#include <functional>
#include <unistd.h>

namespace ost_test {
namespace {

// Differs from the kestal.conf filter only in the program named, filterobj. It holds no @R@ and is
// compared without fill().
const char kObjFilter[] =
    "#\n"
    "# Filter specification for receiving cluster file transfer\n"
    "#\n"
    "FILTER=filterobj %OLDFILE% %NEWFILE%\n";

// obj.conf of the default record without the Java component.
const char kDefaultObj[] =
    "\n"
    "Init fn=flex-init access=\"@R@/https-www/logs/access\" format.access=\"%Ses->client.ip% - "
    "%Req->vars.auth-user% [%SYSDATE%] \\\"%Req->reqpb.clf-request%\\\" %Req->srvhdrs.clf-status% "
    "%Req->srvhdrs.content-length%\"\n"
    "Init fn=load-types mime-types=mime.types\n"
    "\n"
    "<Object name=default>\n"
    "NameTrans fn=pfx2dir from=/qx-icons dir=\"@R@/qx-icons\" name=\"ky-internal\"\n"
    "NameTrans fn=pfx2dir from=/tz-icons dir=\"@R@/qx-icons\" name=\"ky-internal\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/help\" dir=\"@R@/manual/https/ug\" name=\"ky-internal\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/manual\" dir=\"@R@/manual/https\" name=\"ky-internal\"\n"
    "NameTrans fn=document-root root=\"@R@/docs\"\n"
    "PathCheck fn=unix-uri-clean\n"
    "PathCheck fn=\"check-acl\" acl=\"default\"\n"
    "PathCheck fn=find-pathinfo\n"
    "PathCheck fn=find-index index-names=\"index.html,home.html\"\n"
    "ObjectType fn=type-by-extension\n"
    "ObjectType fn=force-type type=text/plain\n"
    "Service method=(GET|HEAD) type=kestal-internal/imagemap fn=imagemap\n"
    "Service method=(GET|HEAD) type=kestal-internal/directory fn=index-common\n"
    "Service method=(GET|HEAD|POST) type=*~kestal-internal/* fn=send-file\n"
    "AddLog fn=flex-log name=\"access\"\n"
    "</Object>\n"
    "\n"
    "<Object name=cgi>\n"
    "ObjectType fn=force-type type=kestal-internal/cgi\n"
    "Service fn=send-cgi\n"
    "</Object>\n"
    "\n"
    "<Object name=\"ky-internal\">\n"
    "PathCheck fn=\"check-acl\" acl=\"ky-internal\"\n"
    "</Object>\n"
    "\n";

// Java selected with a JDK, and every override set. The override texts
// carry printf conversions to show that they are written unformatted.
const char kOverriddenObj[] =
    "\n"
    "Init fn=init-clf P-init-clf\n"
    "Init fn=\"load-types\" P-load-types\n"
    "Init fn=\"load-modules\" shlib=\"@R@/bin/https/lib/libQXServletPlugin.so\" "
    "funcs=\"QXServletEarlyInit,QXServletLateInit,QXServletNameTrans,QXServletService\" "
    "shlib_flags=\"(global|now)\"\n"
    "Init fn=\"QXServletEarlyInit\" EarlyInit=yes\n"
    "Init fn=\"QXServletLateInit\"  LateInit=yes\n"
    "T-init-extra %s %d 100%\n"
    "\n"
    "<Object name=default>\n"
    "NameTrans fn=\"QXServletNameTrans\" name=\"servlet\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/servlet\" dir=\"/srv/pages/servlet\" name=\"ServletByExt\"\n"
    "NameTrans fn=\"pfx2dir\" P-qx-icons\n"
    "NameTrans fn=\"pfx2dir\" P-tz-icons\n"
    "NameTrans fn=\"pfx2dir\" from=\"/help\" dir=\"@R@/manual/https/ug\" name=\"ky-internal\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/manual\" dir=\"@R@/manual/https\" name=\"ky-internal\"\n"
    "T-nametrans-extra\n"
    "T-document-root\n"
    "PathCheck fn=unix-uri-clean\n"
    "PathCheck fn=\"check-acl\" acl=\"default\"\n"
    "PathCheck fn=\"find-pathinfo\" P-find-pathinfo\n"
    "PathCheck fn=\"find-index\" P-find-index\n"
    "T-pathcheck-extra\n"
    "ObjectType fn=\"type-by-extension\" P-type-by-extension\n"
    "ObjectType fn=\"force-type\" P-force-type\n"
    "T-objecttype-extra\n"
    "Service type=\"kestal-internal/jsp\" fn=\"QXServletService\"\n"
    "T-service-extra\n"
    "Service fn=\"imagemap\" P-imagemap\n"
    "Service fn=\"index-common\" P-index-common\n"
    "Service fn=\"send-file\" P-send-file\n"
    "AddLog fn=\"common-log\" P-common-log\n"
    "T-default-extra\n"
    "</Object>\n"
    "\n"
    "<Object name=cgi>\n"
    "ObjectType fn=\"force-type\" P-cgi-force-type\n"
    "Service fn=\"send-cgi\" P-send-cgi\n"
    "T-cgi-extra\n"
    "</Object>\n"
    "\n"
    "<Object name=\"servlet\">\n"
    "ObjectType fn=force-type type=text/html\n"
    "Service fn=\"QXServletService\"\n"
    "</Object>\n"
    "\n"
    "<Object name=\"jsp\">\n"
    "Service fn=\"QXServletService\"\n"
    "</Object>\n"
    "\n"
    "<Object name=\"ServletByExt\">\n"
    "ObjectType fn=force-type type=kestal-internal/servlet\n"
    "Service type=\"kestal-internal/servlet\" fn=\"QXServletService\"\n"
    "</Object>\n"
    "\n"
    "<Object name=\"ky-internal\">\n"
    "PathCheck fn=\"check-acl\" acl=\"ky-internal\"\n"
    "</Object>\n"
    "\n"
    "T-trailer";

// The only registration create_obj makes; unlike create_kestal it has no ACL entry ahead of its
// own.
const Registered kObjEntry{"obj.conf", "https-www/conf_bk/obj.conf", "https-www/config/obj.conf"};

// Adds one helper to the shared fixture, so that a test changes cf, calls write_obj() and compares
// the returned text with a filled template.
class ObjTest : public InstanceTest {
protected:
    // Runs one full cycle on the current cf: open the tree, write, close it, and return the live
    // file with its real paths. It can be called repeatedly in a test, each call writing obj.conf
    // again.
    std::string write_obj()
    {
        ADM_bkTree *tree = open_tree();
        const char *msg = create_obj(&cf, tree);
        // EXPECT is used because the ASSERT macros need a function returning void. The streamed
        // msg is evaluated only when the check fails, and then it is not null.
        EXPECT_EQ(msg, nullptr) << msg;
        instADM_bk_done(tree);
        return sr.read("https-www/config/obj.conf");
    }
};

TEST_F(ObjTest, DefaultRecordWritesEveryFileByteForByte)
{
    // This call creates what the lines below inspect, so it has to come first.
    EXPECT_EQ(write_obj(), fill(kDefaultObj));
    EXPECT_EQ(sr.read("https-www/config/obj.conf.clfilter"), kObjFilter);
    EXPECT_EQ(sr.read("https-www/conf_bk/obj.conf"), fill(kDefaultObj));
    EXPECT_EQ(sr.mode("https-www/conf_bk/obj.conf"), 0644u);
    EXPECT_EQ(sr.read("https-www/conf_bk/backups.conf"), expected_backups_conf(sr, {kObjEntry}));
}

TEST_F(ObjTest, EveryOverrideOfTheRecordIsWritten)
{
    // Java together with a JDK directory gives the full servlet set, including the
    // kestal-internal/jsp service line, which is missing when jdk_dir is null or empty.
    cf.selected[COMPONENT_JAVA] = 1;
    cf.jdk_dir = sr.keep("/opt/jdk");
    // Still visible although obj_document_root replaces the document-root line: the /servlet
    // mapping is built from it, giving dir="/srv/pages/servlet".
    cf.doc_root = sr.keep("/srv/pages");
    // Values starting with P- are parameters put after a directive the writer supplies; those
    // starting with T- are complete text copied as it stands. obj_init_clf wins over
    // obj_flex_init, so P-flex-init is absent from the expected file.
    cf.obj_init_clf = sr.keep("P-init-clf");
    cf.obj_flex_init = sr.keep("P-flex-init");
    cf.obj_load_types = sr.keep("P-load-types");
    cf.obj_init_extra = sr.keep("T-init-extra %s %d 100%\n");
    cf.obj_qx_icons = sr.keep("P-qx-icons");
    cf.obj_tz_icons = sr.keep("P-tz-icons");
    // Whole-text overrides carry their own line end, since the writer adds none. Without it the
    // next directive would continue on the same line.
    cf.obj_document_root = sr.keep("T-document-root\n");
    cf.obj_nametrans_extra = sr.keep("T-nametrans-extra\n");
    cf.obj_find_pathinfo = sr.keep("P-find-pathinfo");
    cf.obj_find_index = sr.keep("P-find-index");
    cf.obj_pathcheck_extra = sr.keep("T-pathcheck-extra\n");
    cf.obj_type_by_extension = sr.keep("P-type-by-extension");
    cf.obj_force_type = sr.keep("P-force-type");
    cf.obj_objecttype_extra = sr.keep("T-objecttype-extra\n");
    // The override replaces all default parameters, not just some: "method=(GET|HEAD)
    // type=kestal-internal/imagemap" disappears and the line becomes Service fn="imagemap"
    // P-imagemap.
    cf.obj_imagemap = sr.keep("P-imagemap");
    cf.obj_index_common = sr.keep("P-index-common");
    cf.obj_send_file = sr.keep("P-send-file");
    cf.obj_service_extra = sr.keep("T-service-extra\n");
    // Takes precedence over both obj_flex_log and obj_addlog_text: the expected file has a single
    // AddLog line, the common-log one.
    cf.obj_common_log = sr.keep("P-common-log");
    cf.obj_flex_log = sr.keep("P-flex-log");
    cf.obj_addlog_text = sr.keep("T-addlog-text\n");
    cf.obj_default_extra = sr.keep("T-default-extra\n");
    cf.obj_cgi_force_type = sr.keep("P-cgi-force-type");
    cf.obj_send_cgi = sr.keep("P-send-cgi");
    cf.obj_cgi_extra = sr.keep("T-cgi-extra\n");
    // Without a line end on purpose: the expected file stops right after this text, which shows
    // that the trailer comes last and nothing is appended.
    cf.obj_trailer = sr.keep("T-trailer");
    EXPECT_EQ(write_obj(), fill(kOverriddenObj));
}

// Replaces the one occurrence of from in text with to.
std::string with(std::string text, const std::string &from, const std::string &to)
{
    // Finds the first match only, so from must be long enough to name one place in the text.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // replace() at npos would throw std::out_of_range; the failed check above is already recorded,
    // so the text is returned unchanged.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(ObjTest, SingleChoicesAgainstTheDefaultFile)
{
    // Starts with the blank line that opens the default file. The obj_flex_init replacement has
    // none, so the expected file then begins directly with Init.
    const std::string flex_init_line =
        "\nInit fn=flex-init access=\"@R@/https-www/logs/access\" format.access=\"%Ses->client.ip% - "
        "%Req->vars.auth-user% [%SYSDATE%] \\\"%Req->reqpb.clf-request%\\\" %Req->srvhdrs.clf-status% "
        "%Req->srvhdrs.content-length%\"\n";
    const std::string addlog = "AddLog fn=flex-log name=\"access\"\n";
    // Ends with the opening tag of the ky-internal object, the very text it is put in place of;
    // the effect is to insert the three servlet objects before it.
    const std::string servlet_objects =
        "<Object name=\"servlet\">\nObjectType fn=force-type type=text/html\nService fn=\"QXServletService\"\n"
        "</Object>\n\n<Object name=\"jsp\">\nService fn=\"QXServletService\"\n</Object>\n\n"
        "<Object name=\"ServletByExt\">\nObjectType fn=force-type type=kestal-internal/servlet\n"
        "Service type=\"kestal-internal/servlet\" fn=\"QXServletService\"\n</Object>\n\n"
        "<Object name=\"ky-internal\">";
    const std::string load_modules =
        "Init fn=load-types mime-types=mime.types\n"
        "Init fn=\"load-modules\" shlib=\"@R@/bin/https/lib/libQXServletPlugin.so\" "
        "funcs=\"QXServletEarlyInit,QXServletLateInit,QXServletNameTrans,QXServletService\" "
        "shlib_flags=\"(global|now)\"\nInit fn=\"QXServletEarlyInit\" EarlyInit=yes\n"
        "Init fn=\"QXServletLateInit\"  LateInit=yes\n";
    // The /servlet directory lies under the default document root, @R@/docs, which this test
    // leaves unchanged.
    const std::string servlet_nametrans =
        "<Object name=default>\nNameTrans fn=\"QXServletNameTrans\" name=\"servlet\"\n"
        "NameTrans fn=\"pfx2dir\" from=\"/servlet\" dir=\"@R@/docs/servlet\" name=\"ServletByExt\"\n";
    // Java without a JDK: everything but the JSP service.
    auto java_without_jsp = [&](const std::string &text) {
        // Each replacement contains its own anchor again, so these three steps insert text without
        // losing a line. No step adds a second copy of an anchor used later.
        std::string t = with(text, "Init fn=load-types mime-types=mime.types\n", load_modules);
        t = with(t, "<Object name=default>\n", servlet_nametrans);
        return with(t, "<Object name=\"ky-internal\">", servlet_objects);
    };

    const struct {
        const char *what;
        std::function<void(server_config_s &)> set;
        // Derives the expected file from the default template while it still has its @R@ marks;
        // fill() is applied afterwards, which is why the replacement texts use @R@ too.
        std::function<std::string(const std::string &)> expect;
    } cases[] = {
        {"flex-init parameters", [&](server_config_s &c) { c.obj_flex_init = sr.keep("P %s"); },
         [&](const std::string &t) { return with(t, flex_init_line, "Init fn=\"flex-init\" P %s\n"); }},
        {"flex-log parameters", [&](server_config_s &c) {
             // With both set, the flex-log parameters win and the directive text is not written.
             c.obj_flex_log = sr.keep("P-flex");
             c.obj_addlog_text = sr.keep("T-ignored\n");
         },
         [&](const std::string &t) { return with(t, addlog, "AddLog fn=\"flex-log\" P-flex\n"); }},
        {"log directive text", [&](server_config_s &c) { c.obj_addlog_text = sr.keep("AddLog fn=x 5%d"); },
         [&](const std::string &t) { return with(t, addlog, "AddLog fn=x 5%d"); }},
        {"dns nolog", [&](server_config_s &c) { c.dns = "nolog"; },
         [&](const std::string &t) { return with(t, addlog, "AddLog fn=flex-log name=\"access\" iponly=1\n"); }},
        {"dns on", [&](server_config_s &c) { c.dns = "on"; }, [&](const std::string &t) { return t; }},
        {"java selected, no jdk", [&](server_config_s &c) { c.selected[COMPONENT_JAVA] = 1; }, java_without_jsp},
        {"java installed, empty jdk", [&](server_config_s &c) {
             // An installed Java counts like a selected one, and an empty jdk_dir like a null one:
             // the expected text is the same as in the row before.
             c.installed[COMPONENT_JAVA] = 1;
             c.jdk_dir = sr.keep("");
         },
         java_without_jsp},
        {"jdk without java", [&](server_config_s &c) { c.jdk_dir = sr.keep("/opt/jdk"); },
         [&](const std::string &t) { return t; }},
    };
    for (const auto &c : cases) {
        // cf refers to the fixture's record, so a row's changes would carry over into the next
        // one. Copying the structure back after the comparison starts each row from the defaults.
        server_config_s saved = cf;
        c.set(cf);
        EXPECT_EQ(write_obj(), fill(c.expect(kDefaultObj))) << c.what;
        cf = saved;
    }
}

// The failures create_kestal and create_obj share, for both writers.
TEST_F(ObjTest, WriterFailures)
{
    // Both writers share one signature, so the same failure steps run for each; only the file name
    // and the registration message differ.
    const struct {
        const char *file;
        const char *(*writer)(server_config_s *, ADM_bkTree *);
        const char *registration_message;
    } writers[] = {{"kestal.conf", create_kestal, "Could not add kestal.conf to backups"},
                   {"obj.conf", create_obj, "Could not add obj.conf to backups"}};
    for (const auto &w : writers) {
        const std::string conf = std::string("https-www/config/") + w.file;
        SCOPED_TRACE(w.file);

        // No config directory: the filter is the first thing that fails.
        sr.remove("https-www");
        // The tree is opened by hand here because open_tree() would run prepare_instance() and
        // make the instance's directories again.
        sr.mkdir("https-www/conf_bk");
        sr.write("https-www/conf_bk/backups.conf", "");
        ADM_bkTree *tree = instADM_bk_initTree(sr.root().c_str(), sr.path("https-www/conf_bk/backups.conf").c_str(), 0, 1);
        // message() turns a null result into "(null)", so an unexpected success shows up as a text
        // mismatch.
        EXPECT_EQ(message(w.writer(&cf, tree)),
                  fill("Cannot write to @R@/" + conf + ".clfilter (No such file or directory)"));
        instADM_bk_done(tree);

        // A full disk under the file itself: reported, the filter stays and
        // the file keeps what it had.
        tree = open_tree();
        // Gives the file earlier contents, so that a write failing halfway can be told from one
        // that leaves the old file alone.
        sr.write(conf, "previous\n");
        {
            FileFaults faults;
            faults.full_disk_for(w.file);
            EXPECT_EQ(message(w.writer(&cf, tree)), fill("Cannot write to @R@/" + conf + " (No space left on device)"));
        }
        EXPECT_TRUE(sr.exists(conf + ".clfilter"));
        EXPECT_EQ(sr.read(conf), "previous\n");
        EXPECT_EQ(sr.list("https-www/config"), (std::vector<std::string>{w.file, std::string(w.file) + ".clfilter"}));
        instADM_bk_done(tree);
        sr.remove(conf);

        // No backup directory: the working copy's message is passed up.
        tree = open_tree();
        // Removed only after open_tree(), which would otherwise make the directory again.
        sr.remove("https-www/conf_bk");
        EXPECT_EQ(message(w.writer(&cf, tree)),
                  fill(std::string("Cannot open file @R@/https-www/conf_bk/") + w.file +
                       " for writing (No such file or directory)"));
        instADM_bk_done(tree);

        // A read-only tree refuses the registration.
        prepare_instance();
        // The third argument is 1 here and 0 above: that is what makes the tree read-only.
        // prepare_instance() has just put back the conf_bk removed in the previous step.
        tree = instADM_bk_initTree(sr.root().c_str(), sr.path("https-www/conf_bk/backups.conf").c_str(), 1, 1);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(message(w.writer(&cf, tree)), w.registration_message);
        // The working copy is made before the registration is tried, so it exists even though the
        // writer reports a failure.
        EXPECT_TRUE(sr.exists(std::string("https-www/conf_bk/") + w.file));
        instADM_bk_done(tree);
    }
}

} // namespace
} // namespace ost_test
