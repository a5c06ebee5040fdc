// The built nlsconv command, run as a user runs it: conversions compared
// with the system's iconv on text both map alike, the mapping choices of
// the library's tables as expected bytes, files far larger than one read
// with characters across every read boundary (also through a pipe), bad
// input, unknown encodings, a full disk, missing files, several inputs,
// --detect, -l, -d and the usage texts.

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nlsconv/conversion.h"
#include "sample_text.h"

extern char **environ;

using nlsconv_test::JisChar;
using nlsconv_test::Random;
using nlsconv_test::SameBytes;
using nlsconv_test::Visible;

namespace {

constexpr size_t kReadSize = ost_nlsconv::kReadSize;
const char kIconv[] = "/usr/bin/iconv";

// ---- running programs ----

struct Exit {
    int status = -1; // exit status, 128 + signal when killed
    std::string out;
    std::string err;
};

struct RunOptions {
    bool withInput = false; // standard input from `input`, else /dev/null
    std::string input;
    std::vector<size_t> writes;   // sizes of the writes to standard input, cycled
    std::string stdoutPath;       // standard output to this file instead of a pipe
    std::string cwd;              // "" keeps the current directory
    std::vector<std::string> env; // NAME=value added to the environment
};

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Starts argv[0] with posix_spawn, in the C locale and without the data
// directory setting of the caller, and collects what it writes.
Exit RunProgram(const std::vector<std::string> &argv, const RunOptions &options = {})
{
    Exit result;
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        if (strncmp(*e, "QX_NLS_DATADIRECTORY=", 21) == 0 || strncmp(*e, "LC_", 3) == 0 ||
            strncmp(*e, "LANG=", 5) == 0)
            continue;
        envStrings.push_back(*e);
    }
    envStrings.push_back("LC_ALL=C");
    for (const std::string &e : options.env)
        envStrings.push_back(e);
    std::vector<char *> envp, args;
    for (std::string &e : envStrings)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argCopies(argv);
    for (std::string &a : argCopies)
        args.push_back(&a[0]);
    args.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if ((options.withInput && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 ||
        pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.withInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.stdoutPath.empty())
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    // The test ignores SIGPIPE (below); the child gets the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (options.withInput)
        close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << strerror(spawned);
        if (options.withInput)
            close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }

    // Feed standard input in writes of the given sizes while reading both
    // outputs, so that no pipe fills up.
    size_t written = 0, nextWrite = 0;
    int inFd = options.withInput ? in[1] : -1;
    if (inFd >= 0)
        SetNonBlocking(inFd);
    if (inFd >= 0 && options.input.empty())
        close(inFd), inFd = -1;
    int fds[2] = {out[0], err[0]};
    std::string *sinks[2] = {&result.out, &result.err};
    while (fds[0] >= 0 || fds[1] >= 0 || inFd >= 0) {
        struct pollfd p[3];
        nfds_t n = 0;
        for (int i = 0; i < 2; ++i)
            p[n++] = {fds[i], POLLIN, 0};
        p[n++] = {inFd, POLLOUT, 0};
        if (poll(p, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            ssize_t got = read(fds[i], buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i]);
                fds[i] = -1;
            }
        }
        if (inFd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            size_t size = options.writes.empty()
                              ? options.input.size() - written
                              : options.writes[nextWrite++ % options.writes.size()];
            size = std::min(size, options.input.size() - written);
            ssize_t put = write(inFd, options.input.data() + written, size);
            if (put > 0)
                written += static_cast<size_t>(put);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void PrintTo(const Exit &e, std::ostream *os)
{
    *os << "exit " << e.status << ", stdout \"" << Visible(e.out) << "\", stderr \""
        << Visible(e.err) << "\"";
}

// ---- the fixture: a scratch directory, the command and iconv ----

class NlsconvCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nlsconv.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(&pattern[0])) << strerror(errno);
        dir_ = pattern;
        // The command runs in an empty directory, so that the library's
        // default data directory (the current one) adds nothing.
        work_ = dir_ + "/work";
        ASSERT_EQ(0, mkdir(work_.c_str(), 0755));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Writes a file in the scratch directory and returns its path.
    std::string File(const std::string &name, const std::string &bytes)
    {
        std::string path = dir_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream f(path, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.close();
        EXPECT_TRUE(f) << path;
        return path;
    }

    Exit Nlsconv(std::vector<std::string> args, RunOptions options = {})
    {
        args.insert(args.begin(), NLSCONV_PATH);
        if (options.cwd.empty())
            options.cwd = work_;
        return RunProgram(args, options);
    }

    // nlsconv -f FROM -t TO on the bytes, from a file.
    Exit Convert(const std::string &from, const std::string &to, const std::string &bytes)
    {
        return Nlsconv({"-f", from, "-t", to, File("input", bytes)});
    }

    // What iconv makes of the bytes; a failure of iconv fails the test.
    std::string Iconv(const std::string &from, const std::string &to, const std::string &bytes)
    {
        Exit e = RunProgram({kIconv, "-f", from, "-t", to, File("iconv-input", bytes)});
        EXPECT_EQ(0, e.status) << "iconv -f " << from << " -t " << to << ": " << e.err;
        return e.out;
    }

    std::string dir_;
    std::string work_;
};

// Standard error without the lines the library itself writes for some
// malformed input ("assert: line N, file NAME" and a BEL).
std::string CommandMessages(const std::string &err)
{
    std::istringstream in(err);
    std::string messages;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 8, "assert: ") != 0)
            messages += line + "\n";
    return messages;
}

// Equal conversion results: exit 0, nothing on stderr, the bytes expected.
::testing::AssertionResult Converted(const std::string &expected, const Exit &e)
{
    if (e.status != 0 || !e.err.empty())
        return ::testing::AssertionFailure() << ::testing::PrintToString(e);
    return SameBytes(expected, e.out);
}

// ---- round trips against iconv ----

enum class Sample {
    kJapanese,  // generated Japanese text in the encoding
    kHighBytes, // every byte 0x20-0x7E and 0xA0-0xFF, in lines
    kGivenText, // the case's UTF-8 text, in the encoding through iconv
};

struct IconvCase {
    const char *label;
    const char *name;      // for nlsconv
    const char *iconvName; // for iconv
    Sample sample;
    bool stateful; // compare what nlsconv writes by decoding it with iconv
    const char *text = nullptr;
};

void PrintTo(const IconvCase &c, std::ostream *os)
{
    *os << c.label;
}

const IconvCase kIconvCases[] = {
    {"EucJp", "EUC-JP", "EUC-JP", Sample::kJapanese, false},
    {"ShiftJis", "Shift_JIS", "SHIFT_JIS", Sample::kJapanese, false},
    {"Iso2022Jp", "ISO-2022-JP", "ISO-2022-JP", Sample::kJapanese, true},
    {"Utf7", "UTF-7", "UTF-7", Sample::kJapanese, true},
    {"Ucs2", "ISO-10646-UCS-2", "UCS-2LE", Sample::kJapanese, false},
    {"Ucs4", "ISO-10646-UCS-4", "UCS-4LE", Sample::kJapanese, false},
    {"Latin1", "latin1", "LATIN1", Sample::kHighBytes, false},
    {"Latin2", "ISO_8859-2:1987", "ISO-8859-2", Sample::kHighBytes, false},
    {"Big5", "Big5", "BIG5", Sample::kGivenText, false, "中華民國 繁體字 臺灣 ASCII 123\n"},
    {"EucTw", "cns11643_1", "EUC-TW", Sample::kGivenText, false,
     "中華民國 繁體字 臺灣 ASCII 123\n"},
    {"Gb2312", "GB2312", "GB2312", Sample::kGivenText, false, "中华人民共和国 简体字 ASCII 123\n"},
};

class IconvRoundTrip : public NlsconvCommand, public ::testing::WithParamInterface<IconvCase> {};

TEST_P(IconvRoundTrip, DecodesAndEncodesAsIconvDoes)
{
    const IconvCase &c = GetParam();
    std::string native;
    if (c.sample == Sample::kJapanese) {
        std::vector<JisChar> text = nlsconv_test::JapaneseText(3, 6000);
        std::string euc = nlsconv_test::ToEucJp(text);
        if (std::string(c.iconvName) == "SHIFT_JIS")
            native = nlsconv_test::ToShiftJis(text);
        else if (std::string(c.iconvName) == "ISO-2022-JP")
            native = nlsconv_test::ToIso2022Jp(text);
        else
            native = Iconv("EUC-JP", c.iconvName, euc);
    } else if (c.sample == Sample::kGivenText) {
        native = Iconv("UTF-8", c.iconvName, c.text);
    } else {
        for (int row = 0; row < 3; ++row) {
            for (int b = 0x20; b <= 0xFF; ++b)
                if (b < 0x7F || b >= 0xA0)
                    native += static_cast<char>(b);
            native += '\n';
        }
    }
    const std::string utf8 = Iconv(c.iconvName, "UTF-8", native);
    ASSERT_FALSE(utf8.empty());

    EXPECT_TRUE(Converted(utf8, Convert(c.name, "UTF-8", native))) << "decoding";
    Exit encoded = Convert("UTF-8", c.name, utf8);
    if (c.stateful)
        EXPECT_TRUE(Converted(
            utf8, {encoded.status, Iconv(c.iconvName, "UTF-8", encoded.out), encoded.err}))
            << "encoding, decoded by iconv";
    else
        EXPECT_TRUE(Converted(Iconv("UTF-8", c.iconvName, utf8), encoded)) << "encoding";
}

INSTANTIATE_TEST_SUITE_P(Nlsconv, IconvRoundTrip, ::testing::ValuesIn(kIconvCases),
                         [](const ::testing::TestParamInfo<IconvCase> &param) {
                             return std::string(param.param.label);
                         });

// ---- the mapping choices of the library's tables ----

TEST_F(NlsconvCommand, MappingChoicesAndSubstitutes)
{
    const char kReplacement[] = "\xEF\xBF\xBD";
    // clang-format off
    struct Case {
        const char *what;
        const char *from;
        const char *to;
        std::string input;
        std::string expected;
    } cases[] = {
        {"single 5C and 7E", "EUC-JP", "UTF-8", "a\\b~c", "a\\b~c"},
        {"single 5C and 7E", "Shift_JIS", "UTF-8", "a\\b~c", "a\\b~c"},
        {"yen sign and overline", "UTF-8", "EUC-JP", "\xC2\xA5\xE2\x80\xBE", "\\~"},
        {"yen sign and overline", "UTF-8", "Shift_JIS", "\xC2\xA5\xE2\x80\xBE", "\\~"},
        {"backslash", "UTF-8", "EUC-JP", "\\", "\\"},
        {"0x2140", "EUC-JP", "UTF-8", "\xA1\xC0", "\\"},
        {"0x2140", "Shift_JIS", "UTF-8", "\x81\x5F", "\\"},
        {"full-width reverse solidus", "UTF-8", "EUC-JP", "\xEF\xBC\xBC", "\xA1\xC0"},
        {"full-width reverse solidus", "UTF-8", "Shift_JIS", "\xEF\xBC\xBC", "?"},
        {"0x2141 wave dash", "EUC-JP", "UTF-8", "\xA1\xC1", "\xE3\x80\x9C"},
        {"0x2141 wave dash", "UTF-8", "Shift_JIS", "\xE3\x80\x9C", "\x81\x60"},
        {"0x2142 double vertical line", "EUC-JP", "UTF-8", "\xA1\xC2", "\xE2\x80\x96"},
        {"0x2142 double vertical line", "UTF-8", "Shift_JIS", "\xE2\x80\x96", "\x81\x61"},
        {"0x215D minus sign", "Shift_JIS", "UTF-8", "\x81\x7C", "\xE2\x88\x92"},
        {"0x215D minus sign", "UTF-8", "EUC-JP", "\xE2\x88\x92", "\xA1\xDD"},
        {"0x2171 cent sign", "EUC-JP", "UTF-8", "\xA1\xF1", "\xC2\xA2"},
        {"0x2171 cent sign", "UTF-8", "Shift_JIS", "\xC2\xA2", "\x81\x91"},
        {"0x2172 pound sign", "Shift_JIS", "UTF-8", "\x81\x92", "\xC2\xA3"},
        {"0x2172 pound sign", "UTF-8", "EUC-JP", "\xC2\xA3", "\xA1\xF2"},
        {"0x224C not sign", "EUC-JP", "UTF-8", "\xA2\xCC", "\xC2\xAC"},
        {"0x224C not sign", "UTF-8", "Shift_JIS", "\xC2\xAC", "\x81\xCA"},
        {"0x2131 overline", "EUC-JP", "UTF-8", "\xA1\xB1", "\xEF\xBF\xA3"},
        {"0x2131 overline", "Shift_JIS", "UTF-8", "\x81\x50", "\xEF\xBF\xA3"},
        // An unmapped pair is U+FFFD for its lead byte, and the byte after
        // it is read on its own (0xA1 with "z" as 0x217A, U+2605).
        {"row 0x2D unmapped", "EUC-JP", "UTF-8", "a\xAD\xA1z",
         std::string("a") + kReplacement + "\xE2\x98\x85"},
        {"row 0x2D unmapped", "Shift_JIS", "UTF-8", "a\x87\x40z",
         std::string("a") + kReplacement + "@z"},
        {"no entry when writing", "UTF-8", "EUC-JP",
         "\xEF\xBD\x9E\xEF\xBC\x8D\xEF\xBF\xA0\xEF\xBF\xA2\xE2\x88\xA5", "?????"},
        {"no entry when writing", "UTF-8", "Shift_JIS",
         "\xEF\xBD\x9E\xEF\xBC\x8D\xEF\xBF\xA0\xEF\xBF\xA2\xE2\x88\xA5", "?????"},
        {"JIS X 0212 0x2237 tilde", "EUC-JP", "UTF-8", "\x8F\xA2\xB7", "~"},
        {"a character no JIS set holds", "UTF-8", "EUC-JP", "a\xE0\xB8\x81z", "a?z"},
        {"a character no JIS set holds", "UTF-8", "ISO-2022-JP", "a\xE0\xB8\x81z", "a?z"},
        {"a character Latin-1 lacks", "UTF-8", "latin1", "a\xE2\x82\xACz", "a?z"},
        {"a lead byte before ASCII", "Shift_JIS", "UTF-8",
         "\x88" "0z",
         std::string(kReplacement) + "0z"},
    };
    // clang-format on
    for (const Case &c : cases) {
        EXPECT_TRUE(Converted(c.expected, Convert(c.from, c.to, c.input)))
            << c.what << ": " << c.from << " -> " << c.to << " of \"" << Visible(c.input) << "\"";
    }
}

// ---- files far larger than one read ----

// A character placed across a read boundary: bytes[cut] is the first byte
// after the boundary.
struct Straddle {
    std::string bytes;
    size_t cut;
};

// Text of `boundaries` reads and a little more, made of whole segments
// (each starting and ending in the initial shift state), with one of the
// straddles across each multiple of kReadSize in turn.
std::string AcrossEveryBoundary(size_t boundaries,
                                const std::function<std::string(Random &)> &segment,
                                const std::vector<Straddle> &straddles)
{
    Random random(17);
    std::string out;
    for (size_t k = 1; k <= boundaries; ++k) {
        const Straddle &s = straddles[(k - 1) % straddles.size()];
        const size_t start = k * kReadSize - s.cut;
        for (;;) {
            std::string next = segment(random);
            if (out.size() + next.size() > start)
                break;
            out += next;
        }
        out.append(start - out.size(), 'x');
        out += s.bytes;
    }
    for (int i = 0; i < 50; ++i)
        out += segment(random);
    return out;
}

std::function<std::string(Random &)>
JapaneseSegments(std::string (*encode)(const std::vector<JisChar> &), bool newlines)
{
    return [encode, newlines](Random &random) {
        std::vector<JisChar> text;
        size_t length = 1 + random.below(40);
        for (size_t i = 0; i < length; ++i)
            text.push_back(nlsconv_test::RandomJisChar(random, newlines, newlines));
        return encode(text);
    };
}

struct LargeCase {
    const char *label;
    const char *from;
    const char *to;
    const char *iconvFrom;
    const char *iconvTo;
    bool newlines;
};

void PrintTo(const LargeCase &c, std::ostream *os)
{
    *os << c.label;
}

const LargeCase kLargeCases[] = {
    {"EucJpToUtf8", "EUC-JP", "UTF-8", "EUC-JP", "UTF-8", true},
    {"ShiftJisToUtf8", "Shift_JIS", "UTF-8", "SHIFT_JIS", "UTF-8", true},
    {"Iso2022JpToUtf8", "ISO-2022-JP", "UTF-8", "ISO-2022-JP", "UTF-8", true},
    {"Utf8ToShiftJis", "UTF-8", "Shift_JIS", "UTF-8", "SHIFT_JIS", true},
    {"Utf8ToEucJpWithoutNewlines", "UTF-8", "EUC-JP", "UTF-8", "EUC-JP", false},
    {"Utf8ToIso2022JpWithoutNewlines", "UTF-8", "ISO-2022-JP", "UTF-8", "ISO-2022-JP", false},
};

class LargeFile : public NlsconvCommand, public ::testing::WithParamInterface<LargeCase> {
protected:
    // The input: Japanese text in the source encoding with a multi-byte
    // character (or an escape sequence) across every read boundary.
    std::string Input(const LargeCase &c)
    {
        const size_t boundaries = 6;
        const std::string from = c.iconvFrom;
        if (from == "EUC-JP")
            return AcrossEveryBoundary(boundaries,
                                       JapaneseSegments(nlsconv_test::ToEucJp, c.newlines),
                                       {{"\xA4\xA2", 1}, {"\xB0\xA1", 1}, {"\xCF\xD3", 1}});
        if (from == "SHIFT_JIS")
            return AcrossEveryBoundary(
                boundaries, JapaneseSegments(nlsconv_test::ToShiftJis, c.newlines),
                {{"\x82\xA0", 1}, {"\x83\x41", 1}, {"\x88\x9F", 1}, {"\x98\x72", 1}});
        if (from == "ISO-2022-JP") {
            const std::string kanji = "\x1B$B\x30\x21\x24\x22\x1B(B";
            return AcrossEveryBoundary(
                boundaries, JapaneseSegments(nlsconv_test::ToIso2022Jp, c.newlines),
                {{kanji, 1}, {kanji, 2}, {kanji, 4}, {kanji, 6}, {kanji, 8}, {kanji, 9}});
        }
        // UTF-8: the segments come from iconv, once, as a pool of lines.
        Random random(23);
        std::string euc;
        for (int i = 0; i < 3000; ++i) {
            std::vector<JisChar> text;
            size_t length = 1 + random.below(40);
            for (size_t j = 0; j < length; ++j)
                text.push_back(nlsconv_test::RandomJisChar(random, false, c.newlines));
            euc += nlsconv_test::ToEucJp(text) + "\n";
        }
        std::vector<std::string> pool;
        std::istringstream lines(Iconv("EUC-JP", "UTF-8", euc));
        for (std::string line; std::getline(lines, line);)
            pool.push_back(line + (c.newlines ? "\n" : ""));
        return AcrossEveryBoundary(
            boundaries,
            [&pool](Random &r) { return pool[r.below(static_cast<uint32_t>(pool.size()))]; },
            {{"あ", 1}, {"あ", 2}, {"亜", 1}, {"亜", 2}});
    }

    // nlsconv's output against iconv's, decoding both first when the
    // target is stateful (where escapes may legitimately be placed apart).
    void ExpectAsIconv(const LargeCase &c, const std::string &input, const Exit &e, const char *how)
    {
        std::string reference = Iconv(c.iconvFrom, c.iconvTo, input);
        if (std::string(c.to) == "ISO-2022-JP")
            EXPECT_TRUE(Converted(Iconv("ISO-2022-JP", "UTF-8", reference),
                                  {e.status, Iconv("ISO-2022-JP", "UTF-8", e.out), e.err}))
                << how;
        else
            EXPECT_TRUE(Converted(reference, e)) << how;
    }
};

TEST_P(LargeFile, AsIconvFromAFileAndThroughAPipe)
{
    const LargeCase &c = GetParam();
    const std::string input = Input(c);
    ASSERT_GT(input.size(), 6 * kReadSize);
    if (!c.newlines) {
        ASSERT_EQ(std::string::npos, input.find_first_of("\n "));
    }

    ExpectAsIconv(c, input, Nlsconv({"-f", c.from, "-t", c.to, File("large", input)}),
                  "from a file");

    RunOptions piped;
    piped.withInput = true;
    piped.input = input;
    piped.writes = {4093, 1, 7, 65537, 3, 131071, 2, 20011};
    ExpectAsIconv(c, input, Nlsconv({"-f", c.from, "-t", c.to}, piped), "through a pipe");
}

INSTANTIATE_TEST_SUITE_P(Nlsconv, LargeFile, ::testing::ValuesIn(kLargeCases),
                         [](const ::testing::TestParamInfo<LargeCase> &param) {
                             return std::string(param.param.label);
                         });

// ---- bad input ----

TEST_F(NlsconvCommand, BadInputStopsAtTheFaultWithItsOffset)
{
    // Valid text longer than two reads, for faults far into a file.
    std::string longEuc = nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(5, 400000));
    longEuc.resize(2 * kReadSize + 1001);
    while (static_cast<unsigned char>(longEuc.back()) >= 0x80)
        longEuc.pop_back();
    const std::string longUtf8 = Iconv("EUC-JP", "UTF-8", longEuc);

    // clang-format off
    struct Case {
        const char *what;
        const char *from;
        const char *to;
        std::string input;
        const char *fault; // the message after the input's name
        size_t offset;
        std::string before; // the output of the input before the fault
    } cases[] = {
        {"malformed UTF-8", "UTF-8", "EUC-JP",
         "ab\x80" "cd",
         "invalid input", 2, "ab"},
        {"overlong UTF-8", "UTF-8", "Shift_JIS", "\xE3\x81\x82\xC0\xAF", "invalid input", 3,
         "\x82\xA0"},
        {"surrogate in UTF-8", "UTF-8", "ISO-2022-JP", "ok\xED\xA0\x80", "invalid input", 2, "ok"},
        {"unknown ISO-2022-JP escape", "ISO-2022-JP", "UTF-8", "ab\x1B(Zcd", "invalid input", 2,
         "ab"},
        {"8-bit byte in UTF-7", "UTF-7", "UTF-8",
         "ab\xE9" "cd",
         "invalid input", 2, "ab"},
        {"UTF-8 cut off", "UTF-8", "EUC-JP", "ab\xE3\x81", "input ends inside a character", 2,
         "ab"},
        {"EUC-JP cut off", "EUC-JP", "UTF-8", "ab\xA4\xA2\xA4", "input ends inside a character", 4,
         "abあ"},
        {"ISO-2022-JP escape cut off", "ISO-2022-JP", "UTF-8", "ab\x1B$",
         "input ends inside a character", 2, "ab"},
        {"UCS-2 odd last byte", "ISO-10646-UCS-2", "UTF-8", std::string("a\0b", 3),
         "input ends inside a character", 2, "a"},
        {"malformed UTF-8 after two reads", "UTF-8", "EUC-JP",
         longUtf8 + "\xC0\xAF" "tail",
         "invalid input", longUtf8.size(), longEuc},
        {"EUC-JP cut off after two reads", "EUC-JP", "UTF-8", longEuc + "\xB0",
         "input ends inside a character", longEuc.size(), longUtf8},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("bad", c.input);
        const std::string where =
            std::string(c.fault) + " at byte offset " + std::to_string(c.offset) + "\n";
        Exit fromFile = Nlsconv({"-f", c.from, "-t", c.to, path});
        EXPECT_EQ(1, fromFile.status);
        EXPECT_EQ("nlsconv: " + path + ": " + where, CommandMessages(fromFile.err));
        EXPECT_TRUE(SameBytes(c.before, fromFile.out));

        RunOptions piped;
        piped.withInput = true;
        piped.input = c.input;
        piped.writes = {1, 3, 65536};
        Exit fromPipe = Nlsconv({"-f", c.from, "-t", c.to}, piped);
        EXPECT_EQ(1, fromPipe.status);
        EXPECT_EQ("nlsconv: standard input: " + where, CommandMessages(fromPipe.err));
        EXPECT_TRUE(SameBytes(c.before, fromPipe.out));
    }
}

// ---- unknown encodings, usage errors ----

TEST_F(NlsconvCommand, UnknownEncodingsAreNamed)
{
    const std::string input = File("input", "abc\n");
    struct Case {
        std::vector<std::string> args;
        const char *named;
    } cases[] = {
        {{"-f", "FOO", "-t", "UTF-8", input}, "FOO"},
        {{"-f", "UTF-8", "-t", "BAR-9", input}, "BAR-9"},
        {{"-f", "utf8", "-t", "EUC-JP", input}, "utf8"},
        {{"-f", "sjis", "-t", "UTF-8", input}, "sjis"},
        {{"--from-code=EUC-JP", "--to-code=eucjp"}, "eucjp"},
    };
    for (const Case &c : cases) {
        Exit e = Nlsconv(c.args);
        EXPECT_EQ(1, e.status) << c.named;
        EXPECT_EQ("", e.out) << c.named;
        EXPECT_EQ(std::string("nlsconv: unknown encoding \"") + c.named +
                      "\" (nlsconv -l lists the known ones)\n",
                  e.err);
    }
}

TEST_F(NlsconvCommand, UsageErrorsPointToHelp)
{
    const std::vector<std::vector<std::string>> cases = {
        {},     {"-f", "EUC-JP"},       {"-t", "UTF-8"},
        {"-f"}, {"-f", "EUC-JP", "-t"}, {"--bogus", "-f", "EUC-JP", "-t", "UTF-8"},
        {"-q"}, {"--from-code"},
    };
    for (const std::vector<std::string> &args : cases) {
        std::string line;
        for (const std::string &a : args)
            line += " " + a;
        Exit e = Nlsconv(args);
        EXPECT_EQ(1, e.status) << "nlsconv" << line;
        EXPECT_EQ("", e.out) << "nlsconv" << line;
        ASSERT_GE(e.err.size(), 9u) << "nlsconv" << line;
        EXPECT_EQ("nlsconv: ", e.err.substr(0, 9)) << "nlsconv" << line;
        const std::string hint = "\nTry 'nlsconv --help'.\n";
        EXPECT_TRUE(e.err.size() > hint.size() &&
                    e.err.compare(e.err.size() - hint.size(), hint.size(), hint) == 0)
            << "nlsconv" << line << ": " << e.err;
    }
}

TEST_F(NlsconvCommand, OptionSpellingsAndNamesConvertAlike)
{
    const std::string euc = nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(9, 300));
    const std::string expected = Iconv("EUC-JP", "UTF-8", euc);
    const std::string path = File("input", euc);
    const std::vector<std::vector<std::string>> spellings = {
        {"-f", "EUC-JP", "-t", "UTF-8", path},
        {"--from-code=EUC-JP", "--to-code=UTF-8", path},
        {"--from-code", "EUC-JP", "--to-code", "UTF-8", path},
        {"-f", "Euc_Jp", "-t", "utf_8", path},
        {"-f", "Extended_UNIX_Code_Packed_Format_for_Japanese", "-t", "UNICODE-1-1-UTF-8", path},
        {"-f", "euc-jp", "-t", "utf-8", "-", path}, // "-" reads standard input, here empty
    };
    for (const std::vector<std::string> &args : spellings) {
        std::string line;
        for (const std::string &a : args)
            line += " " + a;
        EXPECT_TRUE(Converted(expected, Nlsconv(args))) << "nlsconv" << line;
    }
}

// ---- output and input errors ----

TEST_F(NlsconvCommand, AFullDiskIsReported)
{
    const std::string small = File("small", "abc\n");
    const std::string large =
        File("large", nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(4, 600000)));
    const std::string euc = File("euc", nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(4, 500)));
    const std::vector<std::vector<std::string>> cases = {
        {"-f", "EUC-JP", "-t", "UTF-8", small},
        {"-f", "EUC-JP", "-t", "UTF-8", large},
        {"-f", "EUC-JP", "-t", "ISO-2022-JP", large, small},
        {"-l"},
        {"--detect", euc},
        {"--version"},
        {"--help"},
    };
    RunOptions full;
    full.stdoutPath = "/dev/full";
    for (const std::vector<std::string> &args : cases) {
        std::string line;
        for (const std::string &a : args)
            line += " " + a;
        Exit e = Nlsconv(args, full);
        EXPECT_EQ(1, e.status) << "nlsconv" << line << " >/dev/full";
        EXPECT_EQ("nlsconv: write error: No space left on device\n", e.err)
            << "nlsconv" << line << " >/dev/full";
    }
}

TEST_F(NlsconvCommand, InputsThatCannotBeReadAreNamed)
{
    const std::string good = File("good", "abc\n");
    const std::string missing = dir_ + "/missing";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string out;
    } cases[] = {
        {{missing}, "nlsconv: " + missing + ": No such file or directory\n", ""},
        {{dir_}, "nlsconv: " + dir_ + ": Is a directory\n", ""},
        {{good, missing}, "nlsconv: " + missing + ": No such file or directory\n", "abc\n"},
    };
    for (Case &c : cases) {
        c.args.insert(c.args.begin(), {"-f", "EUC-JP", "-t", "UTF-8"});
        Exit e = Nlsconv(c.args);
        EXPECT_EQ(1, e.status) << c.err;
        EXPECT_EQ(c.err, e.err);
        EXPECT_TRUE(SameBytes(c.out, e.out)) << c.err;
    }
}

// ---- several inputs ----

TEST_F(NlsconvCommand, SeveralInputsAreConvertedInTurn)
{
    const std::string a = nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(21, 400));
    const std::string b = nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(22, 400));
    const std::string c = nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(23, 400));
    RunOptions stdinB;
    stdinB.withInput = true;
    stdinB.input = b;
    EXPECT_TRUE(Converted(
        Iconv("EUC-JP", "UTF-8", a + b + c),
        Nlsconv({"-f", "EUC-JP", "-t", "UTF-8", File("a", a), "-", File("c", c)}, stdinB)));

    // Each input starts in the initial shift state: the first ends in JIS X
    // 0208 without returning to ASCII, the second is ASCII.
    EXPECT_TRUE(
        Converted("亜AB\n", Nlsconv({"-f", "ISO-2022-JP", "-t", "UTF-8",
                                     File("shifted", "\x1B$B\x30\x21"), File("ascii", "AB\n")})));
    // The encoder too: what the first input leaves shifted is closed there.
    const std::string kanji = Convert("UTF-8", "ISO-2022-JP", "亜").out;
    const std::string ascii = Convert("UTF-8", "ISO-2022-JP", "AB").out;
    EXPECT_EQ("亜", Iconv("ISO-2022-JP", "UTF-8", kanji));
    EXPECT_TRUE(Converted(kanji + ascii, Nlsconv({"-f", "UTF-8", "-t", "ISO-2022-JP",
                                                  File("u1", "亜"), File("u2", "AB")})));
}

TEST_F(NlsconvCommand, ConversionStopsAtTheFirstBadInput)
{
    const std::string a = File("a", "\xA4\xA2\n");
    const std::string bad = File("bad", "ok\xA4\xA2z\xFF\xFF\xA4");
    const std::string c = File("c", "\xA4\xA4 never converted\n");
    // 0xFF 0xFF is no character, but substituted; the cut-off lead byte at
    // the end is the fault.
    Exit e = Nlsconv({"-f", "EUC-JP", "-t", "UTF-8", a, bad, c});
    EXPECT_EQ(1, e.status);
    EXPECT_EQ("nlsconv: " + bad + ": input ends inside a character at byte offset 7\n", e.err);
    EXPECT_TRUE(SameBytes("あ\nokあz\xEF\xBF\xBD\xEF\xBF\xBD", e.out));

    const std::string utf8Bad = File("utf8bad", "abc\xC3");
    e = Nlsconv({"-f", "UTF-8", "-t", "ISO-2022-JP", File("kanji", "漢字\n"), utf8Bad,
                 File("more", "more\n")});
    EXPECT_EQ(1, e.status);
    EXPECT_EQ("nlsconv: " + utf8Bad + ": input ends inside a character at byte offset 3\n", e.err);
    EXPECT_EQ("漢字\nabc", Iconv("ISO-2022-JP", "UTF-8", e.out));
}

// ---- --detect ----

TEST_F(NlsconvCommand, DetectNamesTheEncodingOfEachInput)
{
    std::vector<JisChar> text = nlsconv_test::JapaneseText(31, 2000);
    const std::string euc = nlsconv_test::ToEucJp(text);
    struct Input {
        std::string path;
        const char *name;
    } samples[] = {
        {File("euc.txt", euc), "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {File("sjis.txt", nlsconv_test::ToShiftJis(text)), "Shift_JIS"},
        {File("jis.txt", nlsconv_test::ToIso2022Jp(text)), "ISO-2022-JP"},
        {File("utf8.txt", Iconv("EUC-JP", "UTF-8", euc)), "UTF-8"},
        {File("ascii.txt", "plain ASCII text\nwithout escapes\n"), "unknown"},
    };
    std::string all;
    std::vector<std::string> args = {"--detect"};
    for (const Input &s : samples) {
        Exit e = Nlsconv({"--detect", s.path});
        bool known = std::string(s.name) != "unknown";
        EXPECT_EQ(known ? 0 : 1, e.status) << s.path;
        EXPECT_EQ(std::string(s.name) + "\n", e.out) << s.path;
        args.push_back(s.path);
        all += s.path + ": " + s.name + "\n";
    }
    Exit several = Nlsconv(args);
    EXPECT_EQ(1, several.status) << "the ASCII sample is recognised as nothing";
    EXPECT_EQ(all, several.out);

    args.pop_back();
    all.erase(all.rfind(samples[4].path));
    several = Nlsconv(args);
    EXPECT_EQ(0, several.status);
    EXPECT_EQ(all, several.out);

    RunOptions fromStdin;
    fromStdin.withInput = true;
    fromStdin.input = nlsconv_test::ToShiftJis(text);
    fromStdin.writes = {5, 4096};
    Exit piped = Nlsconv({"--detect"}, fromStdin);
    EXPECT_EQ(0, piped.status);
    EXPECT_EQ("Shift_JIS\n", piped.out);
}

// ---- -l ----

std::vector<std::vector<std::string>> Lines(const std::string &text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words;
        size_t start = 0;
        for (size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1)
            words.push_back(line.substr(start, space - start));
        words.push_back(line.substr(start));
        lines.push_back(words);
    }
    return lines;
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(NlsconvCommand, ListShowsEachEncodingWithItsAliasesSorted)
{
    Exit e = Nlsconv({"-l"});
    ASSERT_EQ(0, e.status) << e.err;
    EXPECT_EQ("", e.err);
    ASSERT_FALSE(e.out.empty());
    EXPECT_EQ('\n', e.out.back());
    std::vector<std::vector<std::string>> lines = Lines(e.out);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const std::string &word : lines[i])
            EXPECT_FALSE(word.empty()) << "line " << i << ": empty name (two spaces?)";
        if (i > 0) {
            EXPECT_LT(Lower(lines[i - 1][0]), Lower(lines[i][0]))
                << "lines " << i - 1 << " and " << i;
        }
    }
    struct Expected {
        const char *name;
        std::vector<std::string> aliases;
    } expected[] = {
        {"Extended_UNIX_Code_Packed_Format_for_Japanese", {"euc-jp", "euc_jp"}},
        {"ISO_8859-1:1987", {"latin1", "us-ascii", "iso-8859-1"}},
        {"UTF-8", {"UTF_8"}},
        {"UNICODE-1-1-UTF-7", {"UTF-7"}},
        {"Shift_JIS", {}},
        {"ISO-2022-JP", {}},
        {"ISO-10646-UCS-2", {}},
        {"Big5", {}},
        {"ESCAPED_UNICODE", {}},
    };
    for (const Expected &x : expected) {
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::vector<std::string> &l) { return l[0] == x.name; });
        ASSERT_NE(lines.end(), line) << x.name << " not listed";
        for (const std::string &alias : x.aliases)
            EXPECT_NE(line->end(), std::find(line->begin() + 1, line->end(), alias))
                << x.name << " without " << alias;
    }
}

// ---- -d ----

TEST_F(NlsconvCommand, DataDirectoryAddsAliases)
{
    // The registry reads its files in turn and stops at the first missing
    // one, so the alias file needs an encoding file before it.
    File("data/conv30/encreg.txt", "// the built-in converters only\n");
    File("data/conv30/aliasreg.txt", "sjis Shift_JIS\n");
    const std::string data = dir_ + "/data";
    const std::string input = File("input", "\x82\xA0\x88\x9F\n");
    const std::string expected = "あ亜\n";

    RunOptions environment;
    environment.env = {"QX_NLS_DATADIRECTORY=" + data};
    struct Case {
        const char *how;
        std::vector<std::string> args;
        RunOptions options;
    } cases[] = {
        {"-d DIR", {"-d", data, "-f", "sjis", "-t", "UTF-8", input}, {}},
        {"-d DIR/", {"-d", data + "/", "-f", "SJIS", "-t", "UTF-8", input}, {}},
        {"--data-dir=DIR", {"-f", "sjis", "--data-dir=" + data, "-t", "UTF-8", input}, {}},
        {"QX_NLS_DATADIRECTORY", {"-f", "sjis", "-t", "UTF-8", input}, environment},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(Converted(expected, Nlsconv(c.args, c.options))) << c.how;

    // Without either, the installation's directory: never the current one,
    // whose conv30/ could name libraries to load.
    RunOptions inData;
    inData.cwd = data;
    for (const RunOptions &options : {RunOptions(), inData}) {
        Exit without = Nlsconv({"-f", "sjis", "-t", "UTF-8", input}, options);
        EXPECT_EQ(1, without.status) << "in " << (options.cwd.empty() ? work_ : options.cwd);
        EXPECT_EQ("nlsconv: unknown encoding \"sjis\" (nlsconv -l lists the known ones)\n",
                  without.err);
    }

    Exit list = Nlsconv({"-d", data, "-l"});
    EXPECT_EQ(0, list.status);
    std::vector<std::vector<std::string>> lines = Lines(list.out);
    auto line = std::find_if(lines.begin(), lines.end(),
                             [](const std::vector<std::string> &l) { return l[0] == "Shift_JIS"; });
    ASSERT_NE(lines.end(), line);
    EXPECT_NE(line->end(), std::find(line->begin(), line->end(), "sjis"));
}

// An encoding the registry knows only as a source, from a library that is
// not there: nothing converts to it, and its converter cannot be made.
TEST_F(NlsconvCommand, KnownNamesWithoutAConverter)
{
    File("data/conv30/encreg.txt", "X-DECODE-ONLY ISO-10646-UCS-2 missinglib NoSuchEntry #\n");
    const std::string data = dir_ + "/data";
    const std::string input = File("input", "abc\n");

    Exit list = Nlsconv({"-d", data, "-l"});
    EXPECT_NE(std::string::npos, list.out.find("X-DECODE-ONLY\n")) << list.out;

    Exit to = Nlsconv({"-d", data, "-f", "UTF-8", "-t", "x-decode-only", input});
    EXPECT_EQ(1, to.status);
    EXPECT_EQ("", to.out);
    EXPECT_EQ("nlsconv: no conversion from \"UTF-8\" to \"X-DECODE-ONLY\"\n", to.err);

    Exit from = Nlsconv({"-d", data, "-f", "X-DECODE-ONLY", "-t", "UTF-8", input});
    EXPECT_EQ(1, from.status);
    EXPECT_EQ("", from.out);
    EXPECT_NE("", CommandMessages(from.err));
    std::istringstream lines(CommandMessages(from.err));
    std::string others;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 9, "nlsconv: ") != 0)
            others += Visible(line) + "\n";
    EXPECT_EQ("", others) << "lines of standard error not from nlsconv";
}

// ---- --help, --version ----

TEST_F(NlsconvCommand, HelpAndVersionGoToStandardOutput)
{
    Exit help = Nlsconv({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    for (const char *word : {"-f", "-t", "-l", "--detect", "-d", "--version"})
        EXPECT_NE(std::string::npos, help.out.find(word)) << word << " not in --help";

    Exit version = Nlsconv({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("", version.err);
    EXPECT_NE(std::string::npos, version.out.find(NLSCONV_VERSION)) << version.out;
}

} // namespace
