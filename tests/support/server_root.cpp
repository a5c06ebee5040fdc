// The scratch server root with stand-ins for the product's files; see
// server_root.h for the layout.
#include "server_root.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace ost_test {

// A blank and shell characters: a path that reaches a shell unquoted
// splits, runs a second command or expands a variable.
const char *const ServerRoot::kRootName = "srv root (&;$x)";

namespace {

// Quotes a text as one word for /bin/sh.
std::string sh_quote(const std::string &s) {
    // A quote inside single quotes has to close the word, add an escaped quote and open it again:
    // a'b becomes 'a'\''b'. All other bytes are literal between single quotes in sh.
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Quotes a text as a perl single-quoted string.
std::string perl_quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        // Within perl single quotes just the backslash and the quote itself need escaping.
        if (c == '\'' || c == '\\') q += '\\';
        q += c;
    }
    return q + "'";
}

// nftw callback for the destructor. Removing an entry needs write and search permission on its
// directory, not on the entry, so plain files are left alone; a directory of mode 0555 becomes
// 0755. Returning 0 keeps the walk going even when chmod fails.
int make_writable(const char *p, const struct stat *st, int type, struct FTW *) {
    if (type == FTW_D || type == FTW_DNR) chmod(p, (st->st_mode & 07777) | 0700);
    return 0;
}

// The text is filled in a single pass, so a %KEY% that comes in with a value is not expanded
// again, and an unknown %KEY% stays as it stands. A value may hold "=" and line ends; when a key
// is given twice the last value wins.
const char kMakeScript[] = R"(#!/usr/bin/perl
# Stand-in for the product's script generator.
#   makeScript KEY=VALUE... TEMPLATE OUTPUT
# Fills every %KEY% of the template with its value, writes OUTPUT with
# mode 0755 and exits nonzero on any failure.
use strict;
use warnings;
die "usage: makeScript KEY=VALUE... TEMPLATE OUTPUT\n" if @ARGV < 2;
my $out = pop @ARGV;
my $tpl = pop @ARGV;
my %value;
for my $arg (@ARGV) {
    $arg =~ /^([A-Za-z_][A-Za-z_0-9]*)=(.*)$/s or die "makeScript: bad argument $arg\n";
    $value{$1} = $2;
}
open my $in, '<', $tpl or die "makeScript: cannot read $tpl: $!\n";
my $text = do { local $/; <$in> };
close $in;
$text =~ s/%([A-Za-z_][A-Za-z_0-9]*)%/exists $value{$1} ? $value{$1} : "%$1%"/ge;
open my $o, '>', $out or die "makeScript: cannot write $out: $!\n";
print $o $text or die "makeScript: cannot write $out: $!\n";
close $o or die "makeScript: cannot write $out: $!\n";
chmod 0755, $out or die "makeScript: cannot chmod $out: $!\n";
exit 0;
)";

// A failed cd ends the script before the server can start in the wrong directory. exec replaces
// the shell, so the server keeps the process id the script was started with.
const char kStartTemplate[] = R"(#!/bin/sh
# Starts the %NAME% server of '%SUBDIR%'.
SERVER_ROOT='%ROOT%'; export SERVER_ROOT
PRODUCT_NAME=%NAME%; export PRODUCT_NAME
LD_LIBRARY_PATH=%LD_LIBRARY_PATH%; export LD_LIBRARY_PATH
cd '%SUBDIR%' || exit 1
exec "${SERVER_ROOT}/bin/${PRODUCT_NAME}/bin/%BIN%" -d '%SUBDIR%/config' "$@"
)";

const char kStopTemplate[] = R"(#!/bin/sh
# Stops the server of '%SUBDIR%'.
kill `cat '%SUBDIR%/logs/pid'`
)";

// The exit status of stop is not looked at, so start runs even when stop failed. Arguments of
// restart go on to start.
const char kRestartTemplate[] = R"(#!/bin/sh
# Restarts the server of '%SUBDIR%'.
'%SUBDIR%/stop'
exec '%SUBDIR%/start' "$@"
)";

const char kRotate[] = "#!/bin/sh\n# Stand-in for the product's log rotation script.\nexit 0\n";

const char kMimeTypes[] =
    "#--Ostravelle MIME types\n"
    "# Do not delete the line above: it identifies the file type.\n"
    "type=application/octet-stream  exts=bin,exe\n"
    "type=text/html                 exts=htm,html\n"
    "type=text/plain                exts=txt\n"
    "type=image/gif                 exts=gif\n"
    "type=image/jpeg                exts=jpg,jpeg\n";

// A comment, an empty line and a last line without its line end.
const char kDocsList[] = "# Sample pages of a new document root\nindex.html\n\nguide.html\nlogo.gif";

const char kIndexPage[] = "<HTML><HEAD><TITLE>Ostravelle</TITLE></HEAD>\n<BODY>Welcome.</BODY></HTML>\n";
const char kGuidePage[] = "<HTML><BODY>Getting started.</BODY></HTML>\n";
// Bytes a text-mode copy would mangle: NUL, CR LF, 0xFF.
const std::string kLogo("GIF89a\0\r\n\xff\x01", 11);

}  // namespace

// When mkdtemp fails the test is marked failed and base_ stays empty, which tells the destructor
// that there is nothing to remove. root_ must be set before populate(), because path() builds on
// it.
ServerRoot::ServerRoot() {
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ost-root-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer with its own terminating
    // NUL.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp " << tmpl << ": " << strerror(errno);
        return;
    }
    base_ = buf.data();
    // Readable by the unprivileged account of the ordinary-user tests.
    chmod(base_.c_str(), 0755);
    root_ = base_ + "/" + kRootName;
    populate();
}

ServerRoot::~ServerRoot() {
    if (base_.empty()) return;
    // Tests may leave directories without write permission, which would stop remove_all for an
    // ordinary user, so modes are opened up first. FTW_PHYS keeps the walk from following symbolic
    // links out of the tree.
    nftw(base_.c_str(), make_writable, 16, FTW_PHYS);
    // With an error code, remove_all reports file system errors without throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(base_, ec);
}

std::string ServerRoot::path(const std::string &rel) const {
    if (!rel.empty() && rel[0] == '/') return rel;
    // No trailing slash here: list() cuts off exactly the length of this path plus one separator.
    if (rel.empty()) return root_;
    return root_ + "/" + rel;
}

// A deque does not move its elements on push_back, so pointers handed out earlier stay valid until
// the fixture is destroyed. Callers may change the characters but must stay within the length of
// the text.
char *ServerRoot::keep(const std::string &text) {
    kept_.push_back(text);
    return &kept_.back()[0];
}

void ServerRoot::write(const std::string &rel, const std::string &content, mode_t m) const {
    std::string p = path(rel);
    std::error_code ec;
    // An error here is not checked, since opening the file below then fails and is reported.
    fs::create_directories(fs::path(p).parent_path(), ec);
    if (!write_file(p, content, m)) ADD_FAILURE() << "cannot write " << p << ": " << strerror(errno);
}

void ServerRoot::mkdir(const std::string &rel, mode_t m) const {
    std::string p = path(rel);
    std::error_code ec;
    fs::create_directories(p, ec);
    // create_directories is subject to the umask, hence the chmod. A directory that already exists
    // is no error, so this also changes the mode of an existing one.
    if (ec || chmod(p.c_str(), m) != 0) ADD_FAILURE() << "cannot create directory " << p;
}

void ServerRoot::remove(const std::string &rel) const {
    std::error_code ec;
    fs::remove_all(path(rel), ec);
}

bool ServerRoot::exists(const std::string &rel) const {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path(rel).c_str(), &st) == 0;
}

std::string ServerRoot::read(const std::string &rel) const { return read_file(path(rel)); }

mode_t ServerRoot::mode(const std::string &rel) const {
    struct stat st;
    if (lstat(path(rel).c_str(), &st) != 0) return (mode_t)-1;
    // The mask keeps the set-id and sticky bits too; no result can equal the (mode_t)-1 of a
    // failure.
    return st.st_mode & 07777;
}

std::vector<std::string> ServerRoot::list(const std::string &rel) const {
    std::vector<std::string> out;
    std::string top = path(rel);
    std::error_code ec;
    // A missing top gives an empty list, and an error on the way ends the walk with what was found
    // so far. Links to directories are listed but not entered.
    for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // With top "/r", "/r/a/b" becomes "a/b". A rel ending in a slash would lose the first
        // character of each name.
        out.push_back(it->path().string().substr(top.size() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string ServerRoot::perl_runs_text() const { return read_file(base_ + "/perl-runs"); }

std::vector<std::vector<std::string>> ServerRoot::perl_runs() const {
    std::vector<std::vector<std::string>> runs;
    std::istringstream in(perl_runs_text());
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> args;
        // "[a] [b] [c]": the fixture's own paths never hold "] [".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string body = line.substr(1, line.size() - 2);
            size_t start = 0, pos;
            // For "[a] [-s] [r]" the body is "a] [-s] [r": separators at 1 and 6 give "a" and
            // "-s", and the rest from 9 is "r".
            while ((pos = body.find("] [", start)) != std::string::npos) {
                args.push_back(body.substr(start, pos - start));
                start = pos + 3;
            }
            args.push_back(body.substr(start));
        }
        // A run without arguments is recorded as an empty line and still counts, as an empty
        // vector.
        runs.push_back(args);
    }
    return runs;
}

std::string ServerRoot::index_runs_text() const { return read_file(base_ + "/index-runs"); }

std::string ServerRoot::expected_index_runs() const {
    // The -a run must end before the -s run begins; overlapping runs would give another order of
    // lines.
    return "begin -a " + root_ + "\nend -a " + root_ + "\nbegin -s " + root_ + "\nend -s " + root_ + "\n";
}

std::vector<std::vector<std::string>> ServerRoot::expected_index_perl_runs() const {
    std::string script = root_ + "/bin/https/bin/createIndex";
    return {{script, "-a", root_}, {script, "-s", root_}};
}

void ServerRoot::clear_runs() const {
    unlink((base_ + "/perl-runs").c_str());
    unlink((base_ + "/index-runs").c_str());
}

void ServerRoot::populate() {
    ::mkdir(root_.c_str(), 0755);
    // The mode given to mkdir is reduced by the umask; chmod sets it exactly.
    chmod(root_.c_str(), 0755);
    mkdir("setup");
    mkdir("https-admserv");

    // base_ may come from TMPDIR and hold any character, so it is quoted before it goes into the
    // script text.
    const std::string runs = sh_quote(base_ + "/perl-runs");
    write("bin/https/perl/perl",
          "#!/bin/sh\n"
          "# Stand-in for the product's perl interpreter: notes the argument\n"
          "# vector, then runs the real perl on it.\n"
          "sep=\n"
          "for a in \"$@\"; do printf '%s[%s]' \"$sep\" \"$a\"; sep=' '; done >>" + runs + "\n"
          "printf '\\n' >>" + runs + "\n"
          "exec /usr/bin/perl \"$@\"\n",
          0755);

    // The 0.2 second pause gives a second run time to write its begin line before this one ends.
    // Each note opens and closes the file, so its line is written out at once.
    write("bin/https/bin/createIndex",
          "#!/usr/bin/perl\n"
          "# Stand-in for the product's index-list script: createIndex -a|-s ROOT.\n"
          "# Notes when it begins and ends; two runs that overlap show as two\n"
          "# begin lines in a row.\n"
          "use strict;\nuse warnings;\n"
          "my $record = " + perl_quote(base_ + "/index-runs") + ";\n"
          "sub note { open my $f, '>>', $record or die \"$record: $!\\n\"; print $f \"@_\\n\"; close $f; }\n"
          "note('begin', @ARGV);\n"
          "select(undef, undef, undef, 0.2);\n"
          "note('end', @ARGV);\n"
          "exit 0;\n",
          0755);

    const std::string misc = "bin/https/install/misc/";
    write(misc + "makeScript", kMakeScript, 0755);
    write(misc + "start", kStartTemplate);
    write(misc + "stop", kStopTemplate);
    write(misc + "restart", kRestartTemplate);
    write(misc + "rotate", kRotate, 0755);
    write(misc + "mime.types", kMimeTypes);
    write(misc + "docs.lst", kDocsList);
    write(misc + "index.html", kIndexPage);
    write(misc + "guide.html", kGuidePage);
    // kLogo was built with an explicit length, so its NUL byte reaches the file.
    write(misc + "logo.gif", kLogo);
    for (const char *name : {"dsgw.conf", "dsgw-language.conf", "dsgw-orgperson.conf", "dsgwfilter.conf",
                             "dsgwsearchprefs.conf", "certmap.conf"}) {
        // Each file holds its own name, so a copy under the wrong name shows in the content.
        write(misc + name, std::string("# ") + name + " of the product (test stand-in)\n");
    }
}

// A read error part way returns the bytes read until then.
std::string read_file(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

bool write_file(const std::string &path, const std::string &content, mode_t m) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also reports errors that appear when buffered data is flushed.
    ok = (fclose(f) == 0) && ok;
    return ok && chmod(path.c_str(), m) == 0;
}

std::vector<std::string> entries_with_prefix(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent *e = readdir(d)) {
        // An empty prefix matches every entry, "." and ".." included.
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> left_behind(const std::string &dir, const std::string &prefix,
                                     const std::vector<std::string> &before) {
    std::vector<std::string> extra;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Starting afresh each time keeps just the names present at the last look. Twenty looks
        // with 100 ms after each make the two seconds, and the first look without extra names ends
        // the wait.
        extra.clear();
        for (const std::string &name : entries_with_prefix(dir, prefix)) {
            if (std::find(before.begin(), before.end(), name) == before.end()) extra.push_back(name);
        }
        if (extra.empty()) break;
        usleep(100 * 1000);
    }
    return extra;
}

}  // namespace ost_test
