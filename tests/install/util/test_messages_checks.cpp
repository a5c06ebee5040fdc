// Message buffer, standard-error writers, and the port and user checks.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/util/install_helpers.h"
#include "process.h"
#include "server_root.h"

namespace {

// A listening loopback socket on a port the kernel picks; closed on exit.
struct LoopbackListener {
    // The constructor returns early when any step fails and leaves port at 0, so a test must check
    // for port > 0 before it relies on the listener.
    int fd = -1;
    int port = 0;
    LoopbackListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in sa;
        // The port field stays zero from this call, and binding to port 0 lets the kernel choose.
        // getsockname then reads back the number chosen.
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (fd < 0 || bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, (struct sockaddr *)&sa, &len) != 0)
            return;
        port = ntohs(sa.sin_port);
    }
    ~LoopbackListener() {
        if (fd >= 0) close(fd);
    }
};

// A loopback port that nothing listens on (free right after the probe).
int free_loopback_port() {
    // The port number is copied into the return value before the destructor closes the socket. No
    // connection was ever made on it, so the port can be bound again at once.
    LoopbackListener l;
    return l.port;
}

// In the checks below a null message means success. Giving it a visible text keeps it apart from
// an empty message and lets it travel back from a child as a string.
std::string str(const char *s) { return s ? s : "<null>"; }

bool write_proc(const char *path, const char *text) {
    int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    // The text goes out in a single write because the kernel takes a user or group map only as a
    // whole. A short write counts as failure.
    bool ok = write(fd, text, strlen(text)) == (ssize_t)strlen(text);
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    return close(fd) == 0 && ok;
}

// Makes this process root of a user namespace in which only root exists:
// every other account is then one that files cannot be given to.
bool become_root_of_bare_namespace() {
    // Both ids must be read before unshare: inside the new namespace they are unmapped and would
    // read as the overflow id.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) return false;
    // An ordinary user may write gid_map only after setgroups has been denied, so this has to come
    // first. If it does not take effect, the gid_map write below fails and reports it.
    write_proc("/proc/self/setgroups", "deny");
    // Each map reads inside id, outside id, length. For user 1000 the line is "0 1000 1": it
    // becomes root inside, and no other id exists there.
    std::string uid_map = "0 " + std::to_string(uid) + " 1", gid_map = "0 " + std::to_string(gid) + " 1";
    return write_proc("/proc/self/uid_map", uid_map.c_str()) && write_proc("/proc/self/gid_map", gid_map.c_str()) &&
           geteuid() == 0;
}

}  // namespace

TEST(FormatError, EachCallReplacesTheSharedBuffer) {
    char *first = formatError("Port %d is %s", 80, "busy");
    EXPECT_STREQ(first, "Port 80 is busy");
    char *second = formatError("%s", "other");
    // Both calls return the same address, so the first text is gone once the second is formatted.
    // A caller who needs a message for longer must copy it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "other");
}

TEST(FormatError, PreviousMessageCanBeWrappedInTheNextOne) {
    char *m = formatError("Port %d is not available.", 81);
    // The argument m points into the very buffer being filled. The new text must be complete
    // before it overwrites the old, or the wrapped message would be destroyed while it is read.
    EXPECT_STREQ(formatError("(%s) Try another port.", m), "(Port 81 is not available.) Try another port.");
}

TEST(FormatError, LongMessageIsCutAtTheBufferEnd) {
    std::string big(20000, 'x');
    char *m = formatError("%s!", big.c_str());
    // The full text has 20001 characters; 8191 of them and the closing NUL fit, so the final "!"
    // is lost but the string stays terminated.
    EXPECT_EQ(strlen(m), (size_t)FORMAT_ERROR_BUFSIZE - 1);
    EXPECT_EQ(FORMAT_ERROR_BUFSIZE, 8192);
}

TEST(PrintWarning, WritesExactlyTheFormattedText) {
    testing::internal::CaptureStderr();
    printWarning("Cannot locate %s\n", "/x");
    printError("no newline %d", 7);
    // Neither writer adds a prefix or a line end, so a caller that wants a newline has to put it
    // in the format.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot locate /x\nno newline 7");
}

TEST(HttpconfNumbers, DigitsOnly) {
    struct {
        // The test is for digits alone, not for a usable number: empty text passes because it
        // holds no other character, and leading zeros are fine. Null is refused without being
        // read.
        const char *text;
        int expected;
    } cases[] = {{"", 1}, {"0123", 1}, {"12a", 0}, {"-1", 0}, {" 1", 0}, {"1.5", 0}, {nullptr, 0}};
    for (const auto &c : cases) EXPECT_EQ(httpconf_numbers(c.text), c.expected) << str(c.text);
}

TEST(HttpconfCheckport, RejectsTextsThatAreNotThePlainNumber) {
    // Two messages are told apart. Text that does not print back exactly as the number read from
    // it is "not a valid port": "08080" reads as 8080. Text that does print back but lies outside
    // 1 to 65535, such as "-5" or "65536", is "not a valid port number".
    struct {
        const char *port;
        const char *message;
    } cases[] = {
        {"08080", "08080 is not a valid port."},
        {"+80", "+80 is not a valid port."},
        {"80 ", "80  is not a valid port."},
        {" 80", " 80 is not a valid port."},
        {"", " is not a valid port."},
        {"http", "http is not a valid port."},
        // atoi wraps this to 80; printing 80 back shows the difference.
        {"4294967376", "4294967376 is not a valid port."},
        {"0", "0 is not a valid port number."},
        {"-5", "-5 is not a valid port number."},
        {"70000", "70000 is not a valid port number."},
        {"65536", "65536 is not a valid port number."},
    };
    for (const auto &c : cases) EXPECT_EQ(str(httpconf_checkport("127.0.0.1", c.port)), c.message) << c.port;
}

TEST(HttpconfCheckport, FreeLoopbackPortPasses) {
    int port = free_loopback_port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(httpconf_checkport("127.0.0.1", std::to_string(port).c_str()), nullptr);
    // trybind can take the port right after httpconf_checkport tried it, which shows that the
    // check does not keep it bound.
    EXPECT_EQ(trybind("127.0.0.1", port), 0);
}

TEST(HttpconfCheckport, PortInUse) {
    // The listener lives to the end of the test, so the port stays taken through both checks.
    LoopbackListener busy;
    ASSERT_GT(busy.port, 0);
    std::string text = std::to_string(busy.port);
    EXPECT_EQ(str(httpconf_checkport("127.0.0.1", text.c_str())), "Port " + text + " is already in use");
    EXPECT_EQ(trybind("127.0.0.1", busy.port), -1);
    // errno must still hold the cause when trybind returns, so that a busy port can be told from
    // other refusals.
    EXPECT_EQ(errno, EADDRINUSE);
}

TEST(HttpconfCheckport, AddressNotOfThisHostIsNotAvailable) {
    // TEST-NET-1: never a local address, so the bind fails without binding.
    EXPECT_EQ(str(httpconf_checkport("192.0.2.1", "65535")), "Port 65535 is not available.");
}

TEST(HttpconfCheckport, LowPortNeedsRootOnlyForOrdinaryUsers) {
    const std::string needs_root =
        "Ports below 1024 require super user access.  You must run the installation as root to install on that port.";
    auto probe = [] { return str(httpconf_checkport("127.0.0.1", "1")); };
    // Root probes as the unprivileged account; an ordinary user is one already.
    ost_test::ChildResult c = geteuid() == 0 ? ost_test::as_ordinary_user(probe) : ost_test::in_child(probe);
    ASSERT_EQ(c.status, 0);
    // A null message means the bind worked. Some systems are set up to let ordinary users take low
    // ports, and then there is no refusal to check.
    if (c.value == "<null>") GTEST_SKIP() << "this host lets ordinary users bind low ports";
    EXPECT_EQ(c.value, needs_root);
    if (geteuid() == 0) {
        // As root the same bind is allowed (port 1 on loopback is free).
        EXPECT_EQ(httpconf_checkport("127.0.0.1", "1"), nullptr);
    }
}

TEST(Tryuser, UnknownUser) {
    EXPECT_EQ(tryuser("no-such-user-ostravelle"), -1);
    // A null name gives the same result as an unknown one.
    EXPECT_EQ(tryuser(nullptr), -1);
    EXPECT_EQ(str(httpconf_checkuser("no-such-user-ostravelle")),
              "The server can't find user no-such-user-ostravelle, please create it.");
}

TEST(Tryuser, OrdinaryUserAcceptsAnyExistingUser) {
    // Only one string comes back from the child, so the three answers are joined into one line.
    auto check = [] {
        return std::to_string(tryuser("root")) + " " + str(httpconf_checkuser("root")) + " " +
               std::to_string(tryuser("no-such-user-ostravelle"));
    };
    // Root checks as the unprivileged account; an ordinary user is one already.
    ost_test::ChildResult c = geteuid() == 0 ? ost_test::as_ordinary_user(check) : ost_test::in_child(check);
    ASSERT_EQ(c.status, 0);
    // An ordinary user may name root here, since only the existence of the account counts.
    // InstUtil::availUser is stricter and gives -2 for the same question.
    EXPECT_EQ(c.value, "0 <null> -1");
}

TEST(Tryuser, UserThatCannotOwnFiles) {
    std::vector<std::string> before = ost_test::entries_with_prefix("/tmp", "trychown.");
    // Entering a user namespace cannot be undone, so it happens in a child. The child cannot skip
    // the test on the parent's behalf and returns the word "skip" instead.
    ost_test::ChildResult c = ost_test::in_child([] {
        if (!become_root_of_bare_namespace()) return std::string("skip");
        return std::to_string(tryuser("nobody")) + "|" + str(httpconf_checkuser("nobody"));
    });
    ASSERT_EQ(c.status, 0);
    if (c.value == "skip") GTEST_SKIP() << "user namespaces are not available here";
    // The account is still found by name, but its id is not mapped in this namespace, so giving it
    // a file fails. That is -2, as opposed to -1 for a name that is not found.
    EXPECT_EQ(c.value, "-2|The system will not allow you to use that user. Please select or create another.");
    // The probe file has to be removed on this failing path too.
    EXPECT_EQ(ost_test::left_behind("/tmp", "trychown.", before), std::vector<std::string>{});
}

TEST(Tryuser, RootProbeLeavesNothingAndFollowsNoPlantedLink) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ost_test::ServerRoot sr;
    // What a fixed probe name would have hit: /tmp/trychown.<pid> planted as
    // a link to a file that must keep its owner.
    sr.write("victim", "x");
    // tryuser runs in this same process, so this process id is the one a name built from the id
    // would carry.
    std::string planted = "/tmp/trychown." + std::to_string((long)getpid());
    // A leftover of the same name would make symlink fail with EEXIST.
    unlink(planted.c_str());
    ASSERT_EQ(symlink(sr.path("victim").c_str(), planted.c_str()), 0);
    // The list is taken after the link is planted, so the link itself does not count as left
    // behind.
    std::vector<std::string> before = ost_test::entries_with_prefix("/tmp", "trychown.");

    EXPECT_EQ(tryuser("nobody"), 0);
    EXPECT_EQ(httpconf_checkuser("nobody"), nullptr);

    struct stat st;
    ASSERT_EQ(stat(sr.path("victim").c_str(), &st), 0);
    // stat follows links, but victim is a plain file. Had the probe gone through the planted link,
    // this owner would now be nobody.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(ost_test::left_behind("/tmp", "trychown.", before), std::vector<std::string>{});
    unlink(planted.c_str());
}
