// Backup tree: reading and writing backups.conf, registration, snapshots,
// expiry, restore, commit, and what survives a write that fails part way.
//
// Failures are real ones: a forked child with a file-size limit (SIGXFSZ
// ignored, so writes fail with EFBIG), or a child running as an ordinary
// user against a directory it may not write.
#include "driver/server_config.h"
#include "install/backup/backup_tree.h"

#include "file_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

const char kInstance[] = "https-x";
// These paths are relative to the scratch root. The helpers turn them into full paths with at(),
// and the kInstance directory is the one getBackupTree derives from the server id "x".
const char kBk[] = "https-x/conf_bk";
const char kConf[] = "https-x/conf_bk/backups.conf";

// Gives each test a server root of its own under /tmp, with the backup and config directories of
// one instance. The helpers take paths relative to that root, so tests and expected index texts
// can use the same short names.
class BackupTree : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/bktreeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // Searchable by the ordinary user some tests run as.
        chmod(root.c_str(), 0755);
        mkdirs(kBk);
        mkdirs(std::string(kInstance) + "/config");
    }
    // rm -rf has to succeed, so a test that takes write permission away from a directory must give
    // it back before it ends, or the removal fails for an ordinary user.
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string at(const std::string &rel) const { return root + "/" + rel; }

    // Creates each prefix of the path in turn, first https-x, then https-x/conf_bk. The result of
    // mkdir is ignored because a directory that already exists is the usual case; a real failure
    // shows up in the next write.
    void mkdirs(const std::string &rel) {
        std::string path = root;
        std::stringstream parts(rel);
        std::string part;
        while (std::getline(parts, part, '/')) {
            path += "/" + part;
            mkdir(path.c_str(), 0755);
        }
    }
    // Makes the parent directories first, then truncates and writes the file in place, so an
    // existing file keeps its mode and owner. The ASSERT only leaves this helper; the calling test
    // is marked failed but goes on.
    void write(const std::string &rel, const std::string &text) {
        std::string::size_type slash = rel.rfind('/');
        if (slash != std::string::npos)
            mkdirs(rel.substr(0, slash));
        std::ofstream out(at(rel), std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good());
    }
    // A file that can't be opened reads as an empty string. A test that expects "" therefore needs
    // another check, such as entries(), if it must also know that the file is there.
    std::string read(const std::string &rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string &rel) const {
        struct stat st;
        return stat(at(rel).c_str(), &st) == 0;
    }
    // A failed stat marks the test as failed and returns a zeroed structure, so callers can use
    // the result without a check of their own.
    struct stat stat_of(const std::string &rel) const {
        struct stat st {};
        EXPECT_EQ(stat(at(rel).c_str(), &st), 0) << rel;
        return st;
    }
    void set_mtime(const std::string &rel, long t) {
        // Access and modification time are both set, in whole seconds, the same unit the index
        // stores.
        struct utimbuf times = {static_cast<time_t>(t), static_cast<time_t>(t)};
        ASSERT_EQ(utime(at(rel).c_str(), &times), 0);
    }
    // Names in a directory other than "." and "..", sorted.
    std::vector<std::string> entries(const std::string &rel) const {
        std::vector<std::string> names;
        // A directory that can't be opened gives an empty list, the same result as an empty
        // directory.
        DIR *d = opendir(at(rel).c_str());
        if (!d)
            return names;
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
        // readdir gives no fixed order, and the tests compare the list with literal vectors, which
        // therefore have to be in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The result is null when the index can't be opened. Otherwise the tree is passed to
    // instADM_bk_done in the end, which is also the moment when changes made in memory reach
    // backups.conf.
    ADM_bkTree *open(int read_only = 0) { return instADM_bk_initTree(root.c_str(), at(kConf).c_str(), read_only, 1); }
    ADM_bkTree *open_text(const std::string &conf, int read_only = 0) {
        write(kConf, conf);
        return open(read_only);
    }
    // Registration stamps its tag with the modification time of the copy it has just made. That
    // time depends on the clock, so expected index texts read it back from the copy instead of
    // naming a number.
    std::string copy_mtime(const std::string &copy) const {
        return std::to_string(static_cast<long>(stat_of(std::string(kBk) + "/" + copy).st_mtime));
    }
};

// Runs body in a forked child whose writes may not grow a file past limit
// bytes, and returns what body returned (0..255), or -1 if it died.
int in_child_with_file_limit(rlim_t limit, const std::function<int()> &body) {
    // The child works on its own copy of memory. Changes that body makes to a tree are lost with
    // the child, while the files it writes stay, so the parent can still use its tree afterwards.
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(254);
        // _exit skips the exit handlers and buffers inherited from the test process. Only eight
        // bits of the result survive, so an error number such as EFBIG passes through but -1 would
        // arrive as 255.
        _exit(body() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which can't be confused with any exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body in a forked child as the ordinary user nobody when this process
// is the superuser (which ignores directory permissions), else in place.
int as_ordinary_user(const std::function<int()> &body) {
    // In this branch body runs in the test process itself, so unlike in the forked case its
    // changes to memory stay.
    if (geteuid() != 0)
        return body();
    pid_t pid = fork();
    if (pid == 0) {
        // The group has to be given up first; after setuid the process no longer has the right to
        // change it. The status 254 tells a failed switch of user apart from a result of body.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(254);
        _exit(body() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string big_text(size_t size, char fill) { return std::string(size, fill); }

// ---------------------------------------------------------------- opening

TEST_F(BackupTree, OpeningFailsForAMissingOrUnusableFile) {
    EXPECT_EQ(open(), nullptr); // no backups.conf yet
    mkdirs(kConf);              // a directory in its place
    EXPECT_EQ(open(), nullptr);
    // The index path is the same in all three calls. This one fails because there is no server
    // root to resolve relative paths against.
    EXPECT_EQ(instADM_bk_initTree(nullptr, at(kConf).c_str(), 0, 1), nullptr);
}

TEST_F(BackupTree, ZeroByteFileOpensEmptyAndGetsTheFullLayoutOnFirstRegistration) {
    write(kConf, "");
    write("https-x/conf_bk/obj.conf", "obj\n");
    // A fixed time on the working file shows that the index records the time of the file that was
    // copied; the tag below takes that of the copy.
    set_mtime("https-x/conf_bk/obj.conf", 1000000000);
    ADM_bkTree *tree = open();
    ASSERT_NE(tree, nullptr);
    // State 1 is what a writable tree shows right after opening. Later tests compare against it to
    // see that a refused or failed call has changed nothing.
    EXPECT_EQ(tree->state, 1);
    EXPECT_EQ(tree->file_count, 0);
    EXPECT_EQ(tree->tag_count, 0);
    EXPECT_STREQ(tree->backup_dir, at(kBk).c_str());
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "https-x/conf_bk/obj.conf", "https-x/config/obj.conf\n", nullptr), 0);
    ASSERT_EQ(instADM_bk_done(tree), 0);
    // This is the whole layout: a header up to a blank line, then a line of name, path, version,
    // time and live path for each file, another blank line, then the tags and the terminator. A
    // tag lists its references as name/version, and an empty field separates them from the
    // comment. The line end passed with the live path is not doubled.
    EXPECT_EQ(read(kConf), "backups.conf:Version 4.0\n"
                           "\n"
                           "obj.conf:https-x/conf_bk/obj.conf:1:1000000000:https-x/config/obj.conf\n"
                           "\n" +
                               copy_mtime("obj.conf.1") + ":obj.conf/1::\n" +
                               "--EOF--\n");
    // A copy lies in the backup directory under the entry's name followed by a dot and the
    // version.
    EXPECT_EQ(read("https-x/conf_bk/obj.conf.1"), "obj\n");
}

TEST_F(BackupTree, NewConfFileOpensEmptyAndAnUnchangedCloseLeavesItAsItWas) {
    ASSERT_EQ(instADM_bk_newConfFile(at(kBk).c_str(), "backups.conf"), 0);
    EXPECT_EQ(read(kConf), "backups.conf:Version 3.0\n\n");
    // Replacing the index puts a new file in its place, which would show as a new inode number.
    // The same number after the close proves that nothing was written, where equal text alone
    // would not.
    ino_t before = stat_of(kConf).st_ino;
    ADM_bkTree *tree = open();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->file_count, 0);
    EXPECT_EQ(tree->tag_count, 0);
    EXPECT_EQ(instADM_bk_done(tree), 0);
    EXPECT_EQ(read(kConf), "backups.conf:Version 3.0\n\n");
    EXPECT_EQ(stat_of(kConf).st_ino, before);

    // This call returns the error number itself, here the one for a missing directory.
    EXPECT_EQ(instADM_bk_newConfFile(at("no/such/dir").c_str(), "backups.conf"), ENOENT);
}

TEST_F(BackupTree, HeaderKeysIgnoreCaseAndTrailingBlanks) {
    // Each header is opened as part of a complete index. quota and max_tags are the values
    // expected in the tree, 0 where the line must be ignored. A number is read as far as its
    // digits go, so "12kb" gives 12.
    struct Case {
        const char *header;
        long quota;
        int max_tags;
    } cases[] = {
        {"DISKQUOTA =500\n", 500, 0},
        {"diskquota\t \t=  12kb\n", 12, 0},
        {"MaxTags=7\nDiskQuota=3\n", 3, 7},
        {" diskquota=5\n", 0, 0}, // the first character always belongs to the key
        {"diskquota 5\nmaxtagsx=4\nother=9\n", 0, 0},
        {"maxtags=99999999999\n", 0, INT_MAX}, // out of range: clamped
        {"=5\n", 0, 0},
    };
    for (const Case &c : cases) {
        // The first line end added here closes a header line or ends the header, so even a row
        // with two settings is followed by an empty file list.
        ADM_bkTree *tree = open_text(std::string("backups.conf:Version 4.0\n") + c.header + "\n\n");
        ASSERT_NE(tree, nullptr) << c.header;
        EXPECT_EQ(tree->disk_quota, c.quota) << c.header;
        EXPECT_EQ(tree->max_tags, c.max_tags) << c.header;
        instADM_bk_done(tree);
    }
}

TEST_F(BackupTree, FileLinesAreCutAtTheirFirstFourColons) {
    // entry says whether the line must become a file entry at all; a refused line is skipped and
    // the tree still opens. ROOT in full stands for the scratch root, which is known only at run
    // time. The live path is the last field, so colons in it belong to it, and it always gets a
    // line end when it has any text.
    struct Case {
        const char *line;
        bool entry;
        const char *name, *path, *full, *live;
        int version;
        long mtime;
    } cases[] = {
        {"a.conf:https-x/conf_bk/a.conf:3:1234:https-x/config/a.conf\n", true, "a.conf", "https-x/conf_bk/a.conf",
         "ROOT/https-x/conf_bk/a.conf", "https-x/config/a.conf\n", 3, 1234},
        {"b:/abs/b:1:5:/live:with:colons\n", true, "b", "/abs/b", "/abs/b", "/live:with:colons\n", 1, 5},
        {"c:rel/c:2:7:\n", true, "c", "rel/c", "ROOT/rel/c", nullptr, 2, 7},
        {"d:rel/d:99999999999:-99999999999999999999999:\n", true, "d", "rel/d", "ROOT/rel/d", nullptr, INT_MAX,
         LONG_MIN},
        {"e:rel/e:x:y:live-without-line-end", true, "e", "rel/e", "ROOT/rel/e", "live-without-line-end\n", 0, 0},
        // Without the fourth colon: an entry without a live path.
        {"f:rel/f:1:2\n", true, "f", "rel/f", "ROOT/rel/f", nullptr, 1, 2},
        {"g:rel/g:1\n", false, nullptr, nullptr, nullptr, nullptr, 0, 0},
        // Names that would put numbered copies outside the backup directory.
        {"../../etc/x:rel/x:1:2:\n", false, nullptr, nullptr, nullptr, nullptr, 0, 0},
        {"a/b:rel/x:1:2:\n", false, nullptr, nullptr, nullptr, nullptr, 0, 0},
        {"..:rel/x:1:2:\n", false, nullptr, nullptr, nullptr, nullptr, 0, 0},
        {":rel/x:1:2:\n", false, nullptr, nullptr, nullptr, nullptr, 0, 0},
        {"nocolons\n", false, nullptr, nullptr, nullptr, nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        ADM_bkTree *tree = open_text(std::string("backups.conf:Version 4.0\n\n") + c.line);
        ASSERT_NE(tree, nullptr) << c.line;
        if (!c.entry) {
            EXPECT_EQ(tree->file_count, 0) << c.line;
        } else {
            ASSERT_EQ(tree->file_count, 1) << c.line;
            const ADM_bkFile &f = tree->files[0];
            // Relative paths are resolved against the server root, absolute ones are kept. The
            // first row's path therefore becomes the scratch root plus /https-x/conf_bk/a.conf,
            // while /abs/b stays as it is.
            std::string full = c.full;
            if (full.compare(0, 4, "ROOT") == 0)
                full = root + full.substr(4);
            EXPECT_STREQ(f.name, c.name);
            EXPECT_STREQ(f.path, c.path);
            EXPECT_EQ(f.full_path, full);
            EXPECT_EQ(f.version, c.version) << c.line;
            EXPECT_EQ(f.mtime, c.mtime) << c.line;
            if (c.live)
                EXPECT_STREQ(f.live_path, c.live);
            else
                EXPECT_EQ(f.live_path, nullptr) << c.line;
        }
        instADM_bk_done(tree);
    }
}

TEST_F(BackupTree, TagLinesResolveReferencesByNameAndStopAtTheTerminator) {
    ADM_bkTree *tree = open_text("backups.conf:Version 4.0\n\n"
                                 "a:ra:2:1:\n"
                                 "b:rb:1:1:\n"
                                 "\n"
                                 "100:a/1::first snapshot\n"
                                 "200:a/2:ghost/4:b/1::second: with colons\n"
                                 "300:b/1:noslash:a/2\n"
                                 "400::empty\n"
                                 "--EOF--\n"
                                 "500:a/9::stale text after the terminator\n");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->tag_count, 4);
    // The first number of each pair is the index of the entry in tree->files, not its name: a is 0
    // and b is 1. The second is the version. So "b/1" becomes {1, 1}, and the order of the
    // references is that of the line.
    struct Want {
        long time;
        std::vector<std::pair<int, int>> refs;
        const char *comment;
    } want[] = {
        {100, {{0, 1}}, "first snapshot\n"},
        {200, {{0, 2}, {1, 1}}, "second: with colons\n"}, // unknown "ghost" skipped
        {300, {{1, 1}, {0, 2}}, "\n"},                    // field without '/' skipped; cut short
        {400, {}, "empty\n"},
    };
    for (int t = 0; t < 4; ++t) {
        const ADM_bkTag &tag = tree->tags[t];
        EXPECT_EQ(tag.time, want[t].time);
        // An ASSERT, because the loop below uses ref_count to index the expected pairs.
        ASSERT_EQ(tag.ref_count, static_cast<int>(want[t].refs.size())) << t;
        for (int r = 0; r < tag.ref_count; ++r) {
            EXPECT_EQ(tag.refs[r].file, want[t].refs[r].first) << t;
            EXPECT_EQ(tag.refs[r].version, want[t].refs[r].second) << t;
        }
        EXPECT_STREQ(tag.comment, want[t].comment);
    }
    instADM_bk_done(tree);
}

TEST_F(BackupTree, AnyContentOpensWithoutFault) {
    std::string binary;
    // Since 7919 is odd, multiplying by it reaches all 256 byte values within every run of 256, so
    // the text holds each byte 16 times, zeros and line ends among them.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xff);
    const char nul_bytes[] = "v\n\na:r\0a:1:2:live\n\n1\0:a/1::c\n";
    // The explicit length keeps the zero bytes inside the text; a string built from the pointer
    // alone would end at the first one. The 1 taken off is the literal's own terminator.
    std::string with_nul(nul_bytes, sizeof nul_bytes - 1);
    const std::string contents[] = {
        "just one line without an end",
        "v\n\n\n\n\n\n-\n",
        "v\n" + big_text(300000, 'k') + "=5\n\n" + big_text(200000, ':') + "\n\n" + big_text(100000, '/') + "\n",
        "v\n\na:ra:1:1:\n\n" + std::string("100") + big_text(50000, ':') + "a/1\n",
        "v\n\na:ra:1:1:\n\n100:a/1:a/",
        "v\n\na:ra:1:1:\n\n100:a/1::",
        "v\n\na:ra:-5:1:\n\n100:a/-7:a/99999999999::\n--EOF--\n",
        binary,
        with_nul,
    };
    for (const std::string &content : contents) {
        ADM_bkTree *tree = open_text(content);
        ASSERT_NE(tree, nullptr);
        // A reference is an index into tree->files, so one at or past file_count would make any
        // later use of the tag read outside the list.
        for (int t = 0; t < tree->tag_count; ++t)
            for (int r = 0; r < tree->tags[t].ref_count; ++r)
                ASSERT_LT(tree->tags[t].refs[r].file, tree->file_count);
        // Whatever was read can be written back and read again.
        instADM_bk_setQuota(tree, 0);
        // The close comes after a limit call because a close without changes leaves the file
        // untouched. Only a real write puts the odd content through the writer and then through
        // the reader again.
        ASSERT_EQ(instADM_bk_done(tree), 0);
        tree = open();
        ASSERT_NE(tree, nullptr);
        instADM_bk_done(tree);
    }
}

TEST_F(BackupTree, BackupDirectoryIsTheConfPathCutAtItsLastSlash) {
    struct Case {
        const char *conf; // relative to the temporary root, which is the working directory here
        const char *dir;
    } cases[] = {
        {"https-x/conf_bk/backups.conf", "https-x/conf_bk"},
        {"top.conf", "."},
        {"https-x/conf_bk//backups.conf", "https-x/conf_bk/"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The index path is passed on as it stands, so relative names only work with the scratch root
    // as working directory. It also makes "top.conf", which has no slash, come out as ".".
    ASSERT_EQ(chdir(root.c_str()), 0);
    for (const Case &c : cases) {
        write(c.conf, "");
        ADM_bkTree *tree = instADM_bk_initTree(root.c_str(), c.conf, 1, 1);
        ASSERT_NE(tree, nullptr) << c.conf;
        // Only the last slash is cut away, so a doubled slash leaves one at the end of the
        // directory.
        EXPECT_STREQ(tree->backup_dir, c.dir);
        instADM_bk_done(tree);
    }
    // The working directory belongs to the whole process. It has to be put back before TearDown
    // removes the directory, or later tests would run in one that no longer exists.
    ASSERT_EQ(chdir(cwd), 0);
}

// ------------------------------------------------------------ registration

TEST_F(BackupTree, RegistrationNamesCollisionsAndReplacesColons) {
    write("a/x.conf", "ax\n");
    write("b/x.conf", "bx\n");
    write("c/x.conf", "cx\n");
    write("weird", "w\n");
    for (const char *f : {"a/x.conf", "b/x.conf", "c/x.conf", "weird"})
        set_mtime(f, 42);
    ADM_bkTree *tree = open_text("");
    ASSERT_NE(tree, nullptr);
    // The name comes from the last part of the path. A name already taken gets a number, so the
    // three files become x.conf, x.conf.1 and x.conf.2.
    EXPECT_EQ(instADM_bk_addFile(tree, nullptr, "a/x.conf", "config/x.conf\n", "first\n"), 0);
    EXPECT_EQ(instADM_bk_addFile(tree, nullptr, "b/x.conf", nullptr, nullptr), 0);
    EXPECT_EQ(instADM_bk_addFile(tree, nullptr, "c/x.conf", nullptr, nullptr), 0);
    // A colon separates the fields of the index, so in a name it has to be replaced; my:name is
    // stored as my_name.
    EXPECT_EQ(instADM_bk_addFile(tree, "my:name", "weird", "config/weird", nullptr), 0);
    // The same path again: nothing new.
    EXPECT_EQ(instADM_bk_addFile(tree, nullptr, "b/x.conf", nullptr, nullptr), 0);
    EXPECT_EQ(tree->file_count, 4);
    EXPECT_EQ(tree->tag_count, 4);
    // The search returns the index of the entry, or -1, and compares letters exactly.
    EXPECT_EQ(instADM_bk_findFile(tree, "x.conf.1"), 1);
    EXPECT_EQ(instADM_bk_findFile(tree, "X.CONF"), -1);
    ASSERT_EQ(instADM_bk_done(tree), 0);

    // An entry's name may itself end in a number, so the names need care: x.conf.1 is version 1 of
    // x.conf, while x.conf.1.1 is version 1 of the entry x.conf.1.
    std::string t1 = copy_mtime("x.conf.1"), t2 = copy_mtime("x.conf.1.1"), t3 = copy_mtime("x.conf.2.1"),
                t4 = copy_mtime("my_name.1");
    // Each registration adds a tag that repeats the references of the tag before it and adds the
    // new file. The last tag alone thus describes all four files.
    EXPECT_EQ(read(kConf), "backups.conf:Version 4.0\n"
                           "\n"
                           "x.conf:a/x.conf:1:42:config/x.conf\n"
                           "x.conf.1:b/x.conf:1:42:\n"
                           "x.conf.2:c/x.conf:1:42:\n"
                           "my_name:weird:1:42:config/weird\n"
                           "\n" +
                               t1 + ":x.conf/1::first\n" + t2 + ":x.conf/1:x.conf.1/1::\n" + t3 +
                               ":x.conf/1:x.conf.1/1:x.conf.2/1::\n" + t4 +
                               ":x.conf/1:x.conf.1/1:x.conf.2/1:my_name/1::\n"
                               "--EOF--\n");
    EXPECT_EQ(read("https-x/conf_bk/x.conf.1.1"), "bx\n");
    EXPECT_EQ(read("https-x/conf_bk/my_name.1"), "w\n");
}

TEST_F(BackupTree, RefusedRegistrationsChangeNothing) {
    write("good.conf", "g\n");
    std::string deep = "d/" + big_text(1100, 'p');
    std::string long_name = big_text(1100, 'n');
    // error is the expected return value. Colons in a path and line ends in any field are refused
    // rather than replaced, because the index could not be read back with them. A slash in a name
    // would move its copies out of the backup directory.
    struct Case {
        int read_only;
        const char *name;
        std::string path;
        const char *live;
        int error;
    } cases[] = {
        {1, nullptr, "good.conf", nullptr, EACCES},
        {0, nullptr, "missing.conf", nullptr, ENOENT},
        {0, nullptr, "dir:with/good.conf", nullptr, EINVAL},
        {0, nullptr, "good.conf\nx", nullptr, EINVAL},
        {0, nullptr, "good.conf", "config/a\nconfig/b\n", EINVAL},
        {0, "sub/name", "good.conf", nullptr, EINVAL},
        {0, "name\n", "good.conf", nullptr, EINVAL},
        {0, nullptr, deep, nullptr, ENAMETOOLONG},
        {0, long_name.c_str(), "good.conf", nullptr, ENAMETOOLONG},
        {0, nullptr, "", nullptr, EISDIR}, // the server root itself
    };
    for (const Case &c : cases) {
        ADM_bkTree *tree = open_text("", c.read_only);
        ASSERT_NE(tree, nullptr);
        // The starting state is saved and not assumed, because one of the rows opens the tree
        // read-only.
        int state = tree->state;
        EXPECT_EQ(instADM_bk_addFile(tree, c.name, c.path.c_str(), c.live, nullptr), c.error) << c.path;
        EXPECT_EQ(tree->file_count, 0);
        EXPECT_EQ(tree->tag_count, 0);
        EXPECT_EQ(tree->state, state);
        instADM_bk_done(tree);
        EXPECT_EQ(read(kConf), "");
        // The index must be the only file here, so a refused call leaves neither a copy nor a part
        // of one behind.
        EXPECT_EQ(entries(kBk), std::vector<std::string>{"backups.conf"}) << c.path;
    }
}

TEST_F(BackupTree, LivePathsReadBackAsRegistered) {
    write("one", "1\n");
    write("two", "2\n");
    write("three", "3\n");
    ADM_bkTree *tree = open_text("");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "one", "config/with:colon\n", nullptr), 0);
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "two", "config/no-line-end", nullptr), 0);
    // An empty live path is the same as none and reads back as null. The line end inside the
    // comment would break the tag line in two, so it is stored as a blank.
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "three", "", "two\nlines"), 0);
    ASSERT_EQ(instADM_bk_done(tree), 0);
    tree = open();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->file_count, 3);
    EXPECT_STREQ(tree->files[0].live_path, "config/with:colon\n");
    EXPECT_STREQ(tree->files[1].live_path, "config/no-line-end\n");
    EXPECT_EQ(tree->files[2].live_path, nullptr);
    ASSERT_EQ(tree->tag_count, 3);
    EXPECT_STREQ(tree->tags[2].comment, "two lines\n");
    // The third tag also carries the references of the two registrations before it, and all three
    // survive the way through the file.
    EXPECT_EQ(tree->tags[2].ref_count, 3);
    instADM_bk_done(tree);
}

TEST_F(BackupTree, RegistrationReportsAFailedCopyAndRecordsNothing) {
    write("big.conf", big_text(64 * 1024, 'b'));
    ADM_bkTree *tree = open_text("");
    ASSERT_NE(tree, nullptr);
    // The file is 64 KB and the limit 4096 bytes, so the copy breaks off part way. The tree is
    // checked inside the child, because the parent's own tree never sees the call. The value 200
    // stands apart from the error number expected here.
    int rc = in_child_with_file_limit(4096, [&] {
        int err = instADM_bk_addFile(tree, nullptr, "big.conf", nullptr, nullptr);
        // Nothing recorded for a copy that does not exist whole.
        if (tree->file_count != 0 || tree->tag_count != 0 || tree->state != 1)
            return 200;
        return err;
    });
    EXPECT_EQ(rc, EFBIG);
    // The part that was written before the failure must be gone as well.
    EXPECT_EQ(entries(kBk), std::vector<std::string>{"backups.conf"});
    instADM_bk_done(tree);
}

// -------------------------------------------------------------- snapshots

TEST_F(BackupTree, SnapshotCopiesEveryFileAndTags) {
    write("a.conf", "a1\n");
    write("b.conf", "b1\n");
    ADM_bkTree *tree = open_text("backups.conf:Version 3.0\n\n");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "a.conf", nullptr, nullptr), 0);
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "b.conf", nullptr, nullptr), 0);
    write("a.conf", "a2\n");
    // b.conf keeps its content and only gets a new time, a.conf gets both. The snapshot has to
    // raise the version of both entries and record these times.
    set_mtime("a.conf", 777);
    set_mtime("b.conf", 888);
    ASSERT_EQ(instADM_bk_doBackups(tree, "nightly"), 0);
    ASSERT_EQ(tree->tag_count, 3);
    // The time of the snapshot is taken from the tree while it is still open, since the expected
    // text after the close needs it.
    long snap = tree->tags[2].time;
    ASSERT_EQ(instADM_bk_done(tree), 0);
    EXPECT_EQ(read("https-x/conf_bk/a.conf.2"), "a2\n");
    EXPECT_EQ(read("https-x/conf_bk/b.conf.2"), "b1\n"); // unchanged files are copied too
    // The file was opened with Version 3.0 in its first line, and the write-back puts Version 4.0
    // there.
    EXPECT_EQ(read(kConf), "backups.conf:Version 4.0\n"
                           "\n"
                           "a.conf:a.conf:2:777:\n"
                           "b.conf:b.conf:2:888:\n"
                           "\n" +
                               copy_mtime("a.conf.1") + ":a.conf/1::\n" + copy_mtime("b.conf.1") +
                               ":a.conf/1:b.conf/1::\n" + std::to_string(snap) +
                               ":a.conf/2:b.conf/2::nightly\n"
                               "--EOF--\n");

    // makeBackups opens, snapshots and closes in one call.
    EXPECT_EQ(instADM_bk_makeBackups(at(kConf).c_str(), root.c_str(), nullptr), 0);
    EXPECT_EQ(read("https-x/conf_bk/b.conf.3"), "b1\n");
    EXPECT_NE(read(kConf).find("a.conf:a.conf:3:"), std::string::npos);
    // When the tree can't be opened there is no error number to pass on, and the result is -1.
    EXPECT_EQ(instADM_bk_makeBackups(at("https-x/none.conf").c_str(), root.c_str(), nullptr), -1);
}

TEST_F(BackupTree, SnapshotOfAReadOnlyTreeWritesNothing) {
    write("a.conf", "a\n");
    // The entry is at version 4, so a snapshot that was carried out would leave a copy named
    // a.conf.5. The call returns 0 all the same; it is not an error to ask.
    ADM_bkTree *tree = open_text("v\n\na.conf:a.conf:4:1:\n\n", 1);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(instADM_bk_doBackups(tree, nullptr), 0);
    EXPECT_EQ(tree->files[0].version, 4);
    instADM_bk_done(tree);
    EXPECT_FALSE(exists("https-x/conf_bk/a.conf.5"));
    EXPECT_EQ(read(kConf), "v\n\na.conf:a.conf:4:1:\n\n");
}

TEST_F(BackupTree, SnapshotStopsAtAFileThatCannotBeExaminedOrCopied) {
    write("a.conf", "a\n");
    write("big.conf", big_text(64 * 1024, 'b'));
    write("c.conf", "c\n");
    // gone.conf is named in the index but never written to disk. It stands last, so the two files
    // before it are copied before the snapshot stops.
    ADM_bkTree *tree = open_text("v\n\n"
                                 "a.conf:a.conf:1:1:\n"
                                 "big.conf:big.conf:1:1:\n"
                                 "gone.conf:gone.conf:1:1:\n"
                                 "\n");
    ASSERT_NE(tree, nullptr);
    // A file that cannot be examined: its error number, no tag; copies made
    // for the files before it stay and are recorded at close.
    EXPECT_EQ(instADM_bk_doBackups(tree, nullptr), ENOENT);
    EXPECT_EQ(tree->tag_count, 0);
    // The versions show where the snapshot stopped: the first two entries went from 1 to 2, while
    // the one that failed is still at 1.
    EXPECT_EQ(tree->files[0].version, 2);
    EXPECT_EQ(tree->files[1].version, 2);
    EXPECT_EQ(tree->files[2].version, 1);
    EXPECT_TRUE(exists("https-x/conf_bk/big.conf.2"));

    // A copy that fails: its error number, and the version is not raised.
    int rc = in_child_with_file_limit(4096, [&] {
        // a.conf is small enough for the limit and reaches version 3, then the 64 KB file fails
        // and stays at 2. This happens in the child's copy of the tree only; the parent's tree
        // keeps version 2 for both.
        int err = instADM_bk_doBackups(tree, nullptr);
        if (tree->files[0].version != 3 || tree->files[1].version != 2 || tree->tag_count != 0)
            return 200;
        return err;
    });
    EXPECT_EQ(rc, EFBIG);
    EXPECT_FALSE(exists("https-x/conf_bk/big.conf.3"));
    ASSERT_EQ(instADM_bk_done(tree), 0);
    // The copies made by the snapshot that failed are recorded at close, so the next one does not
    // reuse their numbers.
    EXPECT_NE(read(kConf).find("big.conf:big.conf:2:"), std::string::npos);
}

TEST_F(BackupTree, OverLongStoredPathsAreKeptButRefusedWhenUsed) {
    const std::string path = "d/" + big_text(1100, 'p');
    const std::string conf = "v\n\nlong:" + path + ":1:1:" + path + "\n\n";
    ADM_bkTree *tree = open_text(conf);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->file_count, 1);
    // The length is checked when the path is used, not when it is read. Snapshot and restore
    // report the error number, while commit has only -1 for any failure.
    EXPECT_EQ(instADM_bk_doBackups(tree, nullptr), ENAMETOOLONG);
    EXPECT_EQ(instADM_bk_restoreFile(tree, 0, 1), ENAMETOOLONG);
    EXPECT_EQ(instADM_commitBackups(tree), -1);
    // Changing a limit marks the tree as changed, so that the close really writes the index with
    // the long entry in it.
    instADM_bk_setMaxTags(tree, 3);
    ASSERT_EQ(instADM_bk_done(tree), 0);
    // The entry itself is not lost by the write-back.
    EXPECT_NE(read(kConf).find("long:" + path + ":1:1:" + path + "\n"), std::string::npos);
}

// ----------------------------------------------------------------- expiry

// Three tags over two files; file b is unchanged between the first two.
const char kThreeTags[] = "backups.conf:Version 4.0\n"
                          "\n"
                          "a:a:3:1:\n"
                          "b:b:2:1:\n"
                          "\n"
                          "100:a/1:b/1::one\n"
                          "200:a/2:b/1::two\n"
                          "300:a/3:b/2::three\n"
                          "--EOF--\n";

TEST_F(BackupTree, ExpiryByCountKeepsTheNewestTagsAndTheCopiesTheyUse) {
    for (const char *copy : {"a.1", "a.2", "a.3", "b.1", "b.2"})
        write(std::string(kBk) + "/" + copy, "x\n");
    ADM_bkTree *tree = open_text(kThreeTags);
    ASSERT_NE(tree, nullptr);
    // With a limit of 2 the tag at 100 has to go. Its copy a.1 is used by no other tag and is
    // deleted, but b.1 is also named by the tag at 200 and has to stay.
    instADM_bk_setMaxTags(tree, 2);
    instADM_bk_expire(tree);
    EXPECT_EQ(tree->tag_count, 2);
    ASSERT_EQ(instADM_bk_done(tree), 0);
    EXPECT_EQ(entries(kBk), (std::vector<std::string>{"a.2", "a.3", "b.1", "b.2", "backups.conf"}));
    // The limit is kept in the header, so it applies to the next run too. The file entries keep
    // their version numbers, because expiry removes old copies and not the count.
    EXPECT_EQ(read(kConf), "backups.conf:Version 4.0\n"
                           "MaxTags=2\n"
                           "\n"
                           "a:a:3:1:\n"
                           "b:b:2:1:\n"
                           "\n"
                           "200:a/2:b/1::two\n"
                           "300:a/3:b/2::three\n"
                           "--EOF--\n");
}

TEST_F(BackupTree, ExpiryByQuotaStopsAtOneTag) {
    for (const char *copy : {"a.1", "a.2", "a.3", "b.1", "b.2"})
        write(std::string(kBk) + "/" + copy, big_text(2000, 'q'));
    ADM_bkTree *tree = open_text(kThreeTags);
    ASSERT_NE(tree, nullptr);
    // The five copies hold 10000 bytes, far over this quota, and even the two of the newest tag
    // are over it. Expiry still stops with one tag left, so there is something to restore.
    instADM_bk_setQuota(tree, 1);
    instADM_bk_expire(tree);
    ASSERT_EQ(tree->tag_count, 1);
    EXPECT_EQ(tree->tags[0].time, 300);
    ASSERT_EQ(instADM_bk_done(tree), 0);
    EXPECT_EQ(entries(kBk), (std::vector<std::string>{"a.3", "b.2", "backups.conf"}));
    EXPECT_EQ(read(kConf), "backups.conf:Version 4.0\n"
                           "DiskQuota=1\n"
                           "\n"
                           "a:a:3:1:\n"
                           "b:b:2:1:\n"
                           "\n"
                           "300:a/3:b/2::three\n"
                           "--EOF--\n");
}

TEST_F(BackupTree, ExpiryLimits) {
    // tags_left is the number remaining of the three. The quota is not counted in bytes: the five
    // copies come to 15000 bytes, yet a quota of 1000 expires nothing. In the last row it is
    // therefore the count alone that brings the tags down to one.
    struct Case {
        const char *what;
        long quota;
        int max_tags;
        int read_only;
        bool copies_exist;
        int tags_left;
    } cases[] = {
        {"quota above the space used", 1000, 0, 0, true, 3},
        {"copies gone use no space", 1, 0, 0, false, 3},
        {"max tags not reached", 0, 3, 0, true, 3},
        {"negative max tags is no limit", 0, -2, 0, true, 3},
        {"negative quota is no limit", -1, 0, 0, true, 3},
        {"read-only tree", 1, 1, 1, true, 3},
        {"quota and count", 1000, 1, 0, true, 1},
    };
    for (const Case &c : cases) {
        // The copies are written or removed again for each row, since an earlier row may have
        // deleted some of them.
        for (const char *copy : {"a.1", "a.2", "a.3", "b.1", "b.2"}) {
            std::string rel = std::string(kBk) + "/" + copy;
            if (c.copies_exist)
                write(rel, big_text(3000, 'q'));
            else
                unlink(at(rel).c_str());
        }
        ADM_bkTree *tree = open_text(kThreeTags, c.read_only);
        ASSERT_NE(tree, nullptr);
        // The limits are stored straight into the tree, so the setters play no part in what is
        // tested here and the negative values reach the expiry as they are.
        tree->disk_quota = c.quota;
        tree->max_tags = c.max_tags;
        instADM_bk_expire(tree);
        EXPECT_EQ(tree->tag_count, c.tags_left) << c.what;
        instADM_bk_done(tree);
    }
}

TEST_F(BackupTree, ExpiryNeverDeletesACopyAKeptTagUses) {
    // Hand-edited: references out of file order, so the second tag's first
    // reference is not the same file as the first tag's.
    for (const char *copy : {"a.1", "b.1", "b.2", "a.2"})
        write(std::string(kBk) + "/" + copy, "x\n");
    ADM_bkTree *tree = open_text("v\n\na:a:2:1:\nb:b:2:1:\n\n"
                                 "100:b/1:a/1::\n"
                                 "200:a/1:b/2::\n"
                                 "300:a/2:b/2::\n");
    ASSERT_NE(tree, nullptr);
    // Only the tag at 100 expires. It names b/1 and a/1, and a/1 is still used by the tag at 200,
    // though in first and not second place. Comparing references place by place would miss that
    // and delete a.1; only b.1 may go.
    instADM_bk_setMaxTags(tree, 2);
    instADM_bk_expire(tree);
    EXPECT_EQ(tree->tag_count, 2);
    instADM_bk_done(tree);
    EXPECT_EQ(entries(kBk), (std::vector<std::string>{"a.1", "a.2", "b.2", "backups.conf"}));
}

TEST_F(BackupTree, ExpiryKeepsTheNewestCopyNoKeptTagNames) {
    // Hand-edited: the newest copy of a is named only by the oldest tag,
    // which expires; the copy is still the file's newest and stays.
    for (const char *copy : {"a.1", "a.2", "a.3"})
        write(std::string(kBk) + "/" + copy, "x\n");
    ADM_bkTree *tree = open_text("v\n\na:a:3:1:\n\n"
                                 "100:a/3::\n"
                                 "200:a/1::\n"
                                 "300:a/2::\n");
    ASSERT_NE(tree, nullptr);
    instADM_bk_setMaxTags(tree, 2);
    instADM_bk_expire(tree);
    EXPECT_EQ(tree->tag_count, 2);
    instADM_bk_done(tree);
    // All three copies stay. The entry records version 3, so a.3 counts as in use even after the
    // tag that named it has gone.
    EXPECT_EQ(entries(kBk), (std::vector<std::string>{"a.1", "a.2", "a.3", "backups.conf"}));
}

TEST_F(BackupTree, SnapshotExpiresWithTheStoredLimits) {
    write("a.conf", "a\n");
    ADM_bkTree *tree = open_text("v\nMaxTags=2\n\n");
    ASSERT_NE(tree, nullptr);
    // Registration makes version 1, the two snapshots versions 2 and 3, each with a tag. The third
    // tag is over the stored limit of 2, so the first one expires within the snapshot, together
    // with a.conf.1.
    ASSERT_EQ(instADM_bk_addFile(tree, nullptr, "a.conf", nullptr, nullptr), 0);
    ASSERT_EQ(instADM_bk_doBackups(tree, nullptr), 0);
    ASSERT_EQ(instADM_bk_doBackups(tree, nullptr), 0);
    EXPECT_EQ(tree->tag_count, 2);
    EXPECT_EQ(tree->tags[0].refs[0].version, 2);
    instADM_bk_done(tree);
    EXPECT_EQ(entries(kBk), (std::vector<std::string>{"a.conf.2", "a.conf.3", "backups.conf"}));
}

// ---------------------------------------------------------------- restore

// Tags at 100, 200 and 300, each holding its own version of one file.
class Restore : public BackupTree {
protected:
    // Tests that need another index close this tree and store the new one here, because TearDown
    // closes whatever the member holds.
    ADM_bkTree *tree = nullptr;
    void SetUp() override {
        // The scratch root has to exist before the copies and the index can be written into it.
        BackupTree::SetUp();
        for (int v = 1; v <= 3; ++v)
            write(std::string(kBk) + "/w.conf." + std::to_string(v), "version " + std::to_string(v) + "\n");
        // The working file has a text that no stored version has, so a restore that did nothing
        // can be told from one that did.
        write("w.conf", "live\n");
        tree = open_text("v\n\nw.conf:w.conf:3:1:\n\n"
                         "100:w.conf/1::\n200:w.conf/2::\n300:w.conf/3::\n--EOF--\n");
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override {
        // The tree is closed first, because the close may still write into the directory that the
        // base class then removes.
        instADM_bk_done(tree);
        BackupTree::TearDown();
    }
};

// Collects the callbacks in the order they come, as "index/version" texts. The restore call hands
// the pointer it was given on to both callbacks unchanged, which is how they find this object.
struct Calls {
    std::vector<std::string> ok, failed;
};
void record_ok(void *data, ADM_bkTree *, int file, int version) {
    static_cast<Calls *>(data)->ok.push_back(std::to_string(file) + "/" + std::to_string(version));
}
void record_failed(void *data, ADM_bkTree *, int file, int version) {
    static_cast<Calls *>(data)->failed.push_back(std::to_string(file) + "/" + std::to_string(version));
}

TEST_F(Restore, ToTimeSelectsTheTagTheWalkFinds) {
    struct Case {
        long time;
        const char *content;
    } cases[] = {
        {350, "live\n"}, {300, "version 1\n"}, {250, "version 1\n"},
        {200, "version 2\n"}, {150, "version 1\n"}, {50, "version 1\n"},
    };
    for (const Case &c : cases) {
        // The text is put back before each row, since otherwise the row expecting "live" or a
        // repeated version could pass on what an earlier restore left.
        write("w.conf", "live\n");
        Calls calls;
        EXPECT_EQ(instADM_bk_restoreToTime(tree, c.time, record_failed, record_ok, &calls), 0);
        EXPECT_EQ(read("w.conf"), c.content) << c.time;
        EXPECT_TRUE(calls.failed.empty());
    }
    EXPECT_EQ(tree->state, 1); // restore never changes the tree
}

TEST_F(Restore, ToTimeReportsEachFailedCopyAndGoesOn) {
    // The tree from SetUp has to be closed before its index is replaced by the one below.
    instADM_bk_done(tree);
    write("v.conf", "live v\n");
    // The tag at 100 names version 8 of v.conf, for which no copy exists. It stands between two
    // good references, so the test can see that the restore goes on after the failure.
    tree = open_text("v\n\nw.conf:w.conf:3:1:\nv.conf:v.conf:1:1:\nz.conf:z.conf:1:1:\n\n"
                     "100:w.conf/1:v.conf/8:z.conf/1::\n200:w.conf/2::\n--EOF--\n");
    ASSERT_NE(tree, nullptr);
    write(std::string(kBk) + "/z.conf.1", "z\n");
    Calls calls;
    EXPECT_EQ(instADM_bk_restoreToTime(tree, 100, record_failed, record_ok, &calls), 1);
    // The callbacks name the entries by their index in the file list: w.conf is 0 and z.conf is 2.
    // The failed v.conf, index 1, is passed to the other callback, and its working file keeps its
    // text.
    EXPECT_EQ(calls.ok, (std::vector<std::string>{"0/1", "2/1"}));
    EXPECT_EQ(calls.failed, std::vector<std::string>{"1/8"});
    EXPECT_EQ(read("w.conf"), "version 1\n");
    EXPECT_EQ(read("v.conf"), "live v\n");
    EXPECT_EQ(read("z.conf"), "z\n");
    // Without an error callback a failure is not reported.
    EXPECT_EQ(instADM_bk_restoreToTime(tree, 100, nullptr, nullptr, nullptr), 0);
}

TEST_F(Restore, OneFileKeepsModeAndOwnerAndRefusesBadInput) {
    // The stored copy was made with another mode, so 0600 after the restore shows that the mode is
    // taken from the working file that is replaced.
    ASSERT_EQ(chmod(at("w.conf").c_str(), 0600), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(at("w.conf").c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(instADM_bk_restoreFile(tree, 0, 2), 0);
    EXPECT_EQ(read("w.conf"), "version 2\n");
    struct stat st = stat_of("w.conf");
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // No copy of version 9 exists. The failure is found before the working file is touched, which
    // still holds version 2.
    EXPECT_EQ(instADM_bk_restoreFile(tree, 0, 9), ENOENT);
    EXPECT_EQ(read("w.conf"), "version 2\n");
    // The tree has a single entry, so 1 is the first index past the end. An index out of range on
    // either side and a null tree give the same error number.
    EXPECT_EQ(instADM_bk_restoreFile(tree, 1, 1), EINVAL);
    EXPECT_EQ(instADM_bk_restoreFile(tree, -1, 1), EINVAL);
    EXPECT_EQ(instADM_bk_restoreFile(nullptr, 0, 1), EINVAL);
}

TEST_F(Restore, AFailedCopyLeavesTheWorkingFileWhole) {
    write(std::string(kBk) + "/w.conf.2", big_text(64 * 1024, 'r'));
    int rc = in_child_with_file_limit(4096, [&] { return instADM_bk_restoreFile(tree, 0, 2); });
    EXPECT_EQ(rc, EFBIG);
    // The old text must be whole, so the restore can't write straight into the working file; the
    // new content has to be complete before it takes the file's place.
    EXPECT_EQ(read("w.conf"), "live\n");
    // No temporary file left beside it.
    std::vector<std::string> names = entries("");
    // Temporary files have names starting with a dot, so counting those names in the server root
    // finds any that were left.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string &n) { return n[0] == '.'; }), 0);
}

// ----------------------------------------------------------------- commit

TEST_F(BackupTree, CommitCopiesWorkingFilesToTheirLivePlaces) {
    write("https-x/conf_bk/obj.conf", "new obj\n");
    write("https-x/conf_bk/mime.types", "new mime\n");
    write("https-x/conf_bk/plain", "no live path\n");
    write("https-x/conf_bk/self", "its own live file\n");
    // One live file exists already and the other does not, so both cases of choosing the mode are
    // covered. The index names one by a path below the root and the other by an absolute path.
    write("https-x/config/mime.types", "old mime\n");
    ASSERT_EQ(chmod(at("https-x/config/mime.types").c_str(), 0640), 0);
    // The tree is opened read-only and the commit still has to work, since it writes the live
    // files and not the tree.
    ADM_bkTree *tree = open_text("v\n\n"
                                 "obj.conf:https-x/conf_bk/obj.conf:1:123456:https-x/config/obj.conf\n"
                                 "mime.types:https-x/conf_bk/mime.types:1:654321:" +
                                 root + "/https-x/config/mime.types\n"
                                        "plain:https-x/conf_bk/plain:1:1:\n"
                                        "self:https-x/conf_bk/self:1:222333:https-x/conf_bk/self\n"
                                        "\n",
                                 1);
    ASSERT_NE(tree, nullptr);
    // With this mask a newly created file would normally have no rights for group and others. The
    // 0644 checked below therefore has to be set explicitly after the file is made. The old mask
    // is put back at once, because it applies to the whole process.
    mode_t old_mask = umask(077);
    EXPECT_EQ(instADM_commitBackups(tree), 0);
    umask(old_mask);
    instADM_bk_done(tree);

    // Examined before reading, which would move the access time.
    struct stat st = stat_of("https-x/config/obj.conf");
    EXPECT_EQ(st.st_mode & 07777, 0644u); // a new live file
    EXPECT_EQ(st.st_mtime, 123456);
    EXPECT_EQ(st.st_atime, 123456);
    EXPECT_EQ(read("https-x/config/obj.conf"), "new obj\n");
    st = stat_of("https-x/config/mime.types");
    EXPECT_EQ(st.st_mode & 07777, 0640u); // an existing one keeps its mode
    EXPECT_EQ(st.st_mtime, 654321);
    EXPECT_EQ(read("https-x/config/mime.types"), "new mime\n");
    // The two live files are all that may be in the directory, so no temporary file was left by
    // the commit.
    EXPECT_EQ(entries("https-x/config"), (std::vector<std::string>{"mime.types", "obj.conf"}));
    // A live path that is the working file itself: the content stays, and
    // the recorded time is given all the same.
    st = stat_of("https-x/conf_bk/self");
    EXPECT_EQ(st.st_mtime, 222333);
    EXPECT_EQ(read("https-x/conf_bk/self"), "its own live file\n");
}

TEST_F(BackupTree, CommitThroughASymbolicLinkReplacesItsTarget) {
    write("https-x/conf_bk/obj.conf", "new\n");
    write("elsewhere/obj.conf", "old\n");
    ASSERT_EQ(symlink(at("elsewhere/obj.conf").c_str(), at("https-x/config/obj.conf").c_str()), 0);
    ADM_bkTree *tree = open_text("v\n\nobj.conf:https-x/conf_bk/obj.conf:1:5:https-x/config/obj.conf\n\n");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(instADM_commitBackups(tree), 0);
    instADM_bk_done(tree);
    struct stat lst;
    // lstat looks at the link itself, where stat would follow it. A commit that renamed its new
    // file over the link would leave a plain file here and the old text in elsewhere/obj.conf.
    ASSERT_EQ(lstat(at("https-x/config/obj.conf").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(read("elsewhere/obj.conf"), "new\n");
}

TEST_F(BackupTree, CommitStopsAtTheFirstFailure) {
    write("https-x/conf_bk/one", "one\n");
    write("https-x/conf_bk/three", "three\n");
    // The working file of the second entry does not exist. The third could be copied, so its
    // absence from the config directory shows that the commit stopped and did not skip.
    ADM_bkTree *tree = open_text("v\n\n"
                                 "one:https-x/conf_bk/one:1:1:https-x/config/one\n"
                                 "two:https-x/conf_bk/missing:1:1:https-x/config/two\n"
                                 "three:https-x/conf_bk/three:1:1:https-x/config/three\n"
                                 "\n");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(instADM_commitBackups(tree), -1);
    EXPECT_EQ(entries("https-x/config"), std::vector<std::string>{"one"});
    instADM_bk_done(tree);
    EXPECT_EQ(instADM_commitBackups(nullptr), -1);
}

TEST_F(BackupTree, CommitThatRunsOutOfSpaceKeepsTheOldLiveFile) {
    write("https-x/conf_bk/small", "small\n");
    write("https-x/conf_bk/obj.conf", big_text(64 * 1024, 'o'));
    write("https-x/config/obj.conf", "old obj\n");
    ADM_bkTree *tree = open_text("v\n\n"
                                 "small:https-x/conf_bk/small:1:1:https-x/config/small\n"
                                 "obj.conf:https-x/conf_bk/obj.conf:1:1:https-x/config/obj.conf\n"
                                 "\n");
    ASSERT_NE(tree, nullptr);
    // A result of -1 would leave the child as 255, so the lambda turns the expected failure into 0
    // and anything else into 1.
    int rc = in_child_with_file_limit(4096, [&] { return instADM_commitBackups(tree) == -1 ? 0 : 1; });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read("https-x/config/obj.conf"), "old obj\n");
    EXPECT_EQ(read("https-x/config/small"), "small\n"); // committed before the failure
    EXPECT_EQ(entries("https-x/config"), (std::vector<std::string>{"obj.conf", "small"}));
    instADM_bk_done(tree);
}

// ------------------------------------------------------------- write-back

TEST_F(BackupTree, WriteBackThatFailsKeepsThePreviousIndex) {
    const std::string previous = std::string(kThreeTags);
    ADM_bkTree *tree = open_text(previous);
    ASSERT_NE(tree, nullptr);
    instADM_bk_setQuota(tree, 123456789);
    // The index text is longer than 64 bytes, so the limit cuts the write short. The close happens
    // in the child; the parent's tree is still open and is closed at the end of the test.
    int rc = in_child_with_file_limit(64, [&] { return instADM_bk_done(tree); });
    EXPECT_EQ(rc, EFBIG);
    EXPECT_EQ(read(kConf), previous);
    EXPECT_EQ(entries(kBk), std::vector<std::string>{"backups.conf"});

    // A directory the user may not write: the new index cannot be placed.
    ASSERT_EQ(chmod(at(kConf).c_str(), 0666), 0);
    ASSERT_EQ(chmod(at(kBk).c_str(), 0555), 0);
    rc = as_ordinary_user([&] {
        ADM_bkTree *t = open();
        if (!t)
            return 201;
        // Lowering the limit marks the tree as changed; without a change the close would have
        // nothing to write and could not fail. The 201 above stands for a tree that did not open.
        instADM_bk_setMaxTags(t, 1);
        return instADM_bk_done(t);
    });
    // Write permission has to come back before the checks can end the test, since the last close
    // and the removal in TearDown both need it.
    chmod(at(kBk).c_str(), 0755);
    EXPECT_EQ(rc, EACCES);
    EXPECT_EQ(read(kConf), previous);
    instADM_bk_done(tree);
}

// Every step of replacing backups.conf may fail; the previous index stays
// whole, nothing is left beside it, and the error is the result.
TEST_F(BackupTree, WriteBackFailingAtAnyStepKeepsThePreviousIndex) {
    const std::string previous = std::string(kThreeTags);
    for (ost_test::FsCall call : {ost_test::FsCall::write, ost_test::FsCall::fsync, ost_test::FsCall::fchmod,
                                  ost_test::FsCall::rename_at}) {
        // Adds the name of the failing call to any message from this round, because the checks are
        // the same for all four.
        SCOPED_TRACE(ost_test::call_name(call));
        ADM_bkTree *tree = open_text(previous);
        ASSERT_NE(tree, nullptr);
        instADM_bk_setQuota(tree, 123456789);
        // The faults start only after the index is written and the tree is open, so they hit the
        // close and not the preparation. The object lives for one round, so each call is tried by
        // itself.
        ost_test::FileFaults faults;
        faults.fail(call, 1, EIO);
        EXPECT_EQ(instADM_bk_done(tree), EIO);
        EXPECT_EQ(read(kConf), previous);
        EXPECT_EQ(entries(kBk), std::vector<std::string>{"backups.conf"});
    }
}

TEST_F(BackupTree, CommitOntoADirectoryIsRefused) {
    write("https-x/conf_bk/obj.conf", "new\n");
    mkdirs("https-x/config/obj.conf");
    // A file inside the directory shows that the commit neither removed nor emptied it to make
    // room for the new one.
    write("https-x/config/obj.conf/inside", "kept\n");
    ADM_bkTree *tree = open_text("v\n\nobj.conf:https-x/conf_bk/obj.conf:1:5:https-x/config/obj.conf\n\n");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(instADM_commitBackups(tree), -1);
    EXPECT_EQ(read("https-x/config/obj.conf/inside"), "kept\n");
    EXPECT_EQ(entries("https-x/config"), std::vector<std::string>{"obj.conf"});
    instADM_bk_done(tree);
}

TEST_F(BackupTree, WriteBackKeepsModeAndOwnerAndDropsStaleBytes) {
    ADM_bkTree *tree = open_text(std::string(kThreeTags) + "400:a/3:b/2::stale tag after the terminator\n");
    // Mode and owner are changed after the tree was opened, so the close can't rely on values
    // remembered from the opening.
    ASSERT_EQ(chmod(at(kConf).c_str(), 0600), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(at(kConf).c_str(), 65534, 65534), 0);
    }
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->tag_count, 3);
    instADM_bk_setMaxTags(tree, 1);
    // Expiry down to one tag makes the new index much shorter than the old one. If it were written
    // over the old bytes without cutting the file, the rest of the old tags would remain behind
    // it.
    instADM_bk_expire(tree);
    ASSERT_EQ(instADM_bk_done(tree), 0);
    struct stat st = stat_of(kConf);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_EQ(read(kConf), "backups.conf:Version 4.0\nMaxTags=1\n\na:a:3:1:\nb:b:2:1:\n\n"
                           "300:a/3:b/2::three\n--EOF--\n");
    // Opening the result once more shows that the old tag 400 has not come back among the tags.
    tree = open();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->tag_count, 1);
    instADM_bk_done(tree);
}

TEST_F(BackupTree, LimitsMarkOnlyAWritableTreeChanged) {
    struct Case {
        // rewritten says whether the close must replace the file. Both rows see the new limits in
        // memory, but only the writable tree stores them.
        int read_only;
        bool rewritten;
    } cases[] = {{0, true}, {1, false}};
    for (const Case &c : cases) {
        ADM_bkTree *tree = open_text("v\n\n", c.read_only);
        ASSERT_NE(tree, nullptr);
        instADM_bk_setQuota(tree, 50);
        instADM_bk_setMaxTags(tree, 4);
        EXPECT_EQ(tree->disk_quota, 50);
        EXPECT_EQ(tree->max_tags, 4);
        instADM_bk_done(tree);
        // The tree has no files and no tags. The first empty line ends the header and the second
        // ends the empty file list, so both are needed for the sections to be found again.
        EXPECT_EQ(read(kConf), c.rewritten ? "backups.conf:Version 4.0\nDiskQuota=50\nMaxTags=4\n\n\n--EOF--\n"
                                           : "v\n\n");
    }
}

// -------------------------------------------------------- getBackupTree

TEST_F(BackupTree, RecordOpensItsInstanceTree) {
    server_config_s cf{};
    // The record points into the fixture's string and a local array, so both have to outlive every
    // use of cf. All its other fields are zero.
    cf.server_root = &root[0];
    char id[] = "x";
    cf.server_id = id;
    // The backup directory exists but holds no index yet, and the opening fails just as it does
    // with instADM_bk_initTree.
    EXPECT_EQ(getBackupTree(&cf), nullptr);
    write(kConf, "");
    ADM_bkTree *tree = getBackupTree(&cf);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->state, 1);
    EXPECT_STREQ(tree->server_root, root.c_str());
    // The path is built from the record: server root, then "https-" with the server id, then
    // conf_bk. With the id "x" this is the directory the fixture made.
    EXPECT_STREQ(tree->backup_dir, at(kBk).c_str());
    instADM_bk_done(tree);
    EXPECT_EQ(getBackupTree(nullptr), nullptr);
}

} // namespace
