// Copying files and creating directories.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "install/util/install_helpers.h"
#include "process.h"
#include "server_root.h"
#include "file_faults.h"

using ost_test::ServerRoot;

namespace {

// A null message, meaning success, becomes readable text; building a std::string from a null
// pointer is undefined.
std::string str(const char *s) { return s ? s : "<null>"; }

// Bytes of every value, longer than several 4096-byte chunks and not a
// multiple of one.
std::string binary_content(size_t n) {
    std::string s(n, '\0');
    // i * 7 alone repeats every 256 bytes; i / 256 moves each block on by one. Byte 0 is 0, byte
    // 256 is 1 and byte 4096 is 16, so a repeated or swapped chunk shows.
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 7 + i / 256) & 0xff);
    return s;
}

}  // namespace

TEST(CopyFile, CopiesBytesExactlyWithModeAndMask) {
    ServerRoot sr;
    // Empty, a single byte, exactly one 4096-byte chunk, and two chunks with 1809 bytes over.
    for (size_t size : {(size_t)0, (size_t)1, (size_t)4096, (size_t)10001}) {
        std::string content = binary_content(size);
        sr.write("src", content);
        std::string dst = sr.path("dst-" + std::to_string(size));
        // Under 077 a requested 0666 would come out as 0600, so the 0644 below shows that
        // copy_file sets the mask itself.
        umask(077);
        EXPECT_EQ(copy_file(sr.path("src").c_str(), dst.c_str(), 0666), 0);
        EXPECT_EQ(sr.read(dst), content) << size;
        // The mask is 022 from here on: 0666 becomes 0644.
        EXPECT_EQ(sr.mode(dst), 0644u) << size;
        // umask returns the mask it replaces; setting the same value only reads what copy_file
        // left.
        mode_t now = umask(022);
        EXPECT_EQ(now, 022u);
        EXPECT_EQ(httpconf_copy(sr.path("src").c_str(), (dst + "-m").c_str(), 0755), nullptr);
        EXPECT_EQ(sr.read(dst + "-m"), content);
        EXPECT_EQ(sr.mode(dst + "-m"), 0755u);
    }
}

TEST(CopyFile, ReplacesLongerDestination) {
    ServerRoot sr;
    sr.write("src", "short\n");
    // Without truncation or replacement, 8994 old bytes would follow the six new ones.
    sr.write("dst", std::string(9000, 'o'));
    EXPECT_EQ(httpconf_copy(sr.path("src").c_str(), sr.path("dst").c_str(), 0644), nullptr);
    EXPECT_EQ(sr.read("dst"), "short\n");
}

TEST(CopyFile, Failures) {
    ServerRoot sr;
    sr.write("src", "data");
    sr.mkdir("adir");
    const std::string src = sr.path("src"), missing = sr.path("missing"), dir = sr.path("adir"),
                      nowhere = sr.path("no/such/dir/dst");
    // The two functions differ for a directory as source: httpconf_copy reports it, while
    // copy_file returns 0. In the other rows a message goes with -1.
    struct {
        std::string from, to;
        int status;
        std::string message;
    } cases[] = {
        {missing, sr.path("d1"), -1, "Cannot open " + missing + " for reading (No such file or directory)"},
        {dir, sr.path("d2"), 0, dir + " is not a regular file"},
        {src, nowhere, -1, "Cannot open file " + nowhere + " for writing (No such file or directory)"},
        {src, dir, -1, "Cannot open file " + dir + " for writing (Is a directory)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(copy_file(c.from.c_str(), c.to.c_str(), 0644), c.status) << c.message;
        EXPECT_EQ(str(httpconf_copy(c.from.c_str(), c.to.c_str(), 0644)), c.message);
    }
    // A directory source creates nothing.
    EXPECT_FALSE(sr.exists("d2"));
}

TEST(CopyFile, FullDiskIsReportedNotPassedOff) {
    ServerRoot sr;
    sr.write("src", binary_content(6000));
    const std::string src = sr.path("src");
    const std::string full = sr.path("full");
    sr.write("full", "previous\n");
    {
        ost_test::FileFaults faults;
        faults.full_disk_for("full");
        EXPECT_EQ(str(httpconf_copy(src.c_str(), full.c_str(), 0644)),
                  "Error writing to file " + full + " from copy of " + src + " (No space left on device)");
        EXPECT_EQ(copy_file(src.c_str(), full.c_str(), 0644), -1);
    }
    EXPECT_EQ(sr.read("full"), "previous\n");
    // A device is never replaced.
    EXPECT_EQ(str(httpconf_copy(src.c_str(), "/dev/full", 0644)),
              "Cannot open file /dev/full for writing (Invalid argument)");

    // A file size limit stops the copy after the first chunk.
    const std::string dst = sr.path("dst");
    // The 6000 bytes need a second chunk. Under a limit of 4096 the first still fits and the other
    // 1904 do not. The limit is set in a child so that it does not bind the later tests.
    ost_test::ChildResult c = ost_test::with_file_size_limit(4096, [&] {
        return str(httpconf_copy(src.c_str(), dst.c_str(), 0644)) + "|" +
               std::to_string(copy_file(src.c_str(), dst.c_str(), 0644));
    });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "Error writing to file " + dst + " from copy of " + src + " (File too large)|-1");
}

TEST(CopyGroup, DoNothingAndSucceed) {
    EXPECT_EQ(copy_group_files_using_mode("a", "b", "c", 0644), 0);
    EXPECT_EQ(copy_group_files("a", "b", "c"), 0);
    EXPECT_EQ(copy_group_bins("a", "b", "c", 1), 0);
}

TEST(HttpconfMkdir, CreatesOrResetsMode) {
    ServerRoot sr;
    umask(022);
    EXPECT_EQ(httpconf_mkdir(sr.path("d").c_str(), 0777), 0);
    EXPECT_EQ(sr.mode("d"), 0777u);  // exact, past the mask
    // An existing directory is no error and takes the new mode. httpconf_mkdir_p differs: it
    // leaves existing directories as they are.
    EXPECT_EQ(httpconf_mkdir(sr.path("d").c_str(), 0700), 0);
    EXPECT_EQ(sr.mode("d"), 0700u);
    EXPECT_EQ(httpconf_mkdir(sr.path("no/parent").c_str(), 0755), -1);
}

TEST(HttpconfMkdirP, CreatesMissingPrefixesOnly) {
    ServerRoot sr;
    sr.mkdir("a", 0700);
    // 0751 differs from the 0700 of a, so the modes below show which directories this call made.
    EXPECT_EQ(httpconf_mkdir_p(sr.path("a/b/c").c_str(), 0751), nullptr);
    EXPECT_EQ(sr.mode("a"), 0700u);
    EXPECT_EQ(sr.mode("a/b"), 0751u);
    EXPECT_EQ(sr.mode("a/b/c"), 0751u);
    // A trailing slash and an existing path are fine.
    EXPECT_EQ(httpconf_mkdir_p(sr.path("a/b/c/").c_str(), 0755), nullptr);
    EXPECT_EQ(sr.mode("a/b/c"), 0751u);
}

TEST(HttpconfMkdirP, FailureNamesThePrefixInItsOwnBuffer) {
    ServerRoot sr;
    sr.write("file", "x");
    // The plain file already exists and is passed over; the first mkdir to fail is the one for
    // file/sub, so the message names that prefix and not the full path.
    const char *m = httpconf_mkdir_p(sr.path("file/sub/deeper").c_str(), 0755);
    const std::string expected = "mkdir " + sr.path("file/sub") + " failed (Not a directory)";
    EXPECT_EQ(str(m), expected);
    // Not the formatError buffer: another message leaves it alone.
    formatError("something else");
    EXPECT_EQ(str(m), expected);
}

TEST(HttpconfMkdirP, OverlongPathIsRefusedWithoutCreatingAnything) {
    ServerRoot sr;
    std::string deep = sr.path("x");
    while (deep.size() < 1024) deep += "/abcdefgh";
    const char *m = httpconf_mkdir_p(deep.c_str(), 0755);
    EXPECT_EQ(str(m), "mkdir (path too long) failed (File name too long)");
    // The length has to be checked before the first mkdir, or the short prefix x would have been
    // made.
    EXPECT_FALSE(sr.exists("x"));
    // 1023 characters still fit the working copy.
    std::string fits = sr.path("y");
    while (fits.size() + 201 <= 1023) fits += "/" + std::string(200, 'z');
    // Fills up to exactly 1023: at 900 characters, a slash and 122 letters. Short components keep
    // each name below the file system's own limit, so that only the path length is tested.
    fits += "/" + std::string(1023 - fits.size() - 1, 'z');
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_EQ(httpconf_mkdir_p(fits.c_str(), 0755), nullptr);
    EXPECT_TRUE(sr.exists(fits));
}

TEST(HttpconfExists, AnythingStatCanExamine) {
    ServerRoot sr;
    sr.write("f", "");
    EXPECT_EQ(httpconf_exists(sr.path("f").c_str()), 1);
    EXPECT_EQ(httpconf_exists(sr.root().c_str()), 1);
    EXPECT_EQ(httpconf_exists(sr.path("nope").c_str()), 0);
    // stat follows the link and finds no target, so a dangling link counts as missing although the
    // link itself is there.
    ASSERT_EQ(symlink("nope", sr.path("dangling").c_str()), 0);
    EXPECT_EQ(httpconf_exists(sr.path("dangling").c_str()), 0);
}
