/*
 * webpub_config.cpp — the web publishing component (component 5):
 * installWebPub, the configuration of one instance (createWebPubConfig)
 * and its writer of webpub.conf.
 *
 * An instance gets its own webpub.conf, search collections directory and
 * collection list (dblist.ini); the content store's archive, temporary and
 * log directories and the search language list belong to the server root
 * and are shared by every instance. The search engine, its pattern files,
 * the loader library and the document filters named in webpub.conf belong
 * to the product's distribution.
 */
#include "install/server/components.h"

#include "driver/package_registry.h"
#include "install/backup/backup_tree.h"
#include "install/server/internal/component_files.h"
#include "install/server/internal/component_messages.h"
#include "install/server/internal/config_lines.h"
#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"
#include "install/server/server_install.h"
#include "install/util/install_helpers.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

using ost_server::text;

namespace {

// Suffix of the shared libraries the search service loads.
const char kSharedLibrarySuffix[] = ".so";

// What a line of webpub.conf has put into its "%s" places, in order.
enum Inserted {
    // Every enumerator needs a case in the switch of webpub_text. That switch has no default, so a
    // value without a case would produce an empty line instead of its text.
    kNothing,      // written exactly as it stands, percent signs included
    kRoot,         // the server root
    kSearch,       // <root>/plugins/search
    // Two values go in here, in this order: with root /opt/k and id web1,
    // "%s/%s/logs/qxloader.log" becomes /opt/k/https-web1/logs/qxloader.log.
    kRootInstance, // the server root, then https-<id>
    kSearchSuffix, // <root>/plugins/search, then ".so"
    kSuffix,       // ".so"
    kDblist,       // the instance's collection list
    kReferer,      // server_name, then port
    kDocRoot,      // doc_root
};

// One output line without its newline. The number of "%s" places in text has to agree with the
// number of values webpub_text passes for inserted: a surplus place stays in the file as a literal
// "%s", and a surplus value is dropped without notice.
struct Line {
    const char *text;
    Inserted inserted;
};

// The order of the table is the order of the file, and a key belongs to the bracketed section
// above it, so moving a line across a section heading changes its meaning. An empty text gives a
// blank line. Several paths have a counterpart in configure_instance, which creates the archive,
// tmp, logs, collections and search admin directories and the two list files. A path changed here
// has to be changed there as well.
const Line kWebPubConf[] = {
    {"[QX-content-store]", kNothing},
    {"WPS-verctl-state = off", kNothing},
    {"WPS-verctl-archDir = %s/plugins/content_mgr/archive", kRoot},
    {"WPS-linkmgt-state = off", kNothing},
    {"WPS-linkmgt-auto-update = off", kNothing},
    {"WPS-linkmgt-attrib-size = 1024", kNothing},
    {"WPS-converter-size-limit = 3", kNothing},
    {"WPS-content-store-state = off", kNothing},
    {"WPS-webpub-stopped-agents = true", kNothing},
    {"WPS-ui-dir = %s/plugins/content_mgr/ui", kRoot},
    {"WPS-webpub-admin= %s/plugins/content_mgr/admin", kRoot},
    {"WPS-verctl-image-dir = %s/plugins/content_mgr", kRoot},
    {"WPS-field-map = %s/plugins/content_mgr/admin/field.map", kRoot},
    {"QX-tmp-dir = %s/plugins/content_mgr/tmp", kRoot},
    {"", kNothing},
    {"[QX-content-store-ps]", kNothing},
    {"WPS-ps-pat= /text/main.pat", kNothing},
    {"WPS-toc-pat = /text/TOC.pat", kNothing},
    {"WPS-sys-ps-pat= /text/sys-prop.pat", kNothing},
    {"WPS-dir-toc-pat = /text/dirtoc.pat", kNothing},
    {"WPS-dir-ps-pat = /text/dirps.pat", kNothing},
    {"WPS-no-usr-av-pat = /text/nousrav.pat", kNothing},
    {"WPS-usr-ps-pat = /text/usrps.pat", kNothing},
    {"WPS-admin-fail-pat = /text/admfail.pat", kNothing},
    {"WPS-ver-pat = /text/version.pat", kNothing},
    {"WPS-no-ver-pat = /text/nover.pat", kNothing},
    {"WPS-ver-diff-err-pat = /text/differr.pat", kNothing},
    {"", kNothing},
    {"[WPS-collections]", kNothing},
    {"WPS-webhtm-coll = web_htm", kNothing},
    {"", kNothing},
    {"[QX-loader]", kNothing},
    {"QX-loader-lib = %s/bin/libseldr%s", kSearchSuffix},
    {"QX-collection-root = %s/%s/search/collections", kRootInstance},
    {"QX-ascii-style-path = %s/common/style", kSearch},
    {"QX-html-style-path = %s/common/style/html", kSearch},
    {"QX-news-style-path = %s/common/style/news", kSearch},
    {"QX-mail-style-path = %s/common/style/mail", kSearch},
    {"QX-pdf-style-path = %s/common/style/pdf", kSearch},
    {"QX-keyview-path = %s/keyview", kSearch},
    {"QX-keyview-libname = kvhtml%s", kSuffix},
    {"QX-doc-type-file = %s/admin/qxdoctyp.ini", kSearch},
    {"QX-error-msg = %s/admin/qxloader.err", kSearch},
    {"QX-error-file = %s/%s/logs/qxloader.log", kRootInstance},
    {"QX-cgi-convert-path = %s/bin/https/admin/bin/wpsdoccnvt", kRoot},
    {"QX-max-idx-file = 1500000", kNothing},
    {"QX-max-text-attr = 30", kNothing},
    {"QX-max-numeric-attr = 5", kNothing},
    {"QX-max-date-attr = 5", kNothing},
    {"", kNothing},
    {"[QX-search]", kNothing},
    {";initialization (location of Verity common for Verity Search Engine)", kNothing},
    {"QX-initparms = %s/common", kSearch},
    {"QX-dblist-ini = %s", kDblist},
    {"QX-ui-dir = %s/ui", kSearch},
    {"QX-max-sessions = 20", kNothing},
    {"QX-max-records = 20", kNothing},
    {"QX-largest-set = 5000", kNothing},
    {"; maximum size of attribute's value", kNothing},
    {"QX-max-attribute-size = 255", kNothing},
    {"QX-query-pat = /text/QX-query.pat", kNothing},
    {"QX-ms-tocstart = /text/HTML-tocstart.pat", kNothing},
    {"QX-ms-tocend = /text/HTML-tocend.pat", kNothing},
    // The search service's own date format, not a placeholder.
    {"QX-date-time = %b-%d-%Y %H:%M", kNothing},
    {"QX-default-html-title = (Untitled)", kNothing},
    {"; set default search type", kNothing},
    {"QX-search-type = QX-boolean-query", kNothing},
    {"; Location of the language config file which contains the ", kNothing},
    {"; list of languages supported for search", kNothing},
    {"QX-lang-conf= %s/admin/language.conf", kSearch},
    {"; Lock file used when modifying language.conf file", kNothing},
    {"QX-lang-conf-lock=%s/admin/language.lock", kSearch},
    {"; default search engine language and character set", kNothing},
    {"; QX-language = english;8859", kNothing},
    {"; Locations of the userdefs.ini file and the error file", kNothing},
    {"; Used when enabling search from admin", kNothing},
    {"QX-userdefs-db = %s/admin/userdefs.ini", kSearch},
    {"QX-error-db = %s/admin/qxir.err", kSearch},
    {"; set ACL checking on the TOC output (default is YES)", kNothing},
    {"QX-toc-acl-check = Y", kNothing},
    {"; set ACL checking on the collection (default is NO)", kNothing},
    {"QX-collection-acl-check = N", kNothing},
    {"; path to pattern file to use for descriptions (relative to QX-ui-dir)", kNothing},
    {"QX-allow-collection-descriptions = Y", kNothing},
    {"QX-html-descriptions-pat = /text/HTML-descriptions.pat", kNothing},
    {"; strings to output for various collection states", kNothing},
    {"QX-collection-status-unknown-flag = Unknown", kNothing},
    {"QX-collection-open-flag = Open", kNothing},
    {"QX-collection-closed-flag = Close", kNothing},
    {"QX-collection-broken-flag = Broken", kNothing},
    {"; allow for requests for results in RDM format", kNothing},
    {"QX-allow-rdm-results = Y", kNothing},
    {"; RDM description data", kNothing},
    {"QX-rdm-description = Vostrana Ostravelle Server Search Plugin", kNothing},
    {"QX-rdm-maintainer = none", kNothing},
    {"QX-rdm-query-language = verity", kNothing},
    {"QX-rdm-referer = http://%s:%s", kReferer},
    {"QX-rdm-content-types = text/plain,text/html", kNothing},
    {"; set default date input format (choices are MDY (default), DMY, YMD)", kNothing},
    {"QX-date-input-format = MDY", kNothing},
    {"; will use system stat calls to generate size/create-time data", kNothing},
    {"QX-use-system-stat = Y", kNothing},
    {"; default <pre> tag width, when displaying ASCII formatted text", kNothing},
    {"QX-default-pre-width = 132", kNothing},
    {"; output HTML comments containing debug information to the output pages", kNothing},
    {"QX-html-debug = Y", kNothing},
    {"QX-search-state = off", kNothing},
    {"QX-reindex-cron-log = %s/https-admserv/logs/reindexCron.log", kRoot},
    {"QX-update-cron-log = %s/https-admserv/logs/updateCron.log", kRoot},
    {"", kNothing},
    {"[WebPubSearch]", kNothing},
    {"QX-record-pat = /text/HTML-record.pat", kNothing},
    {"QX-tocstart-pat = /text/HTML-tocstart.pat", kNothing},
    {"QX-tocrec-pat = /text/WEBPUB-tocrec.pat", kNothing},
    {"QX-tocend-pat = /text/HTML-tocend.pat", kNothing},
    {"QX-doc-root = %s", kDocRoot},
    {"QX-url-base = /", kNothing},
    {"QX-highlight-start = <b>", kNothing},
    {"QX-highlight-end = </b>", kNothing},
    {"", kNothing},
    {"[WPS-admin]", kNothing},
    {"WPS-admin-log-dir = %s/https-admserv/logs", kRoot},
    {"WPS-webpub-log-dir = %s/plugins/content_mgr/logs", kRoot},
    {"", kNothing},
};

// The shared search language list: English, with the accented-character
// variant as a commented-out sample.
const char kLanguageConf[] =
    "# This file has language information for search\n"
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

// A new instance has no search collections yet.
const char kDblistIni[] = "# This file has configuration information for search collections\n";

// The file name has to agree with the path create_webpub_conf builds for the cluster filter, which
// is config/webpub.conf with .clfilter added.
const ost_server::ConfigFile kWebPubFile{"webpub.conf", true, ost_server::kNoWebPubBackup};

// Puts the values into the "%s" places of a line, in order. Plain
// substitution rather than printf, so a value holding '%' is copied as it
// stands and the table needs no format literals.
std::string fill(const char *line, std::initializer_list<const std::string *> values)
{
    // Only the table line is scanned, never a value already inserted, so a server root that itself
    // contains "%s" does not use up the next value.
    std::string out;
    auto value = values.begin();
    for (const char *p = line; *p; ++p) {
        // Looking at p[1] is within bounds even for a percent sign at the end of the line, because
        // it then reads the terminating null. Once the values are used up, further "%s" places
        // fall through to the else branch and are copied.
        if (p[0] == '%' && p[1] == 's' && value != values.end()) {
            // The list holds pointers, hence the two dereferences: one gives the pointer, the
            // other the string, and the iterator moves on to the next value.
            out += **value++;
            // This steps over the percent sign, and the loop's own increment then steps over the
            // s.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Builds the complete text of webpub.conf in memory and touches no file, so its callers deal with
// write errors separately. All root-based paths come from the root argument, while the instance,
// host, port and document root come from the record.
std::string webpub_text(const std::string &root, server_config_s *cf)
{
    // These strings are named locals because fill receives their addresses, and they have to stay
    // alive for the whole loop.
    const std::string instance = std::string("https-") + text(cf->server_id);
    const std::string search = root + "/plugins/search";
    // configure_instance builds this same path separately when it creates the list. If the two
    // differ, webpub.conf names a collection list that was never created.
    const std::string dblist = root + "/" + instance + "/search/admin/dblist.ini";
    const std::string suffix = kSharedLibrarySuffix;
    const std::string name = text(cf->server_name), port = text(cf->port), doc_root = text(cf->doc_root);

    std::string out;
    for (const Line &line : kWebPubConf) {
        switch (line.inserted) {
        case kNothing: out += line.text; break;
        case kRoot: out += fill(line.text, {&root}); break;
        case kSearch: out += fill(line.text, {&search}); break;
        case kRootInstance: out += fill(line.text, {&root, &instance}); break;
        // The library line shows both values at work: with root /opt/k, "%s/bin/libseldr%s"
        // becomes /opt/k/plugins/search/bin/libseldr.so.
        case kSearchSuffix: out += fill(line.text, {&search, &suffix}); break;
        case kSuffix: out += fill(line.text, {&suffix}); break;
        case kDblist: out += fill(line.text, {&dblist}); break;
        case kReferer: out += fill(line.text, {&name, &port}); break;
        case kDocRoot: out += fill(line.text, {&doc_root}); break;
        }
        // The table entries carry no line ends, so each one, blank entries included, is ended
        // here.
        out += '\n';
    }
    return out;
}

// Creates each directory with its missing parents, mode 0755.
const char *make_directories(std::initializer_list<std::string> dirs)
{
    // The first failure ends the loop. Directories made before it stay, and those after it are not
    // attempted.
    for (const std::string &dir : dirs) {
        // Clearing errno keeps an error from some earlier call out of the message. If the failing
        // call sets none, EIO is reported, so the message never ends in the text for error 0.
        errno = 0;
        if (httpconf_mkdir_p(dir.c_str(), 0755) != nullptr)
            return formatError(ost_server::kMkdirFailed, dir.c_str(), std::strerror(errno ? errno : EIO));
    }
    return nullptr;
}

// Writes path only when nothing is there yet: the list may already hold
// what the administrator or another instance put in it.
const char *write_when_missing(const std::string &path, const char *content)
{
    // Only existence is tested, not content. When a second instance is configured, the
    // language.conf written for the first one is kept, including any section uncommented since.
    if (httpconf_exists(path.c_str()))
        return nullptr;
    if (int err = ost_server::write_whole_file(path, content))
        return formatError(ost_server::kCannotWriteToStop, path.c_str(), std::strerror(err));
    return nullptr;
}

// Everything createWebPubConfig does while the tree is open.
const char *configure_instance(server_config_s *cf, ADM_bkTree *tree)
{
    // The order matters from here on: each directory has to exist before the list file placed in
    // it is written. The tree belongs to the caller, which finishes it whatever this function
    // returns.
    const std::string root = text(cf->server_root);
    if (const char *msg = create_webpub_conf(cf->server_root, cf, tree))
        return msg;
    // These four directories belong to the server root, so on later instances they are normally
    // there already. The last one is needed for language.conf just below.
    if (const char *msg = make_directories({root + "/plugins/content_mgr/archive", root + "/plugins/content_mgr/tmp",
                                            root + "/plugins/content_mgr/logs", root + "/plugins/search/admin"}))
        return msg;
    if (const char *msg = write_when_missing(root + "/plugins/search/admin/language.conf", kLanguageConf))
        return msg;
    // From here on the paths belong to one instance. The id comes from the record, which
    // for_each_instance points at the instance being walked, so one call fills only that
    // instance's search directory.
    const std::string search = root + "/https-" + text(cf->server_id) + "/search";
    if (const char *msg = make_directories({search + "/collections", search + "/admin"}))
        return msg;
    if (const char *msg = write_when_missing(search + "/admin/dblist.ini", kDblistIni))
        return msg;
    // Ownership is best effort; only the superuser can hand files over.
    chownwebpub(cf->server_root, cf->server_user, cf->server_id);
    return nullptr;
}

} // namespace

// The root is a parameter of its own, and all paths, both of the file and inside its text, are
// built from it instead of from cf->server_root. The tree has to be open, and it is left open for
// the caller.
extern "C" const char *create_webpub_conf(const char *server_root, server_config_s *cf, ADM_bkTree *tree)
{
    const std::string root = text(server_root);
    const std::string conf = root + "/https-" + text(cf->server_id) + "/config/webpub.conf";
    const std::string filter = conf + ".clfilter";

    // The filter's message has no full stop, unlike that of webpub.conf.
    if (int err = ost_server::write_cluster_filter(filter, "filterwebpub"))
        return ost_server::cannot_write(filter, err);

    return ost_server::write_config_file(root, cf->server_id, kWebPubFile, webpub_text(root, cf), tree);
}

// Configures the single instance that cf->server_id names. installWebPub calls it directly for one
// instance, and addConfig calls it once for each instance it walks, with server_id and doc_root
// switched beforehand.
extern "C" const char *createWebPubConfig(server_config_s *cf)
{
    ADM_bkTree *tree = getBackupTree(cf);
    if (!tree)
        return ost_server::kCannotCreateBackupTree;

    // configure_instance is an argument, so it has run to its end before finish_tree is entered.
    // Its message, null or not, is handed over together with the tree, so the tree reaches
    // finish_tree after a failure too.
    return ost_server::finish_tree(cf, tree, configure_instance(cf, tree));
}

extern "C" const char *installWebPub(server_config_s *cf)
{
    // Together with the next test this leaves two cases that go on: an existing setup without the
    // component, and a new instance in a root that has it. For example, new_instance 1 with
    // installed 0 returns null, because there is nothing to apply to the new instance.
    if (!cf->new_instance && cf->installed[COMPONENT_WEBPUB])
        return nullptr;
    if (cf->new_instance && !cf->installed[COMPONENT_WEBPUB])
        return nullptr;
    // Both checks come before anything is written, so a refused record or an unusable server user
    // leaves the instances unchanged.
    if (const char *msg = sanity_check(cf, 1, COMPONENT_WEBPUB))
        return msg;
    if (const char *msg = httpconf_checkuser(cf->server_user))
        return msg;

    // Decides the reach of the run. A component selected now is applied to every instance in the
    // server root except the administration server; otherwise only the instance named in the
    // record is configured.
    const bool chosen_now = cf->selected[COMPONENT_WEBPUB] != 0;
    if (const char *msg = chosen_now ? addConfig(cf, COMPONENT_WEBPUB) : createWebPubConfig(cf))
        return msg;
    // Registration follows the configuration, so a failure in any instance returns before the
    // package is registered. A component that was not selected in this run is not registered
    // again.
    if (chosen_now) {
        if (const char *msg = registerPackage(cf, COMPONENT_WEBPUB))
            return msg;
    }
    // Both paths get here, so the index list is refreshed for a newly added instance as well as
    // for a newly chosen component.
    createIndexList(cf);
    return nullptr;
}
