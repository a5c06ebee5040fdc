// The library's file writer: replacement beside the destination, explicit
// modes, the link rule, appending, and every failure path through the
// fault seam (the destination is left as it was and no temporary remains).
#include "conf/internal/file_writer.h"
#include "conf/param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_faults.h"
#include "process.h"
#include "server_root.h"

namespace {

using ost_test::FileFaults;
using ost_test::FsCall;

// A scratch directory of its own, removed afterwards.
class FileWriterTest : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // string literal. The umask is pinned to 022 so that the mode checks don't depend on the shell
    // that starts the tests.
    void SetUp() override {
        char tmpl[] = "/tmp/ost-writer-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        saved_mask = umask(022);
    }
    // googletest runs this even after a failed assertion in SetUp. The umask belongs to the whole
    // process and several tests change it, so it has to be put back before the next test.
    void TearDown() override {
        umask(saved_mask);
        ost_test::run_program({"/bin/rm", "-rf", dir});
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // Everything in the directory (hidden temporaries included).
    std::vector<std::string> names() const { return listing(dir); }
    // An empty prefix matches every entry, and "." and ".." are dropped afterwards. The order is
    // whatever entries_with_prefix gives; the tests compare with names in alphabetical order and
    // so rely on it.
    static std::vector<std::string> listing(const std::string &d) {
        std::vector<std::string> out;
        for (const std::string &n : ost_test::entries_with_prefix(d, ""))
            if (n != "." && n != "..") out.push_back(n);
        return out;
    }
    // lstat reports on a link itself rather than on its target. The mask 07777 drops the file type
    // and keeps the permission, set-id and sticky bits, so the -1 returned on failure can't be
    // mistaken for a real mode.
    mode_t mode_of(const std::string &name) const {
        struct stat st;
        return lstat(path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : (mode_t)-1;
    }

    std::string dir;
    // Holds the caller's umask once SetUp has run; the initial 022 is what TearDown sets if SetUp
    // stopped before that.
    mode_t saved_mask = 022;
};

std::string read(const std::string &p) { return ost_test::read_file(p); }

TEST_F(FileWriterTest, NewFilesGetExactlyTheModeTheyAreGivenWhateverTheUmask) {
    // Under umask 0077 a file merely created with 0644 would end up as 0600. Equality under both
    // masks therefore needs a mode that is set explicitly after creation.
    for (mode_t mask : {0000, 0077}) {
        umask(mask);
        for (mode_t mode : {ost_fs::kDataMode, ost_fs::kScriptMode, ost_fs::kSecretMode}) {
            // The mask is part of the name so that the second round creates new files instead of
            // replacing those of the first. to_string prints decimal, so names for mask 0077 begin
            // with "f63-".
            std::string name = "f" + std::to_string(mask) + "-" + std::to_string(mode);
            EXPECT_EQ(ost_fs::replace_file(path(name).c_str(), "text\n", ost_fs::with_mode(mode)), 0);
            EXPECT_EQ(read(path(name)), "text\n");
            EXPECT_EQ(mode_of(name), mode) << "umask " << mask;
        }
    }
}

TEST_F(FileWriterTest, AnExistingFileKeepsItsModeUnlessTheModeIsForced) {
    ASSERT_TRUE(ost_test::write_file(path("kept"), "old\n", 0640));
    ASSERT_TRUE(ost_test::write_file(path("forced"), "old\n", 0666));
    EXPECT_EQ(ost_fs::replace_file(path("kept").c_str(), "new\n"), 0);
    // The second argument of with_mode forces the mode onto a file that already exists: 0666
    // becomes 0600 here, while "kept" stays at 0640.
    EXPECT_EQ(ost_fs::replace_file(path("forced").c_str(), "new\n", ost_fs::with_mode(0600, true)), 0);
    EXPECT_EQ(read(path("kept")), "new\n");
    EXPECT_EQ(mode_of("kept"), 0640u);
    EXPECT_EQ(mode_of("forced"), 0600u);
    EXPECT_EQ(names(), (std::vector<std::string>{"forced", "kept"}));
}

TEST_F(FileWriterTest, AnExistingFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
    ASSERT_TRUE(ost_test::write_file(path("theirs"), "old\n", 0644));
    ASSERT_EQ(chown(path("theirs").c_str(), ost_test::unprivileged_uid(), ost_test::unprivileged_gid()), 0);
    // The replacement arrives by a rename, so it is a new file that would belong to root. The old
    // owner and group have to be carried over to it.
    EXPECT_EQ(ost_fs::replace_file(path("theirs").c_str(), "new\n"), 0);
    struct stat st;
    ASSERT_EQ(stat(path("theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ost_test::unprivileged_uid());
    EXPECT_EQ(st.st_gid, ost_test::unprivileged_gid());
}

TEST_F(FileWriterTest, WhatCannotBeReplacedIsRefused) {
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    // A rename over a FIFO or a device would put a regular file in its place, hence EINVAL for
    // those. A directory gives EISDIR with or without a trailing slash, and neither a missing
    // parent nor an empty path is created.
    const struct {
        std::string dest;
        int error;
    } cases[] = {
        {path("adir"), EISDIR},
        {path("adir/"), EISDIR},
        {path("fifo"), EINVAL},
        {"/dev/null", EINVAL},
        {path("missing/file"), ENOENT},
        {"", ENOENT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ost_fs::replace_file(c.dest.c_str(), "x"), c.error) << c.dest;
    }
    // Refusals must not leave a temporary behind either, and both entries are still there.
    EXPECT_EQ(names(), (std::vector<std::string>{"adir", "fifo"}));
}

// One step of a replacement failing: the destination keeps its content and
// nothing is left beside it.
struct FailedStep {
    FsCall call;
    int nth;  // which call of that kind during the replacement; -1 the last
    int error;
    bool replaced;  // the new content is in place all the same (the
                    // directory's fsync comes after the rename)
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter when a row
// fails; without it the raw bytes of the struct would be printed.
void PrintTo(const FailedStep &s, std::ostream *os) {
    *os << ost_test::call_name(s.call) << "#" << s.nth << " " << strerror(s.error);
}

class ReplacementFailure : public FileWriterTest, public ::testing::WithParamInterface<FailedStep> {};

// Runs the same replacement twice, first on "dry" to count the calls and then on "conf" with one
// of them failing. Both files have the same content, mode and directory, so the call numbers of
// the first run hold for the second.
TEST_P(ReplacementFailure, LeavesTheDestinationAsItWasAndNoTemporary) {
    const FailedStep &step = GetParam();
    ASSERT_TRUE(ost_test::write_file(path("conf"), "previous content\n", 0640));
    // The size must be enough for at least three write calls, because one row makes the third one
    // fail.
    const std::string big(200000, 'n');  // several writes
    // A replacement of another file like it counts the calls, so a step
    // can be named from the end.
    ASSERT_TRUE(ost_test::write_file(path("dry"), "previous content\n", 0640));
    int nth = step.nth;
    {
        FileFaults counting;
        ASSERT_EQ(ost_fs::replace_file(path("dry").c_str(), big), 0);
        // Turns a number from the end into one from the start. With 5 calls of a kind, -1 becomes
        // -1 + 5 + 1 = 5, the last, and -2 becomes 4, the one before it.
        if (nth < 0) nth += counting.calls(step.call) + 1;
    }
    // The dry file has to go before the real run, since the listing at the end accepts nothing but
    // "conf".
    ASSERT_EQ(unlink(path("dry").c_str()), 0);
    int rc;
    {
        // The faults end with this block, so the checks below read the directory with no failure
        // armed.
        FileFaults faults;
        faults.fail(step.call, nth, step.error);
        rc = ost_fs::replace_file(path("conf").c_str(), big);
    }
    EXPECT_EQ(rc, step.error);
    EXPECT_EQ(read(path("conf")), step.replaced ? big : "previous content\n");
    // Holds for both outcomes: an untouched file still has 0640, and a replaced one has taken that
    // mode over.
    EXPECT_EQ(mode_of("conf"), 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"conf"});
}

// The rows follow the order of a replacement: open the way to the file, look at the destination,
// make and fill the temporary, set its mode, sync, close, rename, sync the directory. Steps whose
// position depends on the depth of the path are counted from the end.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, ReplacementFailure,
    ::testing::Values(FailedStep{FsCall::open_at, 1, EACCES, false},   // the first directory
                      FailedStep{FsCall::stat_at, -1, EIO, false},     // the destination
                      FailedStep{FsCall::open_at, -1, ENOSPC, false},  // the temporary
                      FailedStep{FsCall::write, 1, ENOSPC, false}, FailedStep{FsCall::write, 3, EIO, false},
                      FailedStep{FsCall::fstat, 1, EIO, false}, FailedStep{FsCall::fchmod, 1, EPERM, false},
                      FailedStep{FsCall::fsync, 1, EIO, false},
                      FailedStep{FsCall::close, -2, EIO, false},  // the temporary's close
                      FailedStep{FsCall::rename_at, 1, EXDEV, false},
                      FailedStep{FsCall::fsync, 2, EIO, true}),  // the directory's
    [](const ::testing::TestParamInfo<FailedStep> &row) {
        // googletest allows only letters, digits and underscores in these names and wants them
        // unique, so a minus sign is spelled out: -2 gives the suffix "_last2" and 3 gives "_3".
        int n = row.param.nth;
        return std::string(ost_test::call_name(row.param.call)) + (n < 0 ? "_last" + std::to_string(-n)
                                                                          : "_" + std::to_string(n));
    });

// Syncing the file alone secures its content but not the directory entry made by the rename, which
// a crash could still lose. That is why two syncs are expected for one rename.
TEST_F(FileWriterTest, TheNewNameIsSyncedWithTheDirectory) {
    FileFaults faults;
    EXPECT_EQ(ost_fs::replace_file(path("f").c_str(), "x"), 0);
    EXPECT_EQ(faults.calls(FsCall::fsync), 2);  // the file, then its directory
    EXPECT_EQ(faults.calls(FsCall::rename_at), 1);
}

TEST_F(FileWriterTest, AFileSizeLimitLeavesTheFileWhole) {
    ASSERT_TRUE(ost_test::write_file(path("conf"), "previous\n"));
    const std::string dest = path("conf");
    // With a limit of 0 even the first byte is too much. The callback hands back a string, so the
    // error travels as its strerror text and is compared as text.
    ost_test::ChildResult c = ost_test::with_file_size_limit(0, [&] {
        return std::string(strerror(ost_fs::replace_file(dest.c_str(), "new content\n")));
    });
    // Exceeding the limit raises SIGXFSZ, which by default kills the process, so the status is
    // checked before the value is looked at.
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, strerror(EFBIG));
    EXPECT_EQ(read(dest), "previous\n");
    EXPECT_EQ(names(), std::vector<std::string>{"conf"});
}

TEST_F(FileWriterTest, ParameterFileWriteFailureKeepsThePreviousFile) {
    ASSERT_TRUE(ost_test::write_file(path("cache.inf"), "ServerRoot=/old\n", 0600));
    ADM_piTree *tree = ADM_pi_init(path("cache.inf").c_str());
    ASSERT_NE(tree, nullptr);
    ADM_pi_setValue(tree, "ServerRoot", "/new");
    {
        FileFaults faults;
        faults.full_disk_for("cache.inf");
        // The parameter file layer reports a failed write as -1 and not as an error number. The
        // tree keeps the new value, so the same tree can be written again once the fault is gone.
        EXPECT_EQ(ADM_pi_write(tree, path("cache.inf").c_str()), -1);
    }
    EXPECT_EQ(read(path("cache.inf")), "ServerRoot=/old\n");
    EXPECT_EQ(ADM_pi_write(tree, path("cache.inf").c_str()), 0);
    EXPECT_NE(read(path("cache.inf")).find("/new"), std::string::npos);
    EXPECT_EQ(mode_of("cache.inf"), 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"cache.inf"});
    ADM_pi_done(tree);
}

TEST_F(FileWriterTest, CopiesReportWhereTheyFailed) {
    ASSERT_TRUE(ost_test::write_file(path("src"), std::string(20000, 's')));
    ASSERT_TRUE(ost_test::write_file(path("dst"), "previous\n"));
    ost_fs::CopyStep step;
    {
        FileFaults faults;
        // The second read fails, so the copy breaks off after part of the source has already been
        // read. The destination must still hold its previous content.
        faults.fail(FsCall::read, 2, EIO);
        EXPECT_EQ(ost_fs::copy_file(path("src").c_str(), path("dst").c_str(), ost_fs::WriteOptions(), true, &step),
                  EIO);
        // The error number alone can't tell a bad source from a bad destination; the step does.
        EXPECT_EQ(step, ost_fs::CopyStep::read_source);
    }
    EXPECT_EQ(read(path("dst")), "previous\n");
    EXPECT_EQ(ost_fs::copy_file(path("src").c_str(), path("dst").c_str(), ost_fs::WriteOptions(), true, &step), 0);
    EXPECT_EQ(read(path("dst")), std::string(20000, 's'));
    EXPECT_EQ(names(), (std::vector<std::string>{"dst", "src"}));
}

// ---- links ----

TEST_F(FileWriterTest, OwnLinksAreFollowedAndKept) {
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    ASSERT_TRUE(ost_test::write_file(path("real/conf"), "old\n", 0600));
    // This link is relative and resolves from the directory it lies in, while "dirlink" is
    // absolute and is used as a directory within a path. Both forms have to be followed.
    ASSERT_EQ(symlink("real/conf", path("conf").c_str()), 0);
    ASSERT_EQ(symlink(path("real").c_str(), path("dirlink").c_str()), 0);
    EXPECT_EQ(ost_fs::replace_file(path("conf").c_str(), "via link\n"), 0);
    EXPECT_EQ(read(path("real/conf")), "via link\n");
    // The mode is kept from the file behind the link, not taken from the link.
    EXPECT_EQ(mode_of("real/conf"), 0600u);
    struct stat st;
    ASSERT_EQ(lstat(path("conf").c_str(), &st), 0);
    // Renaming onto the link's own name would have turned it into a regular file and left the
    // target with old content.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ost_fs::replace_file(path("dirlink/new").c_str(), "in a linked directory\n"), 0);
    EXPECT_EQ(read(path("real/new")), "in a linked directory\n");
}

// A link another user planted: as the destination, on the way to it, or
// dangling towards a file to be made.
TEST_F(FileWriterTest, LinksOfAnotherUserAreNeitherFollowedNorReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "links of another user can only be planted with the superuser";
    const uid_t nobody = ost_test::unprivileged_uid();
    const gid_t nogroup = ost_test::unprivileged_gid();
    ASSERT_TRUE(ost_test::write_file(path("secret"), "root only\n", 0600));
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0700), 0);
    // "link" is what gets planted and "written" is the path handed to the writer. They differ for
    // "to-dir", where the link is a directory on the way to the file.
    const struct {
        const char *link;
        std::string target;
        const char *written;
    } cases[] = {
        {"to-secret", path("secret"), "to-secret"},
        {"dangling", path("elsewhere/created"), "dangling"},
        {"to-dir", path("elsewhere"), "to-dir/file"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), path(c.link).c_str()), 0);
        // lchown changes the link itself; chown would follow it and give away the secret file, or
        // fail on the dangling one.
        ASSERT_EQ(lchown(path(c.link).c_str(), nobody, nogroup), 0);
        EXPECT_EQ(ost_fs::replace_file(path(c.written).c_str(), "planted\n"), ELOOP) << c.link;
        EXPECT_EQ(ost_fs::append_file(path(c.written).c_str(), "planted\n", 8), ELOOP) << c.link;
        struct stat st;
        ASSERT_EQ(lstat(path(c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;
    }
    EXPECT_EQ(read(path("secret")), "root only\n");
    // Stays empty unless a write went through "dangling" or "to-dir".
    EXPECT_EQ(listing(path("elsewhere")), std::vector<std::string>{});
}

// ---- appending ----

TEST_F(FileWriterTest, AppendingCreatesWithTheModeAndAddsToTheEnd) {
    // With no umask in the way, the 0644 seen below must come from the writer itself.
    umask(0);
    EXPECT_EQ(ost_fs::append_file(path("log").c_str(), "one\n", 4), 0);
    EXPECT_EQ(mode_of("log"), 0644u);
    ASSERT_EQ(chmod(path("log").c_str(), 0640), 0);
    // The file was changed to 0640 in between; appending to an existing file leaves that mode
    // alone.
    EXPECT_EQ(ost_fs::append_file(path("log").c_str(), "two\n", 4), 0);
    EXPECT_EQ(read(path("log")), "one\ntwo\n");
    EXPECT_EQ(mode_of("log"), 0640u);
    {
        FileFaults faults;
        faults.fail(FsCall::write, 1, ENOSPC);
        EXPECT_EQ(ost_fs::append_file(path("log").c_str(), "three\n", 6), ENOSPC);
    }
    {
        FileFaults faults;
        faults.fail_from(FsCall::close, 1, EIO);  // a lost write reported by close
        EXPECT_EQ(ost_fs::append_file(path("log").c_str(), "four\n", 5), EIO);
    }
    // Appending creates a missing file but not a missing directory.
    EXPECT_EQ(ost_fs::append_file(path("adir-missing/log").c_str(), "x", 1), ENOENT);
}

// ---- directories ----

TEST_F(FileWriterTest, DirectoriesGetExactlyTheirMode) {
    umask(0);
    EXPECT_EQ(ost_fs::make_directory(path("d").c_str(), 0755, true), 0);
    EXPECT_EQ(mode_of("d"), 0755u);
    // The last argument decides whether a directory that is already there gets the mode. With
    // false the call succeeds and 0755 stays; with true, below, it becomes 0711.
    EXPECT_EQ(ost_fs::make_directory(path("d").c_str(), 0700, false), 0);
    EXPECT_EQ(mode_of("d"), 0755u);
    EXPECT_EQ(ost_fs::make_directory(path("d").c_str(), 0711, true), 0);
    EXPECT_EQ(mode_of("d"), 0711u);
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    // The name is taken by a link that leads nowhere, so this is an error rather than a success,
    // although no directory exists there.
    EXPECT_EQ(ost_fs::make_directory(path("dangling").c_str(), 0755, true), EEXIST);
    EXPECT_EQ(ost_fs::change_mode(path("d").c_str(), 0750), 0);
    EXPECT_EQ(mode_of("d"), 0750u);
}

}  // namespace
