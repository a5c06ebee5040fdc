// nlsconv against the C library's iconv program, as whole processes: each
// converts a file of about 100 MB of Japanese prose, EUC-JP -> UTF-8 and
// UTF-8 -> EUC-JP, its standard output going to a file (in the page cache)
// and to /dev/null.
//
// The text is made here, in a scratch directory: sentences of kanji
// compounds, katakana words, particles and verb endings in hiragana, Latin
// words and digits and fullwidth punctuation, with a sprinkle of kanji drawn
// from all of JIS X 0208 levels 1 and 2 so that the tables are used beyond a
// few hundred characters; a line ends every 40 to 100 characters. Only codes
// the two converters map alike are drawn: no backslash or tilde, none of the
// row 1 and row 2 symbols they map differently, nothing from row 13, no JIS
// X 0212. Its UTF-8 form is made by iconv.
//
// Before anything is timed, both programs convert every distinct character
// of the text, one per line, and then the whole text, both ways; their
// outputs must be the same byte for byte. Each round then runs each
// (direction, output, program) once, the two programs in turn, which of them
// goes first alternating from round to round. Printed are medians over the
// rounds: wall-clock seconds from fork to the end of wait4, user+sys seconds
// of the child (from wait4), MB/s (10^6 bytes of input a wall-clock second),
// and the ratios iconv / nlsconv (above 1: nlsconv is faster); then, to
// show how steady the machine was, each column's slowest round over its
// fastest.
//
//   nlsconv_bench [--rounds=N] [--megabytes=N] [--nlsconv=PROGRAM]
//
// --nlsconv runs another program in nlsconv's place (it is given iconv's
// arguments: -f FROM -t TO FILE), for example iconv itself, to see how far
// two runs of one program differ.

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Both names serve twice: as arguments to iconv_open in MakeLexicon and as the -f and -t values of
// the programs being run.
const char kEucJp[] = "EUC-JP";
const char kUtf8[] = "UTF-8";

// Seconds on the monotonic clock, which setting the system time does not move; a value means
// something only when subtracted from another one.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Takes a copy, so the caller's samples stay in round order. With an even count it returns the
// upper of the two middle values: for four samples, index 2, the third smallest. The vector must
// not be empty, which holds because at least one round is run.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/* ---- the scratch directory ---------------------------------------------- */

enum ScratchFile {
    kTextEuc,
    kTextUtf8,
    kCodesEuc,
    kCodesUtf8,
    kOutNlsconv,
    kOutIconv,
    kStderr,
    // The number of files, not a file; it sizes the two arrays below and bounds the loops over
    // them.
    kScratchFiles
};
// In the order of ScratchFile, whose values index this array.
const char *const kScratchNames[kScratchFiles] = {
    "text.euc", "text.utf8", "codes.euc", "codes.utf8", "out.nlsconv", "out.iconv", "stderr"};

// Filled before the signal handlers are set, so that they only unlink.
char gScratch[PATH_MAX - 16];
// Longer than gScratch by 16 bytes, enough for the slash and the longest name: "/out.nlsconv"
// takes 12.
char gPath[kScratchFiles][PATH_MAX];

// The files go first because rmdir removes only an empty directory. Names that were never created
// just make unlink fail, which is ignored, so this can run at any stage. It keeps to unlink and
// rmdir, which may be called from a signal handler.
void RemoveScratch()
{
    for (int i = 0; i < kScratchFiles; ++i)
        unlink(gPath[i]);
    rmdir(gScratch);
}

// Cleans up, then restores the default action and raises the same signal again, so that the parent
// process sees this one killed by the signal rather than exiting normally.
void OnSignal(int signo)
{
    RemoveScratch();
    signal(signo, SIG_DFL);
    raise(signo);
}

bool MakeScratch()
{
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the directory would be made in the root.
    if (tmp == nullptr || *tmp == '\0')
        tmp = "/tmp";
    // snprintf returns the length it needed, so a result of at least the buffer size means the
    // path was cut short. That is tested before mkdtemp, which needs the six X's at the end and
    // overwrites them in place with the name it chose.
    if (snprintf(gScratch, sizeof gScratch, "%s/nlsconv_bench.XXXXXX", tmp) >=
            static_cast<int>(sizeof gScratch) ||
        mkdtemp(gScratch) == nullptr) {
        fprintf(stderr, "cannot make a scratch directory in %s: %s\n", tmp, strerror(errno));
        return false;
    }
    for (int i = 0; i < kScratchFiles; ++i)
        snprintf(gPath[i], sizeof gPath[i], "%s/%s", gScratch, kScratchNames[i]);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGHUP, OnSignal);
    return true;
}

bool WriteFile(ScratchFile f, const std::string &bytes)
{
    FILE *out = fopen(gPath[f], "wb");
    bool ok = out != nullptr && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the file only in fclose, so a full disk can first show here, after
    // every fwrite has succeeded.
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "cannot write %s: %s\n", gPath[f], strerror(errno));
    return ok;
}

// Replaces the contents of *bytes with the whole file. If the file cannot be opened, *bytes is
// left as it was; after a read error it holds what was read up to then.
bool ReadFile(const char *path, std::string *bytes)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr)
        return false;
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes->append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool ok = !ferror(in);
    fclose(in);
    return ok;
}

// Gives -1 if the file cannot be examined, which no real size can be.
long long FileSize(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

/* ---- running a converter ------------------------------------------------ */

struct Times {
    double wall = 0, cpu = 0;
    // In KiB because that is the unit of ru_maxrss on Linux.
    long maxRssKiB = 0;
};

// Runs `program -f from -t to input` with standard input on /dev/null,
// standard output on outFd and standard error to the scratch file. False,
// with what the program wrote to standard error, unless it exits with 0.
bool Run(const char *program, const char *from, const char *to, const char *input, int outFd,
         Times *times)
{
    // Close-on-exec applies to these descriptors but not to the copies dup2 makes, so the program
    // starts with just 0, 1 and 2 from here. The callers open outFd in the same way.
    const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Truncated for each run, so that a failure message never quotes an earlier program.
    const int errFd = open(gPath[kStderr], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (inFd < 0 || errFd < 0) {
        fprintf(stderr, "cannot open /dev/null or %s: %s\n", gPath[kStderr], strerror(errno));
        return false;
    }
    const char *argv[] = {program, "-f", from, "-t", to, input, nullptr};
    // Read before fork, so the wall time includes creating the process, loading the program and
    // its start-up, not only the conversion.
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves by _exit, not exit: it holds a copy of the parent's unwritten stdio
        // buffers, and exit would write them a second time. The codes 126 and 127 follow the
        // shell's habit for a command that could not be run.
        if (dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(126);
        // execv does not search PATH, so program has to be a path to the file itself.
        execv(program, const_cast<char *const *>(argv));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    if (pid > 0) {
        // A signal can interrupt the wait before the child has ended; then it is simply waited for
        // again. wait4 is used rather than waitpid because it also hands back the resource usage
        // of this one child.
        do
            waited = wait4(pid, &status, 0, &usage);
        while (waited < 0 && errno == EINTR);
    }
    // Taken before the descriptors are closed and the error file is read, so none of that is
    // counted.
    const double t1 = Now();
    close(inFd);
    close(errFd);
    if (pid < 0 || waited < 0) {
        fprintf(stderr, "cannot run %s: %s\n", program, strerror(errno));
        return false;
    }
    times->wall = t1 - t0;
    // User and system time added together, each made of whole seconds and microseconds.
    times->cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec * 1e-6;
    times->maxRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // Only a failed run gets this far; what a successful program wrote to standard error is not
    // shown. If the file cannot be read, messages stays empty and the report ends after the exit
    // code or signal.
    std::string messages;
    ReadFile(gPath[kStderr], &messages);
    if (WIFEXITED(status))
        fprintf(stderr, "%s -f %s -t %s %s exited with %d", program, from, to, input,
                WEXITSTATUS(status));
    else
        fprintf(stderr, "%s -f %s -t %s %s was killed by signal %d", program, from, to, input,
                WTERMSIG(status));
    fprintf(stderr, "%s\n%s", messages.empty() ? "" : "; it said:", messages.c_str());
    return false;
}

// Runs the program with its standard output to a scratch file.
bool RunToFile(const char *program, const char *from, const char *to, ScratchFile input,
               ScratchFile output)
{
    // Truncation matters because the checks write to the same output files again and again; a
    // shorter result would otherwise keep the tail of the one before.
    const int fd = open(gPath[output], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fprintf(stderr, "cannot open %s: %s\n", gPath[output], strerror(errno));
        return false;
    }
    // Run needs somewhere to put the times, but these runs only prepare or check data.
    Times unused;
    const bool ok = Run(program, from, to, gPath[input], fd, &unused);
    close(fd);
    return ok;
}

/* ---- the text ------------------------------------------------------------ */

// Kanji compounds, katakana words, particles, endings and punctuation, in
// UTF-8 here; the text holds their EUC-JP forms.
const char *const kNouns[] = {
    "設定", "変換",   "文字",   "情報", "環境", "接続", "管理", "確認", "表示", "入力",  "出力",
    "処理", "記録",   "保存",   "削除", "追加", "更新", "登録", "送信", "受信", "通知",  "説明",
    "資料", "製品",   "価格",   "注文", "契約", "期限", "場所", "住所", "氏名", "番号",  "準備",
    "完了", "開始",   "終了",   "停止", "実行", "命令", "機能", "性能", "品質", "安全",  "障害",
    "復旧", "問題",   "解決",   "方法", "結果", "報告", "書類", "作成", "編集", "画面",  "日本語",
    "文章", "時間",   "会社",   "社員", "学校", "先生", "今日", "明日", "一部", "全体",  "必要",
    "場合", "利用",   "使用",   "指定", "変更", "対応", "以下", "以上", "自動", "手動",  "最初",
    "最後", "次回",   "世界",   "東京", "大阪", "電話", "手紙", "仕事", "言葉", "意味",  "理由",
    "経験", "研究所", "図書館", "新聞", "天気", "季節", "家族", "友達", "子供", "気持ち"};
const char *const kKatakana[] = {"サーバー",     "ファイル",     "データ",     "データベース",
                                 "システム",     "ネットワーク", "プログラム", "ユーザー",
                                 "ディレクトリ", "ポート",       "パスワード", "エラー",
                                 "メッセージ",   "ログ",         "コマンド",   "インストール",
                                 "バージョン",   "テキスト",     "ブラウザ",   "ページ"};
const char *const kParticles[] = {"の", "は", "を",   "に",   "が",   "で", "と",
                                  "も", "へ", "から", "まで", "より", "や", "には"};
const char *const kEndings[] = {"します",       "しました",   "されます",   "できます",
                                "してください", "となります", "があります", "ではありません",
                                "でした",       "です",       "である",     "ましょう"};
const char *const kLatin[] = {"HTTP", "Java",  "UTF-8",  "OK",         "ID",
                              "v1.2", "SQL",   "ODBC",   "index.html", "/usr/local",
                              "Web",  "admin", "server", "conf",       "setup.log"};
const char *const kCounters[] = {"年", "月", "日", "個", "件", "回", "番", "人", "時", "分"};
enum Punctuation { kComma, kStop, kOpenQuote, kCloseQuote, kOpenParen, kCloseParen, kMiddleDot };
const char *const kPunctuation[] = {"、", "。", "「", "」", "（", "）", "・"};

typedef std::vector<std::string> Words;

// Converts the words one at a time and appends them in the same order, so that an index into the
// source array also fits *out. Stops at the first word that EUC-JP cannot hold.
bool ToEuc(iconv_t cd, const char *const *words, size_t count, Words *out)
{
    for (size_t i = 0; i < count; ++i) {
        // Ample for one word: the characters used here take at most two bytes each in EUC-JP, so
        // データベース, 18 bytes in UTF-8, becomes 12.
        char buffer[64];
        char *in = const_cast<char *>(words[i]), *o = buffer;
        size_t inLeft = strlen(words[i]), outLeft = sizeof buffer;
        // A call with null pointers puts the descriptor back into its initial state, so that
        // nothing carries over from the previous word.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            fprintf(stderr, "iconv cannot write \"%s\" in EUC-JP\n", words[i]);
            return false;
        }
        // o has been moved past the last byte written, so the range from buffer to o is exactly
        // the converted word; there is no terminating zero to rely on.
        out->emplace_back(buffer, o);
    }
    return true;
}

// The EUC-JP forms of the arrays above. punctuation keeps the order of the Punctuation enum and is
// indexed by it. kLatin has no entry because ASCII text has the same bytes in both encodings.
struct Lexicon {
    Words nouns, katakana, particles, endings, counters, punctuation;
};

bool MakeLexicon(Lexicon *lexicon)
{
    // iconv_open takes the target encoding first and the source second.
    const iconv_t cd = iconv_open(kEucJp, kUtf8);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fprintf(stderr, "iconv_open(EUC-JP, UTF-8): %s\n", strerror(errno));
        return false;
    }
// The count comes from sizeof, so list must be a real array; a pointer would give a wrong number.
#define OST_WORDS(list, to) ToEuc(cd, list, sizeof list / sizeof *list, &lexicon->to)
    // The chain stops at the first list that fails, and the descriptor is still closed below.
    const bool ok = OST_WORDS(kNouns, nouns) && OST_WORDS(kKatakana, katakana) &&
                    OST_WORDS(kParticles, particles) && OST_WORDS(kEndings, endings) &&
                    OST_WORDS(kCounters, counters) && OST_WORDS(kPunctuation, punctuation);
#undef OST_WORDS
    iconv_close(cd);
    return ok;
}

// A xorshift generator with a fixed seed, so a given size yields the same text on each run and
// results can be compared. The state must never be 0, since the shifts would then keep it at 0 for
// good; from a nonzero state they cannot reach it.
struct Rng {
    uint64_t state = 0x9E3779B97F4A7C15u;
    // Returns a number from 0 to n - 1, taken from the upper half of the product; n must not be 0.
    uint32_t Next(uint32_t n)
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Du) >> 32) % n;
    }
};

// Japanese prose in EUC-JP, a line at most 100 characters long and mostly
// at least 40.
class Writer {
public:
    // Keeps a reference to the lexicon, which therefore has to outlive the writer.
    Writer(const Lexicon &lexicon, size_t size) : fLexicon(lexicon), fSize(size)
    {
        // The extra bytes are for the last sentence, which may run past size; one that runs
        // further only costs a reallocation.
        fText.reserve(size + 256);
    }
    // Adds whole sentences until the size is reached, so the result is usually a little longer
    // than asked for, and ends it with a newline. The text is moved out, so call this once per
    // writer.
    std::string Take()
    {
        while (fText.size() < fSize)
            Sentence();
        fText += '\n';
        return std::move(fText);
    }

private:
    // Appends one token without ever splitting it between lines. Tokens must be ASCII or two-byte
    // EUC-JP codes, since a byte from 0x80 up is counted together with the one after it as one
    // character: "Java" is 4 characters in 4 bytes, 設定 is 2 in 4.
    void Put(const std::string &token)
    {
        size_t chars = 0;
        for (size_t i = 0; i < token.size(); ++i, ++chars)
            if (static_cast<unsigned char>(token[i]) >= 0x80)
                ++i;
        // With 98 characters on the line, a token of 4 would make 102, so it starts a new line
        // instead. The test for fLine > 0 keeps a token from leaving an empty line before it.
        if (fLine > 0 && fLine + chars > 100)
            Break();
        fText += token;
        fLine += chars;
        // Otherwise the line ends as soon as it reaches its own target length.
        if (fLine >= fLineEnd)
            Break();
    }
    void Break()
    {
        fText += '\n';
        fLine = 0;
        // Next(61) gives 0 to 60, so the next line aims at 40 to 100 characters.
        fLineEnd = 40 + fRng.Next(61);
    }
    // Puts one word picked at random from the list, which must not be empty.
    void Put(const Words &w) { Put(w[fRng.Next(static_cast<uint32_t>(w.size()))]); }

    // One to three kanji from anywhere in JIS X 0208 level 1 (rows 16-47)
    // or, one time in six, level 2 (rows 48-83); row 47 is only full up to
    // cell 51 and row 84 is left out.
    void RareKanji()
    {
        std::string k;
        for (uint32_t n = 1 + fRng.Next(3); n > 0; --n) {
            uint32_t row, cell;
            // Nonzero in five draws out of six, which selects level 1.
            if (fRng.Next(6) != 0) {
                row = 16 + fRng.Next(32);
                cell = 1 + fRng.Next(row == 47 ? 51 : 94);
            } else {
                row = 48 + fRng.Next(36);
                cell = 1 + fRng.Next(94);
            }
            // An EUC-JP byte is 0xA0 plus the row or the cell: row 16, cell 1 becomes B0 A1.
            k += static_cast<char>(0xA0 + row);
            k += static_cast<char>(0xA0 + cell);
        }
        // Put as a single token, so no line break falls between these kanji.
        Put(k);
    }

    // One draw from 0 to 99 sets the mix: 48% ordinary nouns, 18% katakana words, 12% Latin words,
    // 10% numbers with a counter and 12% rare kanji.
    void Noun()
    {
        const uint32_t pick = fRng.Next(100);
        if (pick < 48) {
            Put(fLexicon.nouns);
        } else if (pick < 66) {
            // Drawn once and kept, so that an opening quote is always matched by a closing one.
            const bool quoted = fRng.Next(8) == 0;
            if (quoted)
                Put(fLexicon.punctuation[kOpenQuote]);
            Put(fLexicon.katakana);
            if (fRng.Next(5) == 0) {
                Put(fLexicon.punctuation[kMiddleDot]);
                Put(fLexicon.katakana);
            }
            if (quoted)
                Put(fLexicon.punctuation[kCloseQuote]);
        } else if (pick < 78) {
            const std::string word = kLatin[fRng.Next(sizeof kLatin / sizeof *kLatin)];
            // One Latin word in six gets fullwidth parentheses, one in six gets spaces around it,
            // and the other four stand bare.
            switch (fRng.Next(6)) {
            case 0:
                Put(fLexicon.punctuation[kOpenParen]);
                Put(word);
                Put(fLexicon.punctuation[kCloseParen]);
                break;
            case 1:
                Put(" " + word + " ");
                break;
            default:
                Put(word);
            }
        } else if (pick < 88) {
            // The inner draw picks the range: half of the numbers run from 1 to 31, as in dates,
            // the rest from 1 to 9999.
            Put(std::to_string(1 + fRng.Next(fRng.Next(2) ? 31 : 9999)));
            Put(fLexicon.counters);
        } else {
            RareKanji();
        }
    }

    // Builds one to three clauses of two to five phrases, each phrase a noun with a particle, then
    // a verb ending and a full stop. One clause of two phrases gives noun, particle, noun, ending,
    // 。.
    void Sentence()
    {
        for (uint32_t clauses = 1 + fRng.Next(3); clauses > 0; --clauses) {
            for (uint32_t phrases = 2 + fRng.Next(4); phrases > 0; --phrases) {
                Noun();
                // Both counters run down to 1, so this leaves out the particle only after the very
                // last noun, which the ending follows directly.
                if (phrases > 1 || clauses > 1)
                    Put(fLexicon.particles);
            }
            if (clauses > 1)
                Put(fLexicon.punctuation[kComma]);
        }
        Put(fLexicon.endings);
        Put(fLexicon.punctuation[kStop]);
    }

    const Lexicon &fLexicon;
    const size_t fSize;
    std::string fText;
    Rng fRng;
    // Characters, not bytes, on the current line, and the length at which it is ended; the first
    // line always aims at 70.
    size_t fLine = 0, fLineEnd = 70;
};

struct Census {
    size_t ascii = 0, kana = 0, kanji = 0, symbols = 0, lines = 0;
    // Indexed by (first byte - 0xA1) * 94 + (second byte - 0xA1).
    std::vector<bool> seen = std::vector<bool>(94 * 94, false); /* double-byte codes */
    bool asciiSeen[128] = {};
};

// Classifies each character and notes which ones occur. The text must be of the form Writer makes,
// ASCII or pairs of bytes from 0xA1 to 0xFE: the second byte is read without a check, and other
// values would index outside seen.
Census Count(const std::string &text)
{
    Census c;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b == '\n')
                ++c.lines;
            else
                ++c.ascii;
            // A newline is marked here too, but Repertoire takes only 0x20 to 0x7E from this
            // array, so it never becomes one of the tested characters.
            c.asciiSeen[b] = true;
            continue;
        }
        const unsigned char t = static_cast<unsigned char>(text[++i]);
        // B0 A1, for example, sets bit 15 * 94 + 0 = 1410.
        c.seen[(b - 0xA1) * 94 + (t - 0xA1)] = true;
        // A4 is the hiragana row and A5 the katakana row. The long vowel mark ー, A1 BC, lies among
        // the symbols but is counted as kana, being part of words such as サーバー.
        if (b == 0xA4 || b == 0xA5 || (b == 0xA1 && t == 0xBC))
            ++c.kana;
        else if (b >= 0xB0)
            ++c.kanji;
        else
            ++c.symbols;
    }
    return c;
}

// Every double-byte code of the text on a line of its own, then the ASCII
// characters of the text on one line.
std::string Repertoire(const Census &c, std::vector<unsigned> *codes)
{
    std::string out;
    for (unsigned i = 0; i < c.seen.size(); ++i) {
        if (!c.seen[i])
            continue;
        // The inverse of the index in Count: 1410 gives 15 and 0, hence B0A1. Each code is stored
        // along with its line, so codes[i] names the character on line i, counted from 0, which
        // SameLines depends on.
        codes->push_back(((0xA1 + i / 94) << 8) | (0xA1 + i % 94));
        out += static_cast<char>(0xA1 + i / 94);
        out += static_cast<char>(0xA1 + i % 94);
        out += '\n';
    }
    for (int b = 0x20; b < 0x7F; ++b)
        if (c.asciiSeen[b])
            out += static_cast<char>(b);
    out += '\n';
    // The 0 stands for the closing ASCII line, so codes has one entry more than there are
    // double-byte characters.
    codes->push_back(0);
    return out;
}

/* ---- checking ------------------------------------------------------------ */

std::string Hex(const std::string &s, size_t from, size_t count)
{
    // Writes at most count bytes and stops at the end of s; if from is at or past that end, the
    // result is "(nothing)".
    std::string out;
    char b[4];
    for (size_t i = from; i < s.size() && i < from + count; ++i) {
        snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", static_cast<unsigned char>(s[i]));
        out += b;
    }
    return out.empty() ? "(nothing)" : out;
}

// The final newline adds no empty line, and a last line without one is still kept: "a\nb" and
// "a\nb\n" both give two lines.
std::vector<std::string> Lines(const std::string &s)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(s.substr(start, nl - start));
    if (start < s.size())
        lines.push_back(s.substr(start));
    return lines;
}

// Compares the repertoire's conversions line by line; prints each source
// character the two outputs differ on.
bool SameLines(const char *what, const std::vector<unsigned> &codes, const char *nlsconvPath,
               const char *iconvPath)
{
    std::string a, b;
    if (!ReadFile(nlsconvPath, &a) || !ReadFile(iconvPath, &b)) {
        fprintf(stderr, "cannot read the outputs of the character check\n");
        return false;
    }
    if (a == b)
        return true;
    const std::vector<std::string> la = Lines(a), lb = Lines(b);
    fprintf(stderr, "%s: nlsconv and iconv differ on these characters:\n", what);
    int shown = 0;
    // Lists at most 40 differences, and runs to the longer output so that missing or surplus lines
    // are reported as well.
    for (size_t i = 0; i < std::max(la.size(), lb.size()) && shown < 40; ++i) {
        const std::string x = i < la.size() ? la[i] : "", y = i < lb.size() ? lb[i] : "";
        if (x == y)
            continue;
        ++shown;
        if (i < codes.size() && codes[i] != 0)
            fprintf(stderr, "  EUC-JP %04X", codes[i]);
        else
            fprintf(stderr, "  line %zu (ASCII)", i + 1);
        size_t j = 0;
        while (j < x.size() && j < y.size() && x[j] == y[j])
            ++j;
        // Starts up to six bytes before the first difference to give some context: a difference at
        // byte 10 is shown from byte 4, one at byte 3 from byte 0.
        const size_t from = j < 6 ? 0 : j - 6;
        fprintf(stderr, ", from byte %zu of the line: nlsconv %s, iconv %s\n", from,
                Hex(x, from, 16).c_str(), Hex(y, from, 16).c_str());
    }
    if (la.size() != lb.size())
        fprintf(stderr, "  (nlsconv wrote %zu lines, iconv %zu)\n", la.size(), lb.size());
    // Also false when no line was listed, as when the outputs differ only in the final newline.
    return false;
}

// Compares two files byte for byte; on a difference, says where.
bool SameFiles(const char *what, const char *nlsconvPath, const char *iconvPath)
{
    FILE *a = fopen(nlsconvPath, "rb"), *b = fopen(iconvPath, "rb");
    bool same = a != nullptr && b != nullptr;
    // Read in pieces of 1 MiB, so that large outputs need not be held in memory whole.
    std::string ba(1 << 20, '\0'), bb(1 << 20, '\0');
    long long offset = 0;
    while (same) {
        const size_t na = fread(&ba[0], 1, ba.size(), a), nb = fread(&bb[0], 1, bb.size(), b);
        const size_t n = std::min(na, nb);
        size_t i = 0;
        while (i < n && ba[i] == bb[i])
            ++i;
        // Either a byte differs within the part both pieces have, or one file ended sooner than
        // the other.
        if (i < n || na != nb) {
            // The substr calls cut each buffer to what was just read, so the dump cannot show
            // bytes left from the previous piece.
            fprintf(stderr,
                    "%s: nlsconv's output differs from iconv's at byte %lld "
                    "(nlsconv %lld bytes, iconv %lld)\n  nlsconv: %s\n  iconv:   %s\n",
                    what, offset + static_cast<long long>(i), FileSize(nlsconvPath),
                    FileSize(iconvPath), Hex(ba.substr(0, na), i, 16).c_str(),
                    Hex(bb.substr(0, nb), i, 16).c_str());
            same = false;
        }
        offset += static_cast<long long>(n);
        // Reached with nothing read only when both files have ended together, or after a
        // difference has already been reported.
        if (na == 0)
            break;
    }
    if (a == nullptr || b == nullptr)
        fprintf(stderr, "%s: cannot read %s or %s\n", what, nlsconvPath, iconvPath);
    if (a != nullptr)
        fclose(a);
    if (b != nullptr)
        fclose(b);
    return same;
}

/* ---- the race ------------------------------------------------------------ */

struct Direction {
    const char *name, *from, *to;
    ScratchFile input;
};
// The order matters: Main uses the same index for sizes, where EUC-JP comes first and UTF-8
// second.
const Direction kDirections[] = {{"EUC-JP -> UTF-8", kEucJp, kUtf8, kTextEuc},
                                 {"UTF-8 -> EUC-JP", kUtf8, kEucJp, kTextUtf8}};
const char *const kSinkNames[] = {"to a file", "to /dev/null"};
// In the order of programs in Main, 0 for nlsconv and 1 for iconv.
const char *const kProgramNames[] = {"nlsconv", "iconv"};

// The samples of one program for one direction and output: one wall and one cpu value per round,
// and the largest peak memory of them all.
struct Cell {
    std::vector<double> wall, cpu;
    long maxRssKiB = 0;
};

// Returns false if arg is some other option, so the caller can try the next. A bad value ends the
// process at once, which leaves nothing behind because options are parsed before the scratch
// directory exists.
bool ParseNumber(const char *arg, const char *option, double low, double high, double *value)
{
    const size_t n = strlen(option);
    if (strncmp(arg, option, n) != 0)
        return false;
    char *end = nullptr;
    const double v = strtod(arg + n, &end);
    // Rejects an empty value (nothing was parsed), trailing characters as in "7x", and numbers
    // outside the range.
    if (end == arg + n || *end != '\0' || v < low || v > high) {
        fprintf(stderr, "%s takes a number from %g to %g\n", option, low, high);
        exit(1);
    }
    *value = v;
    return true;
}

// Any return after MakeScratch leaves the cleanup to main, so an error here needs only a message
// and a nonzero status.
int Main(int argc, char **argv)
{
    double rounds = 7, megabytes = 100;
    const char *programs[2] = {NLSCONV_BENCH_NLSCONV, NLSCONV_BENCH_ICONV};
    for (int i = 1; i < argc; ++i) {
        if (ParseNumber(argv[i], "--rounds=", 1, 99, &rounds) ||
            ParseNumber(argv[i], "--megabytes=", 1, 4000, &megabytes))
            continue;
        if (strncmp(argv[i], "--nlsconv=", 10) == 0) {
            programs[0] = argv[i] + 10;
            continue;
        }
        fprintf(stderr, "usage: %s [--rounds=N] [--megabytes=N] [--nlsconv=PROGRAM]\n", argv[0]);
        return 1;
    }
    // Done before the text is made, so that a mistyped path is reported at once.
    for (const char *p : programs)
        if (access(p, X_OK) != 0) {
            fprintf(stderr, "cannot run %s: %s\n", p, strerror(errno));
            return 1;
        }

    Lexicon lexicon;
    // The lexicon comes first because it needs no files; if it fails, there is no directory to
    // remove.
    if (!MakeLexicon(&lexicon) || !MakeScratch())
        return 1;
    std::vector<unsigned> codes;
    Census census;
    {
        // The block frees the text, which can be very large, before any program is started; from
        // then on only its census and codes are needed.
        std::string text = Writer(lexicon, static_cast<size_t>(megabytes * 1e6)).Take();
        census = Count(text);
        if (!WriteFile(kTextEuc, text) || !WriteFile(kCodesEuc, Repertoire(census, &codes)))
            return 1;
    }
    const char *nlsconv = programs[0], *iconvProgram = programs[1];
    printf("nlsconv: %s\niconv:   %s\nscratch: %s\n", nlsconv, iconvProgram, gScratch);
    fflush(stdout);

    // The UTF-8 forms, by iconv, which must also read them back to what
    // they came from; then nlsconv's outputs, which must be iconv's.
    if (!RunToFile(iconvProgram, kEucJp, kUtf8, kTextEuc, kTextUtf8) ||
        !RunToFile(iconvProgram, kEucJp, kUtf8, kCodesEuc, kCodesUtf8))
        return 1;
    // The order counts, because the output files are reused. kOutNlsconv is compared before the
    // next run overwrites it, and kOutIconv keeps iconv's EUC-JP characters from the first step to
    // the last. The first failure skips all that follows.
    bool same =
        RunToFile(iconvProgram, kUtf8, kEucJp, kCodesUtf8, kOutIconv) &&
        SameFiles("the characters, back to EUC-JP by iconv", gPath[kOutIconv], gPath[kCodesEuc]) &&
        RunToFile(nlsconv, kEucJp, kUtf8, kCodesEuc, kOutNlsconv) &&
        SameLines("the characters, EUC-JP -> UTF-8", codes, gPath[kOutNlsconv],
                  gPath[kCodesUtf8]) &&
        RunToFile(nlsconv, kUtf8, kEucJp, kCodesUtf8, kOutNlsconv) &&
        SameLines("the characters, UTF-8 -> EUC-JP", codes, gPath[kOutNlsconv], gPath[kOutIconv]);
    // kOutIconv is now refilled with iconv's EUC-JP form of the whole text, first checked against
    // the original and then used as the reference for nlsconv.
    same = same && RunToFile(nlsconv, kEucJp, kUtf8, kTextEuc, kOutNlsconv) &&
           SameFiles("the text, EUC-JP -> UTF-8", gPath[kOutNlsconv], gPath[kTextUtf8]) &&
           RunToFile(iconvProgram, kUtf8, kEucJp, kTextUtf8, kOutIconv) &&
           SameFiles("the text, back to EUC-JP by iconv", gPath[kOutIconv], gPath[kTextEuc]) &&
           RunToFile(nlsconv, kUtf8, kEucJp, kTextUtf8, kOutNlsconv) &&
           SameFiles("the text, UTF-8 -> EUC-JP", gPath[kOutNlsconv], gPath[kOutIconv]);
    if (!same) {
        fprintf(stderr, "the check failed: nothing timed\n");
        return 1;
    }
    // Only the character lists go; the two text files are the inputs of the timed runs.
    unlink(gPath[kCodesEuc]);
    unlink(gPath[kCodesUtf8]);

    const long long sizes[2] = {FileSize(gPath[kTextEuc]), FileSize(gPath[kTextUtf8])};
    // Newlines are included, so the five percentages below add up to 100 apart from rounding.
    const size_t chars = census.ascii + census.kana + census.kanji + census.symbols + census.lines;
    printf("text: %.1f MB of EUC-JP, %.1f MB of UTF-8; %.1f million characters: %.0f%% ASCII, "
           "%.0f%% kana, %.0f%% kanji, %.0f%% fullwidth symbols, %.1f%% newlines (%zu lines); "
           "%zu distinct double-byte characters\n",
           sizes[0] / 1e6, sizes[1] / 1e6, chars / 1e6, 100.0 * census.ascii / chars,
           100.0 * census.kana / chars, 100.0 * census.kanji / chars,
           100.0 * census.symbols / chars, 100.0 * census.lines / chars, census.lines,
           codes.size() - 1);
    printf("outputs of nlsconv and iconv are the same, both ways; %d interleaved rounds\n\n",
           static_cast<int>(rounds));
    fflush(stdout);

    Cell cells[2][2][2]; /* direction, sink, program */
    // The round counter is rewritten in place with a carriage return, which is of use only on a
    // terminal.
    const bool progress = isatty(2);
    for (int round = 0; round < static_cast<int>(rounds); ++round) {
        if (progress)
            fprintf(stderr, "\rround %d of %d", round + 1, static_cast<int>(rounds));
        for (int d = 0; d < 2; ++d)
            for (int sink = 0; sink < 2; ++sink)
                for (int k = 0; k < 2; ++k) {
                    // Round 0 runs nlsconv and then iconv, round 1 iconv and then nlsconv, so that
                    // neither always has the benefit or the cost of following the other.
                    const int p = (round + k) % 2;
                    // Opened, and so emptied of the previous round's output, before Run reads the
                    // clock; the truncation is not charged to either program.
                    const int fd = sink == 0 ? open(gPath[p == 0 ? kOutNlsconv : kOutIconv],
                                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                                             : open("/dev/null", O_WRONLY | O_CLOEXEC);
                    if (fd < 0) {
                        fprintf(stderr, "\ncannot open an output: %s\n", strerror(errno));
                        return 1;
                    }
                    Times t;
                    const bool ok = Run(programs[p], kDirections[d].from, kDirections[d].to,
                                        gPath[kDirections[d].input], fd, &t);
                    close(fd);
                    // One failed run gives up the whole benchmark, since medians over unequal
                    // numbers of rounds would not compare like with like.
                    if (!ok)
                        return 1;
                    Cell &c = cells[d][sink][p];
                    c.wall.push_back(t.wall);
                    c.cpu.push_back(t.cpu);
                    c.maxRssKiB = std::max(c.maxRssKiB, t.maxRssKiB);
                }
    }
    // Overwrites the progress text with 20 spaces; the longest, "round 99 of 99", has 14
    // characters.
    if (progress)
        fprintf(stderr, "\r%*s\r", 20, "");

    bool goal = true;
    std::string verdict;
    for (int d = 0; d < 2; ++d) {
        const double mb = sizes[d] / 1e6;
        printf("%s, %.1f MB in (medians of %d)\n", kDirections[d].name, mb,
               static_cast<int>(rounds));
        printf("           %-36s %s\n", kSinkNames[0], kSinkNames[1]);
        printf("           wall s    MB/s  user+sys s  peak RSS   wall s    MB/s  user+sys s\n");
        for (int p = 0; p < 2; ++p) {
            // f holds the runs that wrote to a file and n those that wrote to /dev/null. Peak
            // memory is printed for the file runs only.
            const Cell &f = cells[d][0][p], &n = cells[d][1][p];
            printf("  %-8s %7.3f %7.1f %11.3f %6.1f MiB %8.3f %7.1f %11.3f\n", kProgramNames[p],
                   Median(f.wall), mb / Median(f.wall), Median(f.cpu), f.maxRssKiB / 1024.0,
                   Median(n.wall), mb / Median(n.wall), Median(n.cpu));
        }
        double ratio[2][2]; /* sink, wall / cpu */
        for (int sink = 0; sink < 2; ++sink) {
            // A ratio of the two medians, not a median of per-round ratios: 0.9 s for iconv
            // against 0.3 s for nlsconv gives 3.00.
            ratio[sink][0] = Median(cells[d][sink][1].wall) / Median(cells[d][sink][0].wall);
            ratio[sink][1] = Median(cells[d][sink][1].cpu) / Median(cells[d][sink][0].cpu);
        }
        printf("  iconv/nlsconv: to a file %.2f wall, %.2f user+sys; to /dev/null %.2f wall, "
               "%.2f user+sys\n",
               ratio[0][0], ratio[0][1], ratio[1][0], ratio[1][1]);
        // How far the rounds spread: the slowest wall time over the fastest.
        printf("  slowest/fastest round, wall:");
        for (int sink = 0; sink < 2; ++sink)
            for (int p = 0; p < 2; ++p) {
                // 1.00 would mean that all rounds took the same time; the larger the value, the
                // less a small difference between the programs says.
                const std::vector<double> &w = cells[d][sink][p].wall;
                printf(" %s %s %.2f%s", kProgramNames[p], sink == 0 ? "file" : "null",
                       *std::max_element(w.begin(), w.end()) /
                           *std::min_element(w.begin(), w.end()),
                       sink == 1 && p == 1 ? "\n\n" : ",");
            }
        char line[96];
        snprintf(line, sizeof line, "%s%s %.2fx", verdict.empty() ? "" : ", ", kDirections[d].name,
                 ratio[0][0]);
        verdict += line;
        // An equal time does not count as faster, and one direction that falls short is enough to
        // miss the goal.
        if (ratio[0][0] <= 1)
            goal = false;
    }
    printf("goal (nlsconv faster than iconv, wall clock, output to a file): %s (%s)\n",
           goal ? "met" : "NOT met", verdict.c_str());
    // A missed goal is a result, not an error, so the status is still 0; nonzero means that
    // something could not be run or the outputs differed.
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int status = Main(argc, argv);
    // The name is still empty if Main returned before MakeScratch, for instance on a usage error,
    // and then there is nothing to remove.
    if (gScratch[0] != '\0')
        RemoveScratch();
    return status;
}
