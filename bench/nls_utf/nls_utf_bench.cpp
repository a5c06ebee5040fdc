// Times the UTF-8 -> UCS-2 and UCS-2 -> UTF-8 converters on four texts of
// about 2 MiB of UTF-8 each (Japanese prose, markup, German prose, CJK
// ideographs only), built here from the word and character lists below,
// against glibc's iconv (UTF-8 <-> UCS-2LE, so only on a little-endian
// host), ICU's u_strFromUTF8 / u_strToUTF8 and memcpy of the source bytes,
// all in one run.
//
// Each round runs every contender once on the same text, in turn; a figure
// is the median over the rounds, in MB/s (10^6 bytes) of the source: UTF-8
// bytes one way, UCS-2 bytes the other. The converters also run with each
// block-kernel level the processor supports, so the gain of each level is
// visible. Before timing, our output is compared with iconv's and ICU's
// byte for byte. Ratios: ours / peer (above 1 means ours is faster).

#include <iconv.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nls/algofact.h"
#include "nls/internal/utf8blocks.h"
#include "nls/nlsstatus.h"

namespace {

// An odd number of rounds leaves a true middle value: the 21 sorted times of a contender have
// their median at index 10.
const int kRounds = 21;
// A lower limit, not an exact size. Each generator adds whole pieces until the text has reached
// it, so a text ends on a complete character and runs over by less than one piece.
const size_t kTextSize = 2u << 20;

typedef std::vector<unsigned char> Bytes;

// Seconds on the monotonic clock, which has no meaningful zero point. Only the difference of two
// calls is of use, and setting the system time does not disturb it.
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* ---- texts ------------------------------------------------------------ */

void PutUtf8(std::string* s, uint32_t c) {
  // Handles code points up to U+FFFF, since there is no four-byte branch; callers must stay within
  // that range, as UCS-2 does too. U+3042 takes the last branch: 0xE0 | 3, 0x80 | 1 and 0x80 | 2
  // give E3 81 82.
  if (c < 0x80) {
    *s += static_cast<char>(c);
  } else if (c < 0x800) {
    *s += static_cast<char>(0xC0 | (c >> 6));
    *s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *s += static_cast<char>(0xE0 | (c >> 12));
    *s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Common kanji, in no particular order.
const char kKanji[] =
    "日本語文章変換設定時間年月人大中小上下前後新古高安長短強弱明暗東西南北国会社員"
    "学校先生問題解決方法情報処理電子計算機器械開発管理運用保守構成環境動作確認検査"
    "試験結果報告書類作成編集表示画面入力出力記録保存削除追加更新登録接続切断送信受"
    "信通知連絡案内説明資料製品価格注文配送支払契約期限場所住所氏名番号用意準備完了"
    "開始終了中止再起動停止実行命令引数返値型式規格標準対応機能性能品質安全障害復旧";
// Hiragana and katakana, weighted by how often they turn up in prose.
const char kKana[] =
    "のにはをがとでてしたいうかなるれもこまっすあらりくきよやけさおえつみせわんどじ"
    "ばがぎぐげござずぜぞだぢづべぼぱぴぷぺぽゃゅょ"
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリ"
    "ルレロワンーサーバーファイルデータベースシステムネットワークプログラムユーザー";
const char* const kAsciiWords[] = {
    "2026", "Web",        "server", "OK",    "HTTP", "8080", "Java",  "conf",       "ID", "(",
    ")",    "/usr/local", "v1.2",   "UTF-8", "ODBC", "SQL",  "admin", "index.html", "12", "3"};
// Some words are split into adjacent literals because a \x escape swallows every hex digit after
// it. Without the break, the "be" of "ber" would be read as part of \xBC.
const char* const kGermanWords[] = {"der",
                                    "die",
                                    "das",
                                    "und",
                                    "ist",
                                    "nicht",
                                    "mit",
                                    "f\xC3\xBCr",
                                    "auf",
                                    "werden",
                                    "Server",
                                    "Verzeichnis",
                                    "\xC3\xBC"
                                    "ber",
                                    "Gr\xC3\xB6\xC3\x9F"
                                    "e",
                                    "Einstellungen",
                                    "m\xC3\xBCssen",
                                    "k\xC3\xB6nnen",
                                    "Stra\xC3\x9F"
                                    "e",
                                    "Beh\xC3\xB6rde",
                                    "Konfiguration",
                                    "ge\xC3\xA4ndert",
                                    "Benutzer",
                                    "Datei",
                                    "w\xC3\xA4hrend",
                                    "sp\xC3\xA4ter",
                                    "Anwendung",
                                    "Schl\xC3\xBCssel",
                                    "gepr\xC3\xBC"
                                    "ft",
                                    "Verbindung",
                                    "zur\xC3\xBC"
                                    "ck",
                                    "Zugriff",
                                    "Protokoll",
                                    "heute",
                                    "Wei\xC3\x9F",
                                    "\xC3\x84nderung",
                                    "\xC3\x96"
                                    "ffnung",
                                    "danach",
                                    "jedoch",
                                    "wieder"};

// The inverse of PutUtf8 for the character lists above. It expects well-formed UTF-8 of at most
// three bytes per character and stops at the terminating NUL. Repeated characters stay repeated in
// the result, which is what gives frequent kana their greater weight when an index is drawn.
std::vector<uint32_t> CodePoints(const char* utf8) {
  std::vector<uint32_t> out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
    uint32_t c = *p;
    // n is the number of continuation bytes, read off the lead byte. For E3 81 82, n is 2 and the
    // mask leaves 3; then (3 << 6) | 1 = 0xC1, and (0xC1 << 6) | 2 = 0x3042.
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
    c &= n == 0 ? 0x7F : n == 1 ? 0x1F : 0x0F;
    for (int k = 1; k <= n; ++k) c = (c << 6) | (p[k] & 0x3F);
    out.push_back(c);
    p += n + 1;
  }
  return out;
}

// Counts characters, not bytes, so a kanji of three bytes weighs as much as one ASCII letter. Line
// breaks count as ASCII and the two punctuation marks as other.
struct Shares {
  size_t ascii = 0, kana = 0, kanji = 0, other = 0;
};

// Japanese prose: runs of kana and kanji with ASCII words, digits and
// spaces between them, punctuation at the ends of clauses.
std::string JapaneseProse(std::mt19937& rng, Shares* shares) {
  const std::vector<uint32_t> kanji = CodePoints(kKanji), kana = CodePoints(kKana);
  std::string s;
  while (s.size() < kTextSize) {
    // The percentages apply to runs, not characters: 22 in 100 picks give 1 to 3 kanji, 55 give 1
    // to 4 kana, 20 an ASCII word and 3 a punctuation mark. The shares of characters come out
    // differently, which is why they are counted along the way.
    unsigned pick = rng() % 100;
    if (pick < 22) {
      for (unsigned n = 1 + rng() % 3; n > 0; --n, ++shares->kanji)
        PutUtf8(&s, kanji[rng() % kanji.size()]);
    } else if (pick < 77) {
      for (unsigned n = 1 + rng() % 4; n > 0; --n, ++shares->kana)
        PutUtf8(&s, kana[rng() % kana.size()]);
    } else if (pick < 97) {
      std::string w =
          std::string(" ") + kAsciiWords[rng() % (sizeof kAsciiWords / sizeof *kAsciiWords)] + " ";
      s += w;
      // The byte length serves as the character count here because the words and the spaces around
      // them are pure ASCII.
      shares->ascii += w.size();
    } else {
      PutUtf8(&s, rng() % 2 ? 0x3002 : 0x3001);
      ++shares->other;
      if (rng() % 3 == 0) {
        s += "\n";
        ++shares->ascii;
      }
    }
  }
  return s;
}

// Long ASCII runs from the tags, broken now and then by a cell with two-byte or three-byte
// characters. Each row has two to four cells and is always finished before the size is tested.
std::string Markup(std::mt19937& rng) {
  const char* const cells[] = {"Server root",
                               "/usr/ostravelle/servers",
                               "port 8080",
                               "Caf\xC3\xA9 M\xC3\xBCller",
                               "\xE8\xA8\xAD\xE5\xAE\x9A",
                               "index.html",
                               "text/html; charset=UTF-8",
                               "Jos\xC3\xA9",
                               "ODBC data source",
                               "enabled"};
  std::string s = "<html><body><table>\n";
  while (s.size() < kTextSize) {
    s += "<tr class=\"row\">";
    for (unsigned n = 2 + rng() % 3; n > 0; --n) {
      s += "<td style=\"padding: 2px\">";
      s += cells[rng() % (sizeof cells / sizeof *cells)];
      s += "</td>";
    }
    s += "</tr>\n";
  }
  return s;
}

std::string GermanProse(std::mt19937& rng) {
  std::string s;
  while (s.size() < kTextSize) {
    s += kGermanWords[rng() % (sizeof kGermanWords / sizeof *kGermanWords)];
    // Three of the twelve values put punctuation before the next word; the other nine give a plain
    // space.
    unsigned pick = rng() % 12;
    s += pick == 0 ? ". " : pick == 1 ? ", " : pick == 2 ? ".\n" : " ";
  }
  return s;
}

// Every character takes three bytes in UTF-8 and two in UCS-2, with no ASCII at all. The loop
// stops after 699,051 characters, at 2,097,153 bytes, the first multiple of three to reach
// kTextSize.
std::string CjkOnly(std::mt19937& rng) {
  const std::vector<uint32_t> kanji = CodePoints(kKanji);
  std::string s;
  while (s.size() < kTextSize) {
    PutUtf8(&s, rng() % 16 == 0 ? 0x3002 : kanji[rng() % kanji.size()]);
  }
  return s;
}

/* ---- contenders ------------------------------------------------------- */

size_t IconvConvert(iconv_t cd, const unsigned char* in, size_t inLength, unsigned char* out,
                    size_t outSize) {
  // Called with null pointers, iconv returns the descriptor to its initial state, so a run does
  // not depend on how the one before it ended.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  char* dst = reinterpret_cast<char*>(out);
  size_t left = outSize;
  // iconv counts inLength down as it reads, so a remainder means the input was not fully
  // converted. Both failures return 0, a length that cannot match the output of a non-empty text,
  // so the comparison in Measure shows them.
  if (iconv(cd, &src, &inLength, &dst, &left) == static_cast<size_t>(-1) || inLength != 0) return 0;
  return outSize - left;
}

// The run functions capture the buffers and descriptors of Measure by reference, so a contender
// must not outlive the call that built it.
struct Contender {
  std::string name;
  std::function<size_t()> run;  // returns the bytes of output
  std::vector<double> times;
  double Median() {
    // Sorts a copy, which leaves the times in round order. At least one time must be present, so
    // Race has to run before this is called.
    std::vector<double> t = times;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
};

// Runs the contenders in turn, kRounds times; fills their times.
void Race(std::vector<Contender>& contenders) {
  // Rounds form the outer loop, so a spell of load on the machine falls on neighbouring contenders
  // instead of on all the runs of one. The output length is ignored here, as Measure compares the
  // outputs beforehand.
  for (int round = 0; round < kRounds; ++round) {
    for (Contender& c : contenders) {
      double t0 = Now();
      c.run();
      c.times.push_back(Now() - t0);
    }
  }
}

// Holds rates in MB/s, not times, so a larger figure is the better one.
struct Direction {
  const char* name;
  double ours, iconv, icu, memcopy;
};

void Report(const char* direction, size_t inputBytes, std::vector<Contender>& c, bool same,
            std::vector<Direction>* summary) {
  const double mb = inputBytes / 1e6;
  printf("  %s%s\n", direction, same ? "" : "   OUTPUT DIFFERS FROM ICONV OR ICU");
  for (Contender& k : c) printf("    %-22s %9.0f MB/s\n", k.name.c_str(), mb / k.Median());
  // The first four entries must be ours, iconv, ICU and memcpy, in that order. Entries behind
  // them, the kernel levels, are printed above but take no part in the ratios or the summary.
  const double ours = mb / c[0].Median(), iconvRate = mb / c[1].Median(), icu = mb / c[2].Median(),
               copy = mb / c[3].Median();
  printf("    ours/iconv %.2f   ours/ICU %.2f   ours/memcpy %.3f\n", ours / iconvRate, ours / icu,
         ours / copy);
  summary->push_back(Direction{direction, ours, iconvRate, icu, copy});
}

void Measure(const char* name, const std::string& text, const char* note,
             std::vector<std::pair<std::string, std::vector<Direction>>>* table) {
  TEncodingConverter* decoder = NEWUTF8TOUNICODEENCODINGCONVERTER();
  TEncodingConverter* encoder = NEWUNICODETOUTF8ENCODINGCONVERTER();
  // iconv_open takes the target encoding first and the source second. Naming the byte order in
  // UCS-2LE also keeps a byte order mark out of the output, which would upset the byte comparison.
  iconv_t toUCS2 = iconv_open("UCS-2LE", "UTF-8");
  iconv_t toUTF8 = iconv_open("UTF-8", "UCS-2LE");
  if (!decoder || !encoder || toUCS2 == reinterpret_cast<iconv_t>(-1) ||
      toUTF8 == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "cannot set up the converters\n");
    return;
  }
  const unsigned char* utf8 = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned int utf8Length = static_cast<unsigned int>(text.size());
  // One UTF-8 byte yields at most one UCS-2 unit, and ASCII reaches that limit, hence twice the
  // text size. The copy buffer is as large as the UCS-2 ones because it receives the source of
  // either direction.
  Bytes ucs2(text.size() * 2 + 2), ucs2Iconv(ucs2.size()), ucs2Icu(ucs2.size());
  Bytes back(text.size() + 1), backIconv(back.size()), backIcu(back.size()), copy(ucs2.size());

  unsigned int ucs2Length = 0, consumed = 0, backLength = 0;
  // This result is more than a check: ucs2 and ucs2Length are the input of every encoder below.
  // The timed decoders write into ucs2 again, so they must reproduce the same bytes.
  decoder->Convert(ucs2.data(), &ucs2Length, static_cast<unsigned int>(ucs2.size()), utf8,
                   utf8Length, &consumed);
  const size_t ucs2IconvLength =
      IconvConvert(toUCS2, utf8, text.size(), ucs2Iconv.data(), ucs2Iconv.size());
  UErrorCode error = U_ZERO_ERROR;
  int32_t icuUnits = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(ucs2Icu.data()), static_cast<int32_t>(ucs2Icu.size() / 2),
                &icuUnits, text.data(), static_cast<int32_t>(text.size()), &error);
  // The lengths are compared before the contents, so each memcmp stays within what both sides
  // wrote. ICU counts 16-bit units, hence the doubling.
  const bool sameDecode = consumed == utf8Length && ucs2Length == ucs2IconvLength &&
                          memcmp(ucs2.data(), ucs2Iconv.data(), ucs2Length) == 0 &&
                          U_SUCCESS(error) &&
                          static_cast<unsigned int>(icuUnits) * 2 == ucs2Length &&
                          memcmp(ucs2.data(), ucs2Icu.data(), ucs2Length) == 0;

  encoder->Convert(back.data(), &backLength, static_cast<unsigned int>(back.size()), ucs2.data(),
                   ucs2Length, &consumed);
  const size_t backIconvLength =
      IconvConvert(toUTF8, ucs2.data(), ucs2Length, backIconv.data(), backIconv.size());
  // ICU functions return at once when handed an error code that already holds a failure, so it
  // must be cleared before the next call.
  error = U_ZERO_ERROR;
  int32_t icuBytes = 0;
  u_strToUTF8(reinterpret_cast<char*>(backIcu.data()), static_cast<int32_t>(backIcu.size()),
              &icuBytes, reinterpret_cast<const UChar*>(ucs2.data()),
              static_cast<int32_t>(ucs2Length / 2), &error);
  // Comparing with the original text makes this a round-trip check of our two converters as well
  // as a comparison with the peers.
  const bool sameEncode = backLength == utf8Length && memcmp(back.data(), utf8, utf8Length) == 0 &&
                          backIconvLength == backLength &&
                          memcmp(back.data(), backIconv.data(), backLength) == 0 &&
                          U_SUCCESS(error) && static_cast<unsigned int>(icuBytes) == backLength &&
                          memcmp(back.data(), backIcu.data(), backLength) == 0;

  printf("%s: %.2f MB of UTF-8, %u units%s%s\n", name, text.size() / 1e6, ucs2Length / 2,
         note[0] ? "; " : "", note);

  std::vector<Contender> decode = {
      {"ours (" + std::string(nls_utf8::BestLevel()->name) + ")",
       [&] {
         unsigned int w = 0, c = 0;
         // The lengths go into fresh locals, so the timed runs leave ucs2Length, which the
         // encoders read by reference, unchanged.
         decoder->Convert(ucs2.data(), &w, static_cast<unsigned int>(ucs2.size()), utf8, utf8Length,
                          &c);
         return size_t{w};
       },
       {}},
      {"iconv",
       [&] { return IconvConvert(toUCS2, utf8, text.size(), ucs2Iconv.data(), ucs2Iconv.size()); },
       {}},
      {"ICU u_strFromUTF8",
       [&] {
         UErrorCode e = U_ZERO_ERROR;
         int32_t n = 0;
         u_strFromUTF8(reinterpret_cast<UChar*>(ucs2Icu.data()),
                       static_cast<int32_t>(ucs2Icu.size() / 2), &n, text.data(),
                       static_cast<int32_t>(text.size()), &e);
         return static_cast<size_t>(n) * 2;
       },
       {}},
      {"memcpy",
       [&] {
         // Copies the source bytes unconverted, as a yardstick for merely moving the same input
         // through memory.
         memcpy(copy.data(), utf8, utf8Length);
         return size_t{utf8Length};
       },
       {}},
  };
  std::vector<Contender> encode = {
      {decode[0].name,
       [&] {
         unsigned int w = 0, c = 0;
         encoder->Convert(back.data(), &w, static_cast<unsigned int>(back.size()), ucs2.data(),
                          ucs2Length, &c);
         return size_t{w};
       },
       {}},
      {"iconv",
       [&] {
         return IconvConvert(toUTF8, ucs2.data(), ucs2Length, backIconv.data(), backIconv.size());
       },
       {}},
      {"ICU u_strToUTF8",
       [&] {
         UErrorCode e = U_ZERO_ERROR;
         int32_t n = 0;
         u_strToUTF8(reinterpret_cast<char*>(backIcu.data()), static_cast<int32_t>(backIcu.size()),
                     &n, reinterpret_cast<const UChar*>(ucs2.data()),
                     static_cast<int32_t>(ucs2Length / 2), &e);
         return static_cast<size_t>(n);
       },
       {}},
      {"memcpy",
       [&] {
         memcpy(copy.data(), ucs2.data(), ucs2Length);
         return size_t{ucs2Length};
       },
       {}},
  };
  for (int level = nls_utf8::kLevelScalar; level < nls_utf8::kLevelCount; ++level) {
    const nls_utf8::KernelLevel* l = nls_utf8::SupportedLevel(level);
    if (l == nullptr) continue;
    // l is captured by value because it ends with this loop iteration, while the function runs
    // later, in Race. The remaining names belong to Measure and are still alive then.
    decode.push_back({std::string("  level ") + l->name,
                      [&, l] {
                        unsigned int w = 0, c = 0;
                        nls_utf8::DecodeUTF8(l, ucs2.data(), &w,
                                             static_cast<unsigned int>(ucs2.size()), utf8,
                                             utf8Length, &c);
                        return size_t{w};
                      },
                      {}});
    encode.push_back({std::string("  level ") + l->name,
                      [&, l] {
                        unsigned int w = 0, c = 0;
                        nls_utf8::EncodeUTF8(l, back.data(), &w,
                                             static_cast<unsigned int>(back.size()), ucs2.data(),
                                             ucs2Length, &c);
                        return size_t{w};
                      },
                      {}});
  }
  Race(decode);
  Race(encode);
  std::vector<Direction> summary;
  // Each direction is rated by its own source size. For text of three-byte characters only, the
  // encoder's input is two thirds of the decoder's, so equal times would give it a lower MB/s
  // figure.
  Report("UTF-8 -> UCS-2", text.size(), decode, sameDecode, &summary);
  Report("UCS-2 -> UTF-8", ucs2Length, encode, sameEncode, &summary);
  table->push_back({name, summary});

  iconv_close(toUCS2);
  iconv_close(toUTF8);
  decoder->ReleaseEncodingConverter();
  encoder->ReleaseEncodingConverter();
}

}  // namespace

int main() {
  uint16_t probe = 1;
  // A little-endian host stores the 1 in the first byte, a big-endian one stores 0 there.
  if (*reinterpret_cast<unsigned char*>(&probe) != 1) {
    fprintf(stderr, "the iconv and ICU peers are compared as UCS-2LE; this host is big-endian\n");
    return 1;
  }
  // The fixed seed gives the same texts on every run. The generators share this one sequence in
  // turn, so a change in how many numbers one of them draws also alters the texts made after it.
  std::mt19937 rng(20);
  Shares shares;
  const std::string japanese = JapaneseProse(rng, &shares);
  const size_t characters = shares.ascii + shares.kana + shares.kanji + shares.other;
  char note[128];
  // Punctuation is part of the total but not of the note, so the three percentages add up to
  // slightly less than 100.
  snprintf(note, sizeof note, "%.0f%% ASCII, %.0f%% kana, %.0f%% kanji",
           100.0 * shares.ascii / characters, 100.0 * shares.kana / characters,
           100.0 * shares.kanji / characters);
  std::vector<std::pair<std::string, std::vector<Direction>>> table;
  Measure("Japanese prose", japanese, note, &table);
  Measure("markup", Markup(rng), "", &table);
  Measure("German prose", GermanProse(rng), "", &table);
  Measure("CJK only", CjkOnly(rng), "", &table);

  printf("\nsummary, MB/s of source (ours / iconv / ICU / memcpy), ours/ICU:\n");
  bool goal = true;
  for (auto& row : table) {
    for (Direction& d : row.second) {
      printf("  %-15s %s  %6.0f / %6.0f / %6.0f / %6.0f   %.2fx ICU\n", row.first.c_str(), d.name,
             d.ours, d.iconv, d.icu, d.memcopy, d.ours / d.icu);
      // One miss in either direction of any text settles the verdict. With ICU at 2100 MB/s the
      // bar is 3150, so 3000 would not meet it. The verdict is only printed; the exit status does
      // not reflect it.
      if (d.ours < 1.5 * d.icu) goal = false;
    }
  }
  printf("goal (at least 1.5x ICU everywhere): %s\n", goal ? "met" : "NOT met");
  return 0;
}
