// The record check, the package registry, the index list and the Java
// runtime component, called directly on a scratch server root.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/java_runtime.h"
#include "driver/package_registry.h"
#include "driver/server_config.h"
#include "process.h"
#include "server_root.h"
#include "file_faults.h"

using ost_test::ServerRoot;

namespace {

// Calls the record check, the package registry, the index list and the Java runtime step directly
// on a scratch server root. The Record fixture fills a server_config_s through set_defaults; each
// test then changes fields and checks both the returned message and what is left on disk. A null
// result means success, and str turns it into "<null>" so that results can be compared as text.
// The order inside installJC matters to many tests: environment file first, then registration if
// the component is selected, then the index list.
std::string str(const char *s) { return s ? s : "<null>"; }

// Binds to port 0, which makes the system pick an unused port, and reads the choice back with
// getsockname. The socket is closed before returning, so the number can be used again. Returns 0
// when a step fails.
int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    int port = 0;
    if (fd >= 0 && bind(fd, (struct sockaddr *)&sa, sizeof sa) == 0 &&
        getsockname(fd, (struct sockaddr *)&sa, &len) == 0)
        port = ntohs(sa.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// A record filled by set_defaults for the fixture's server root.
class Record : public ::testing::Test {
protected:
    void SetUp() override { fill(); }
    void TearDown() override { release(); }
    // Tests call this again to read a registry file they have just written. It resets the whole
    // record, so fields such as jre_dir or selected must be set after it.
    void fill() {
        release();
        memset(&cf, 0, sizeof cf);
        set_defaults(sr.root_c(), sr.keep("www.example.com"), &cf);
        // The two texts set_defaults allocates; a test may point the record
        // elsewhere, so they are remembered apart.
        allocated[0] = cf.server_id;
        allocated[1] = cf.doc_root;
    }
    // Clearing each pointer after free lets fill and TearDown both call this without freeing a
    // text twice; on the first call the pointers are null, which free accepts.
    void release() {
        for (char *&p : allocated) {
            free(p);
            p = nullptr;
        }
    }
    std::string start_jre() const { return sr.read("https-admserv/start-jre"); }

    ServerRoot sr;
    server_config_s cf;
    char *allocated[2] = {nullptr, nullptr};
};

// The ${...} parts stand in the file as they are and are expanded when a shell reads it. This is
// the fourth line when a KORB_JDK line comes first, otherwise the third.
const std::string kLine4 =
    "LD_LIBRARY_PATH=${KORB_JRE}/lib:${KORB_JRE}/lib/sparc:${KORB_JRE}/lib/sparc/native_threads:"
    "${KORB_JRE}/lib/sparc/classic:${LD_LIBRARY_PATH}; export LD_LIBRARY_PATH\n";

// Builds the expected class path: eight jars in fixed order, each with the full directory, joined
// by colons with none at the end.
std::string classpath_of(const std::string &root) {
    std::string j = root + "/bin/https/jar/";
    return j + "QXServletLayer.jar:" + j + "QXJavaUtil.jar:" + j + "servlets.jar:" + j + "jsp.jar:" + j +
           "swingall.jar:" + j + "SSJS.jar:" + j + "js14lc30.jar:" + j + "ldapjdk.jar";
}

}  // namespace

// ---- sanity_check --------------------------------------------------------

using SanityCheck = Record;

TEST_F(SanityCheck, EachShellCharacterIsNamed) {
    const std::string shell = "/ &;`'\"|*!?~<>^()[]{}$\\";
    // Guards the escapes in the literal above: a lost backslash or quote would silently drop a
    // character from the loop.
    ASSERT_EQ(shell.size(), 23u);
    for (char c : shell) {
        std::string id = std::string("ab") + c + "cd";
        cf.server_id = sr.keep(id);
        EXPECT_EQ(str(sanity_check(&cf, 1, 3)),
                  std::string("You used a shell-specific character in your server id (the character was ") + c +
                      ").")
            << id;
    }
    // The first one in the identifier is named.
    cf.server_id = sr.keep("a$b c");
    EXPECT_EQ(str(sanity_check(&cf, 1, -1)),
              "You used a shell-specific character in your server id (the character was $).");
}

// The user, port and document root are all made unacceptable here, yet the steps with a component
// other than 0 pass. Component 0 runs the server checks and stops at the first failure, the user.
TEST_F(SanityCheck, ComponentStepsCheckTheIdentifierOnly) {
    cf.server_id = sr.keep("web.01_a-b");
    cf.server_user = sr.keep("no-such-user-ostravelle");
    cf.port = sr.keep("not a port");
    cf.doc_root = sr.keep("docs");
    for (int component : {3, 5, 7, -1}) EXPECT_EQ(sanity_check(&cf, 1, component), nullptr) << component;
    EXPECT_EQ(str(sanity_check(&cf, 1, 0)), "The server can't find user no-such-user-ostravelle, please create it.");
}

TEST_F(SanityCheck, ServerChecksInOrder) {
    std::string port = std::to_string(free_loopback_port());
    cf.bind_address = sr.keep("127.0.0.1");
    cf.server_user = sr.keep("nobody");
    cf.port = sr.keep("0080");
    // Refused although it reads as the number 80: the text itself has to be acceptable.
    EXPECT_EQ(str(sanity_check(&cf, 1, 0)), "0080 is not a valid port.");
    cf.port = sr.keep(port);
    EXPECT_EQ(sanity_check(&cf, 1, 0), nullptr);

    // The instance directory: "https-<id>" for a server, "<id>" otherwise.
    sr.mkdir("https-www");
    EXPECT_EQ(str(sanity_check(&cf, 1, 0)), "Server root identifier already exists.");
    // Just https-www exists at this point, so the same identifier is still free when the first
    // flag is 0.
    EXPECT_EQ(sanity_check(&cf, 0, 0), nullptr);
    sr.mkdir("www");
    EXPECT_EQ(str(sanity_check(&cf, 0, 0)), "Server root identifier already exists.");
    sr.remove("www");
    sr.remove("https-www");

    // The document root is checked last.
    cf.doc_root = sr.keep("docs");
    EXPECT_EQ(str(sanity_check(&cf, 1, 0)), "Document root must be an absolute path.");
    // With a relative document root still set, bringing the directory back changes the message,
    // which shows that the directory is checked first.
    sr.mkdir("https-www");
    EXPECT_EQ(str(sanity_check(&cf, 1, 0)), "Server root identifier already exists.");
}

// ---- registerPackage and createIndexList ---------------------------------

using PackageRegistry = Record;

TEST_F(PackageRegistry, WritesEightEntriesWithoutLineEnd) {
    EXPECT_EQ(registerPackage(&cf, 1), nullptr);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "0:1:0:0:0:0:0:0:");
    EXPECT_EQ(cf.installed[1], 1);

    sr.write("setup/installed.pkg", "1:0:0:0:0:0:0:0:");
    // registerPackage writes out the flags held in the record, so the record must be filled again
    // after the file changes. Without this, index 0 would be lost from the registry.
    fill();
    EXPECT_EQ(registerPackage(&cf, 3), nullptr);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:0:0:1:0:0:0:0:");
    // Registering the same component twice leaves the file unchanged.
    EXPECT_EQ(registerPackage(&cf, 3), nullptr);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:0:0:1:0:0:0:0:");
    EXPECT_EQ(registerPackage(&cf, 7), nullptr);
    fill();
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:0:0:1:0:0:0:1:");
    for (int i = 0; i < COMPONENT_COUNT; ++i) EXPECT_EQ(cf.installed[i], i == 0 || i == 3 || i == 7) << i;
}

TEST_F(PackageRegistry, OpenFailureLeavesRecordAlone) {
    sr.remove("setup");
    EXPECT_EQ(str(registerPackage(&cf, 1)), "Cannot register package");
    EXPECT_EQ(cf.installed[1], 0);
    EXPECT_FALSE(sr.exists("setup"));
}

TEST_F(PackageRegistry, IndexOutsideTheTableRegistersNothing) {
    // Valid indexes run from 0 to 7, so 8 is the first one past the end.
    for (int bad : {-1, 8, 1000}) {
        EXPECT_EQ(str(registerPackage(&cf, bad)), "Cannot register package") << bad;
    }
    EXPECT_FALSE(sr.exists("setup/installed.pkg"));
}

TEST_F(PackageRegistry, WriteFailureAfterOpenIsReported) {
    // The registry reaches a full disk: the open succeeds, the write fails.
    {
        ost_test::FileFaults faults;
        faults.full_disk_for("installed.pkg");
        EXPECT_EQ(str(registerPackage(&cf, 1)), "Cannot register package");
    }
    // The flag in the record must not claim a registration that did not reach the disk.
    EXPECT_EQ(cf.installed[1], 0);
    EXPECT_FALSE(sr.exists("setup/installed.pkg"));
    // An empty directory shows that the failed write left nothing behind under another name
    // either.
    EXPECT_EQ(sr.list("setup"), std::vector<std::string>{});

    server_config_s *record = &cf;
    // A full registry is 16 bytes, eight entries of two characters, so a limit of 8 stops the
    // write half way. The flag is read inside the lambda, right after the call, and appended to
    // the message: "Cannot register package" followed by 0.
    ost_test::ChildResult c =
        ost_test::with_file_size_limit(8, [&] { return str(registerPackage(record, 2)) + std::to_string(record->installed[2]); });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "Cannot register package0");
}

TEST_F(PackageRegistry, FailedRewriteKeepsEarlierRegistrations) {
    // The registry already records the WAI component; a rewrite that the
    // file system stops half way must not lose that entry.
    sr.write("setup/installed.pkg", "0:0:0:0:0:0:0:1:");
    fill();
    server_config_s *record = &cf;
    ost_test::ChildResult c = ost_test::with_file_size_limit(8, [&] { return str(registerPackage(record, 1)); });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "Cannot register package");
    // Reads the file back into the record, so the check below sees what the disk holds and not
    // what the failed call left in memory.
    fill();
    EXPECT_EQ(cf.installed[COMPONENT_WAI], 1) << sr.read("setup/installed.pkg");

    // A longer registry left by another writer is cut to the eight entries.
    sr.write("setup/installed.pkg", "1:0:0:0:0:0:0:0:\n# trailing text\n");
    fill();
    EXPECT_EQ(registerPackage(&cf, 5), nullptr);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:0:0:0:0:1:0:0:");
}

TEST_F(PackageRegistry, IndexListRunsTwiceOneAfterTheOther) {
    createIndexList(&cf);
    EXPECT_EQ(sr.perl_runs(), sr.expected_index_perl_runs());
    // Each run has ended before the next begins.
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
}

TEST_F(PackageRegistry, IndexListWithoutScriptOrInterpreterIsQuiet) {
    sr.remove("bin/https/bin/createIndex");
    createIndexList(&cf);
    // Without the script the interpreter is still started as often as usual; it is the script's
    // own record of runs that stays empty.
    EXPECT_EQ(sr.perl_runs(), sr.expected_index_perl_runs());
    EXPECT_EQ(sr.index_runs_text(), "");
    sr.clear_runs();
    sr.remove("bin/https/perl");
    createIndexList(&cf);
    EXPECT_EQ(sr.perl_runs_text(), "");
}

// ---- installJC, get_korbjre, get_korbclasspath ---------------------------

using JavaRuntime = Record;

TEST_F(JavaRuntime, EnvironmentFileForEachDirectoryChoice) {
    // The fixture's server root holds blanks and shell characters (no '):
    // the class path goes in single quotes.
    const std::string cp = "KORB_CLASSPATH='" + classpath_of(sr.root()) + "'; export KORB_CLASSPATH\n";
    // A development kit adds the KORB_JDK line and sets KORB_JRE to its jre directory, so /opt/jdk
    // gives /opt/jdk/jre. An empty jdk counts as none. The file is compared whole after each
    // round, so nothing from the previous one may remain.
    struct {
        const char *jre, *jdk;
        std::string expected;
    } cases[] = {
        {"/opt/jre", nullptr, "KORB_JRE=/opt/jre; export KORB_JRE\n" + cp + kLine4},
        {"/opt/jre", "", "KORB_JRE=/opt/jre; export KORB_JRE\n" + cp + kLine4},
        {nullptr, "/opt/jdk",
         "KORB_JDK=/opt/jdk; export KORB_JDK\nKORB_JRE=/opt/jdk/jre; export KORB_JRE\n" + cp + kLine4},
        // The runtime inside the development kit wins.
        {"/opt/jre", "/opt/jdk",
         "KORB_JDK=/opt/jdk; export KORB_JDK\nKORB_JRE=/opt/jdk/jre; export KORB_JRE\n" + cp + kLine4},
    };
    for (const auto &c : cases) {
        cf.jre_dir = c.jre ? sr.keep(c.jre) : nullptr;
        cf.jdk_dir = c.jdk ? sr.keep(c.jdk) : nullptr;
        EXPECT_EQ(installJC(&cf), nullptr);
        EXPECT_EQ(start_jre(), c.expected) << str(c.jre) << " " << str(c.jdk);
    }
}

TEST_F(JavaRuntime, ClassPathStartsAndEndsInTheJarDirectory) {
    cf.server_root = sr.keep("/srv");
    std::string cp = str(get_korbclasspath(&cf));
    EXPECT_EQ(cp.rfind("/srv/bin/https/jar/QXServletLayer.jar:", 0), 0u);
    // 30 is the length of "/srv/bin/https/jar/ldapjdk.jar": 4 for the root, 15 for the jar
    // directory and 11 for the file name.
    EXPECT_EQ(cp.substr(cp.size() - 30), "/srv/bin/https/jar/ldapjdk.jar");
    EXPECT_EQ(cp, classpath_of("/srv"));
}

TEST_F(JavaRuntime, NothingToDoOrNoDirectory) {
    // With new_instance set, installJC succeeds without a directory and writes nothing, as the
    // checks at the end confirm.
    cf.new_instance = 1;
    EXPECT_EQ(installJC(&cf), nullptr);
    cf.new_instance = 0;
    for (const char *empty : {(const char *)nullptr, ""}) {
        cf.jre_dir = empty ? sr.keep(empty) : nullptr;
        cf.jdk_dir = empty ? sr.keep(empty) : nullptr;
        EXPECT_EQ(str(installJC(&cf)), "JRE directory not specified.");
    }
    EXPECT_FALSE(sr.exists("https-admserv/start-jre"));
    EXPECT_EQ(sr.perl_runs_text(), "");
}

TEST_F(JavaRuntime, RegistersOnlyWhenSelectedAndAlwaysRunsTheIndexList) {
    cf.jre_dir = sr.keep("/opt/jre");
    EXPECT_EQ(installJC(&cf), nullptr);
    EXPECT_FALSE(sr.exists("setup/installed.pkg"));
    EXPECT_EQ(sr.perl_runs(), sr.expected_index_perl_runs());

    sr.clear_runs();
    sr.write("setup/installed.pkg", "1:0:0:0:0:0:0:0:");
    fill();
    // fill has just reset the record, so the directory must be given again or installJC would stop
    // for want of one.
    cf.jre_dir = sr.keep("/opt/jre");
    cf.selected[COMPONENT_JRE] = 1;
    EXPECT_EQ(installJC(&cf), nullptr);
    EXPECT_EQ(sr.read("setup/installed.pkg"), "1:1:0:0:0:0:0:0:");
    EXPECT_EQ(sr.index_runs_text(), sr.expected_index_runs());
}

TEST_F(JavaRuntime, RegistrationFailureKeepsFileAndSkipsIndexList) {
    sr.mkdir("setup/installed.pkg");  // cannot be opened for writing, even by root
    cf.jre_dir = sr.keep("/opt/jre");
    cf.selected[COMPONENT_JRE] = 1;
    EXPECT_EQ(str(installJC(&cf)), "Cannot register package");
    // The environment file is written before the registration and stays when that fails; the index
    // list comes after it and is not reached.
    EXPECT_NE(start_jre(), "");
    EXPECT_EQ(sr.perl_runs_text(), "");
}

TEST_F(JavaRuntime, EnvironmentFileFailures) {
    const std::string path = sr.path("https-admserv/start-jre");
    cf.jre_dir = sr.keep("/opt/jre");
    sr.remove("https-admserv");
    EXPECT_EQ(str(installJC(&cf)), "Could not write " + path + " (No such file or directory).");
    EXPECT_EQ(sr.perl_runs_text(), "");

    // A full disk must not pass for a written file.
    sr.mkdir("https-admserv");
    server_config_s *record = &cf;
    // The first line alone is longer than 16 bytes, so the write breaks off in it and the system's
    // reason must appear in the message.
    ost_test::ChildResult c = ost_test::with_file_size_limit(16, [&] { return str(installJC(record)); });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.value, "Could not write " + path + " (File too large).");
    EXPECT_EQ(sr.perl_runs_text(), "");
}

TEST_F(JavaRuntime, BufferLimitsAreRefusedNeverOverrun) {
    // get_korbjre holds at most 1023 characters.
    std::string jre(1023, 'r');
    cf.jre_dir = sr.keep(jre);
    EXPECT_EQ(str(get_korbjre(&cf)), jre);
    cf.jre_dir = sr.keep(jre + "r");
    EXPECT_EQ(get_korbjre(&cf), nullptr);
    // The limit applies to the result, not to jdk_dir: 1019 characters plus the 4 of "/jre" make
    // 1023, so 1020 are already too many.
    std::string jdk(1019, 'k');  // + "/jre" is 1023
    cf.jdk_dir = sr.keep(jdk);
    EXPECT_EQ(str(get_korbjre(&cf)), jdk + "/jre");
    cf.jdk_dir = sr.keep(jdk + "k");
    EXPECT_EQ(get_korbjre(&cf), nullptr);

    const std::string path = sr.path("https-admserv/start-jre");
    EXPECT_EQ(str(installJC(&cf)), "Could not write " + path + " (File name too long).");
    EXPECT_FALSE(sr.exists("https-admserv/start-jre"));

    // The jar directory text holds at most 1023 characters as well.
    cf.jdk_dir = nullptr;
    cf.jre_dir = sr.keep("/opt/jre");
    // The jar directory suffix has 15 characters, so this root has 1008 and the directory text
    // exactly 1023. The class path holds that directory eight times and is still returned whole,
    // so the limit applies to the directory and not to the list.
    std::string root = "/" + std::string(1023 - 1 - strlen("/bin/https/jar/"), 's');
    cf.server_root = sr.keep(root);
    EXPECT_EQ(str(get_korbclasspath(&cf)), classpath_of(root));
    cf.server_root = sr.keep(root + "s");
    EXPECT_EQ(get_korbclasspath(&cf), nullptr);
    EXPECT_EQ(str(installJC(&cf)), "Could not write " + root + "s/https-admserv/start-jre (File name too long).");
}

// The administration server sources start-jre: a value with a blank, a
// quote or a command substitution must stay one literal value, while an
// ordinary value keeps its exact bytes.
TEST_F(JavaRuntime, EnvironmentFileValuesAreLiteralWhenSourced) {
    const std::string marker = sr.base() + "/ran";
    // Combines a blank, a command substitution and a single quote. If the shell ran the
    // substitution while reading the file, the marker file would appear.
    const std::string odd_root = sr.base() + "/root $(touch " + marker + ") it's";
    sr.mkdir(odd_root + "/https-admserv");
    // The first value has no character that needs quoting and is written bare. The others go in
    // single quotes, where $HOME and backquotes stay as they are. A single quote inside a value is
    // written as '\'', which closes the quoting, adds an escaped quote and opens it again.
    const struct {
        std::string root, jdk;
        std::string jdk_line;  // as written
    } cases[] = {
        {sr.root(), "/opt/jdk-17_x+1,a:b@c%d=e", "KORB_JDK=/opt/jdk-17_x+1,a:b@c%d=e; export KORB_JDK\n"},
        {odd_root, "/opt/my jdk/$HOME/`id`", "KORB_JDK='/opt/my jdk/$HOME/`id`'; export KORB_JDK\n"},
        {odd_root, "/opt/it's", "KORB_JDK='/opt/it'\\''s'; export KORB_JDK\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.jdk);
        cf.server_root = sr.keep(c.root);
        cf.jdk_dir = sr.keep(c.jdk);
        ASSERT_EQ(installJC(&cf), nullptr);
        const std::string file = c.root + "/https-admserv/start-jre";
        const std::string text = ost_test::read_file(file);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.jdk_line);
        // The word sh fills $0, so the file's path arrives as $1 and needs no quoting inside the
        // script text. Printing the variables after sourcing shows the values as the shell took
        // them, which must equal the unquoted originals.
        ost_test::RunResult r = ost_test::run_program(
            {"/bin/sh", "-c", ". \"$1\" && printf '%s\\n%s\\n%s' \"$KORB_JDK\" \"$KORB_JRE\" \"$KORB_CLASSPATH\"", "sh", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.jdk + "\n" + c.jdk + "/jre\n" + str(get_korbclasspath(&cf)));
        EXPECT_FALSE(sr.exists(marker));
    }
}
