// Japanese encoding detection: isSJIS, isEUCJP, AutoDetect_UTF8,
// AutoDetect_JIS, detect_JCSID and the three detector objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nls/algofact.h"
#include "nls/jpndetect.h"
#include "nls/nlsstatus.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Checks, with tables of short byte strings, how Japanese text is told apart by escapes, lead
// bytes and trail bytes. The yes/no/undecided functions go through one shared runner, while the
// counting functions, the combined decision and the detector objects each have a loop of their
// own. Result structures are filled with non-zero values before each call, so an expected zero
// shows that the callee stored it. Many rows sit on a boundary where a byte pair is legal in one
// encoding, in both or in neither.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Bytes kASCII = B("plain text");

struct VerdictCase {
  const char* what;
  Bytes data;
  // 1 means the bytes settle for the encoding, 0 that they rule it out, and -1 that they leave it
  // open.
  int expected;
};

void RunVerdicts(int (*f)(const unsigned char*, unsigned int),
                 const std::vector<VerdictCase>& cases) {
  // EXPECT lets the remaining rows run after a mismatch, and the label tells which row failed. For
  // an empty row data() may be null, so the function under test must cope with that when the
  // length is 0.
  for (const VerdictCase& t : cases)
    EXPECT_EQ(t.expected, f(t.data.data(), static_cast<unsigned int>(t.data.size())))
        << t.what;
}

TEST(IsSJIS, Verdicts) {
  // A verdict of 1 needs bytes that EUC-JP cannot hold: 8E 41 qualifies because 0x41 is below
  // 0xA1, while 8E A1 stays at -1. In the last row E0 40 and 8F A1 leave the question open and 89
  // 40 settles it.
  RunVerdicts(isSJIS, {
      {"kanji with a lead byte EUC-JP cannot have", {0x88, 0x9F}, 1},
      {"pure ASCII", kASCII, -1},
      {"empty", {}, -1},
      {"half-width katakana only", {0xB1, 0xB2}, -1},
      {"0x80", {0x41, 0x80}, 0},
      {"0xF0 and above", {0xF0, 0x40}, 0},
      {"lead byte at the end", {0x41, 0x88}, -1},
      {"trail byte below 0x40", {0x88, 0x30}, 0},
      {"trail byte above 0xFC", {0xE0, 0xFD}, 0},
      {"0x8E with a trail EUC-JP could hold", {0x8E, 0xA1}, -1},
      {"0x8E with a trail below 0xA1", {0x8E, 0x41}, 1},
      {"0xE0-0xEF pair", {0xE0, 0x40}, -1},
      {"decision after undecided pairs", {0xE0, 0x40, 0x8F, 0xA1, 0x89, 0x40}, 1},
  });
}

TEST(IsEUCJP, Verdicts) {
  // A sequence cut off by the end stays at -1, as with A4 alone or 8F B0, but a wrong byte inside
  // one gives 0. F0 A1 gives 1 because Shift_JIS is ruled out from 0xF0 upwards.
  RunVerdicts(isEUCJP, {
      {"pair Shift_JIS cannot hold", {0xF0, 0xA1}, 1},
      {"0xF0 with a low second byte", {0xF0, 0x41}, 0},
      {"pure ASCII", kASCII, -1},
      {"empty", {}, -1},
      {"kana pairs", {0xA4, 0xA2, 0xA4, 0xA4}, -1},
      {"second byte too low", {0xA4, 0x41}, 0},
      {"second byte 0xFF", {0xA4, 0xFF}, 0},
      {"lead byte at the end", {0xA4}, -1},
      {"0xFF", {0xFF}, 0},
      {"0x8E katakana", {0x8E, 0xB1}, -1},
      {"0x8E with a non-katakana byte", {0x8E, 0xE0}, 0},
      {"0x8F triple", {0x8F, 0xB0, 0xA1}, -1},
      {"0x8F cut after two bytes", {0x8F, 0xB0}, -1},
      {"0x8F with a low second byte", {0x8F, 0x41, 0xA1}, 0},
      {"0x8F with a low third byte", {0x8F, 0xB0, 0x41}, 0},
      {"0xF0-0xFE at the end", {0xF5}, -1},
  });
}

TEST(AutoDetectUTF8, CountsSequences) {
  struct Case {
    const char* what;
    Bytes data;
    unsigned int hits;
    unsigned int invalid;
  };
  // Only multi-byte sequences are hits: C3 A9, 41, E2 82 AC, F0 9F 98 80 makes 3, with the ASCII
  // byte left out. The five bytes from 0xF8 count as one error, not five.
  const Case cases[] = {
      {"hiragana", {0xE3, 0x81, 0x82}, 1, 0},
      {"Shift_JIS bytes", {0x82, 0xA0}, 0, 1},
      {"several forms", {0xC3, 0xA9, 0x41, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 3, 0},
      {"cut off by the end is no error", {0xC3, 0xA9, 0xE3, 0x81}, 1, 0},
      {"bad continuation after a hit", {0xC3, 0xA9, 0xE3, 0x41, 0x82}, 1, 1},
      {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, 0, 1},
      {"empty", {}, 0, 0},
  };
  for (const Case& t : cases) {
    // The 99s must be overwritten even for empty input, whereas the 42 in reserved must survive
    // the call.
    _NLS_AUTO_DETECT_RESULT r = {nullptr, 99, 42, 99};
    AutoDetect_UTF8(t.data.data(), static_cast<unsigned int>(t.data.size()), &r);
    EXPECT_STREQ("UTF-8", r.name) << t.what;
    EXPECT_EQ(t.hits, r.hits) << t.what;
    EXPECT_EQ(t.invalid, r.invalid) << t.what;
    EXPECT_EQ(42u, r.reserved) << t.what;
  }
}

TEST(AutoDetectJIS, CountsDesignations) {
  struct Case {
    const char* what;
    std::string data;
    unsigned int hits;
    unsigned int invalid;
  };
  // In the first row ESC $ B and ESC ( J count and both ESC ( B do not, giving 2. In the 0x80 row
  // the second ESC $ B lies behind the 8-bit byte, so hits stays at 1.
  const Case cases[] = {
      {"two designations, ESC ( B not counted", "\x1B$B$\"\x1B(B \x1B(JA\x1B(B", 2, 0},
      {"ESC $ @ and ESC ( I", "\x1B$@\x1B(I", 2, 0},
      {"four-byte designation", "\x1B$(D", 1, 0},
      {"four-byte designation cut off", "A\x1B$(", 0, 0},
      {"8-bit byte ends the scan", "\x1B$B\x80\x1B$B", 1, 1},
      {"no escape", "plain", 0, 0},
  };
  for (const Case& t : cases) {
    _NLS_AUTO_DETECT_RESULT r = {nullptr, 99, 42, 99};
    AutoDetect_JIS(reinterpret_cast<const unsigned char*>(t.data.data()),
                   static_cast<unsigned int>(t.data.size()), &r);
    EXPECT_STREQ("ISO-2022-JP", r.name) << t.what;
    EXPECT_EQ(t.hits, r.hits) << t.what;
    EXPECT_EQ(t.invalid, r.invalid) << t.what;
  }
}

TEST(DetectJCSID, DecidesByEscapesLeadBytesAndDefault) {
  struct Case {
    const char* what;
    Bytes data;
    // Breaks the tie when the bytes fit both encodings; 260 selects Shift_JIS, and the 0 used here
    // falls back to EUC-JP, 261.
    uint16_t defaultId;
    int expected;
  };
  // Reads as two EUC-JP pairs or as four Shift_JIS half-width katakana, so the default alone
  // decides.
  const Bytes kana = {0xA4, 0xA2, 0xA4, 0xA4};
  // Expected values are 515 for an escape, 260 for Shift_JIS, 261 for EUC-JP, 1 when nothing is
  // decided and 0 when neither fits. After 0xE0, trail 0x80 leaves only Shift_JIS, 0xFD only
  // EUC-JP and 0x30 neither. E0 A1 fits both, yet the result is 1 and not the default.
  const Case cases[] = {
      {"escape in 7-bit text", B("abc\x1B$B$\"\x1B(B"), 261, 515},
      {"four-byte escape", B("\x1B$(D0!"), 260, 515},
      {"escape cut short", B("ab\x1B$"), 261, 1},
      {"Shift_JIS hiragana", {0x82, 0xA0}, 261, 260},
      {"EUC-JP kana, default EUC-JP", kana, 261, 261},
      {"EUC-JP kana, default Shift_JIS", kana, 260, 260},
      {"EUC-JP kana, other default", kana, 0, 261},
      {"ASCII only", B("AB"), 261, 1},
      {"empty", {}, 261, 1},
      {"0x80", {0x80}, 261, 0},
      {"0xFF", {0x41, 0xFF}, 261, 0},
      {"0xF0-0xFE lead", {0x41, 0xF1, 0xA1}, 260, 261},
      {"0xE0 with a trail below 0x41", {0xE0, 0x30}, 261, 0},
      {"0xE0 with a trail below 0xA1", {0xE0, 0x80}, 261, 260},
      {"0xE0 with a trail above 0xFC", {0xE0, 0xFD}, 260, 261},
      {"0xE0 pair both could hold, then nothing", {0xE0, 0xA1, 0x41}, 261, 1},
      {"0xE0 at the very end", {0xA0, 0xE0}, 261, 1},
      {"0x8E with a Shift_JIS trail", {0x8E, 0x41}, 261, 260},
      {"0x8E katakana both could hold", {0x8E, 0xB1}, 260, 260},
      {"0x8E katakana first, default EUC-JP", {0x8E, 0xB1}, 261, 261},
      {"0x8E katakana then EUC-JP kana, default EUC-JP", {0x8E, 0xB1, 0xA4, 0xA2}, 261, 261},
      {"0x8E katakana first, other default", {0x8E, 0xB1, 0x8E, 0xDF}, 0, 261},
      {"0xA0 is skipped", {0xA0, 0x82, 0xA0}, 261, 260},
      {"escape after 8-bit text is not looked for", {0xA4, 0xA2, 0x1B, '$', 'B'}, 261, 261},
      {"EUC-JP decided in the last phase", {0xA4, 0xA2, 0xF0, 0xA1}, 260, 261},
  };
  for (const Case& t : cases)
    EXPECT_EQ(t.expected,
              detect_JCSID(t.defaultId, t.data.data(), static_cast<unsigned int>(t.data.size())))
        << t.what;
}

struct DetectorRelease {
  // Needs no null test, because unique_ptr does not call its deleter for a null pointer.
  void operator()(TEncodingDetector* d) const { d->ReleaseEncodingDetector(); }
};
using DetectorPtr = std::unique_ptr<TEncodingDetector, DetectorRelease>;

TEST(JapaneseDetectors, NamesAndResults) {
  struct Case {
    TEncodingDetector* (*factory)(void);
    const char* encoding;
    const char* reported;
  };
  const Case cases[] = {
      {NEWSHIFTJISDETECTOR, "Shift_JIS", "SHIFT_JIS"},
      {NEWEUCJPDETECTOR, "Extended_UNIX_Code_Packed_Format_for_Japanese", "EUC_JP"},
      {NEWJISDETECTOR, "JIS_C6226-1983", "ISO_2022_JP"},
  };
  for (const Case& t : cases) {
    DetectorPtr d(t.factory());
    ASSERT_TRUE(d);
    char name[64];
    EXPECT_STREQ(t.encoding, d->DetectorEncoding(name));
    _NLS_AUTO_DETECT_RESULT r = {nullptr, 5, 6, 7};
    // 88 9F is a certain Shift_JIS pair for isSJIS, yet the Shift_JIS detector also reports 0 hits
    // here. NLS_SUCCESS therefore does not mean that the encoding was found.
    EXPECT_EQ(NLS_SUCCESS, d->DetectBufferEncoding("\x88\x9F", 2, &r));
    EXPECT_STREQ(t.reported, r.name);
    EXPECT_EQ(0u, r.hits);
    // Unlike AutoDetect_UTF8, which leaves reserved alone, the detector objects clear it.
    EXPECT_EQ(0u, r.reserved);
    EXPECT_EQ(0u, r.invalid);
    // Each of the three calls has just one bad argument, so each check is exercised separately.
    EXPECT_EQ(NLS_PARAM_ERROR, d->DetectBufferEncoding(nullptr, 2, &r));
    EXPECT_EQ(NLS_PARAM_ERROR, d->DetectBufferEncoding("A", 0, &r));
    EXPECT_EQ(NLS_PARAM_ERROR, d->DetectBufferEncoding("A", 1, nullptr));
  }

  // One detector serves all the rows below. The rows expecting 0 come after rows with a hit, so a
  // result carried over between calls would show.
  DetectorPtr jis(NEWJISDETECTOR());
  struct JISCase {
    std::string data;
    unsigned int hits;
  };
  // Hits is a found flag here: two ESC $ B give 1, where AutoDetect_JIS counts every designation.
  const JISCase jisCases[] = {
      {"x\x1B$B$\"\x1B$B", 1},  // found once is enough
      {"\x1B(I1", 1},
      {"\x1B$(D", 1},
      {"\x1B$(", 0},
      {"\x1B(B", 0},
  };
  for (const JISCase& t : jisCases) {
    _NLS_AUTO_DETECT_RESULT r = {nullptr, 9, 9, 9};
    EXPECT_EQ(NLS_SUCCESS, jis->DetectBufferEncoding(t.data.data(),
                                                     static_cast<unsigned int>(t.data.size()), &r));
    EXPECT_EQ(t.hits, r.hits) << t.data;
    EXPECT_EQ(0u, r.invalid);
  }
}

}  // namespace
