// ISO-2022-JP converters: escapes and shift states, JIS X 0208 through the
// Shift_JIS arithmetic, half-width katakana, JIS X 0212 through its own
// table, cut-off input, full destinations and the state kept between calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/algofact.h"
#include "nls/jisde.h"
#include "nls/nlsstatus.h"
#include "nls/tblfact.h"
#include "nls_convert_util.h"

using nlstest::Bytes;
using nlstest::BytesToUnits;
using nlstest::ConverterPtr;
using nlstest::Hex;
using nlstest::Result;
using nlstest::RunConvert;
using nlstest::Units;
using nlstest::UnitsToBytes;

namespace {

// Checks the ISO-2022-JP decoder and encoder by running short texts through RunConvert and
// comparing status, bytes consumed, output and the shift state left behind. Sources are glued
// together from the escape strings below and turned into bytes by B, which copies by length and so
// keeps embedded zeros. A converter remembers its shift state from one call to the next, so the
// table loops call Reset before each case, while the carry-over tests leave it out on purpose. The
// arithmetic between JIS and Shift_JIS is checked first, on its own, with the EUC-JP and Shift_JIS
// converters as references.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Has to stay above the strings built from it: objects in one file are initialised in order of
// definition, and the others read it at start-up.
const std::string ESC = "\x1B";
const std::string kJIS0208 = ESC + "$B";
// Four bytes long where the other designators have three, which shows in the consumed counts: this
// escape and one pair make 6, a JIS X 0208 escape and one pair make 5.
const std::string kJIS0212 = ESC + "$(D";
const std::string kASCII = ESC + "(B";
// The decoder treats this set as ASCII: 0x5C stays a backslash, 0x7E stays a tilde, and the state
// reported afterwards is kJISStateASCII.
const std::string kRoman = ESC + "(J";
// Katakana bytes are 7-bit and map at a fixed distance: 0x31 + 0xFF40 = 0xFF71. The range runs
// from 0x21 (U+FF61) to 0x5F (U+FF9F); 0x60 is one past it and gives U+FFFD.
const std::string kKatakana = ESC + "(I";

TEST(JISArithmetic, MatchesTheShiftJISTable) {
  // Every JIS X 0208 code the Shift_JIS converter maps must come out of the
  // arithmetic as the Shift_JIS pair that maps to the same character, and
  // the arithmetic must invert itself.
  ConverterPtr sjis(NEWSJISTOUNICODEENCODINGCONVERTER());
  ConverterPtr euc(NEWEUCJPTOUNICODEENCODINGCONVERTER());
  int compared = 0;
  // Covers the whole 94 by 94 grid, 8836 codes. The round trip is checked for each of them, the
  // comparison with the tables only for codes that have a character.
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      unsigned char s[2], back1, back2;
      JISToShiftJIS(j1, j2, &s[0], &s[1]);
      ShiftJISToJIS(s[0], s[1], &back1, &back2);
      ASSERT_EQ(j1, back1);
      ASSERT_EQ(j2, back2);
      // EUC-JP is the JIS pair with the high bits set, so 0x24 0x22 goes in as A4 A2.
      Units viaEUC = nlstest::ToUnits(
          euc.get(), {static_cast<unsigned char>(j1 | 0x80), static_cast<unsigned char>(j2 | 0x80)});
      // Codes without a character have nothing to compare, so they are left out of the count too.
      if (viaEUC.size() != 1 || viaEUC[0] == 0xFFFD) continue;
      EXPECT_EQ(viaEUC, nlstest::ToUnits(sjis.get(), {s[0], s[1]})) << std::hex << j1 << j2;
      ++compared;
    }
  }
  // Without this floor the test would pass even if the EUC-JP converter mapped nothing and the
  // loop skipped each code.
  EXPECT_GT(compared, 6000);
}

struct DecodeCase {
  const char* what;
  std::string source;
  // In bytes, terminator included. With 4 there is room for one two-byte unit and the two-byte
  // terminator; with 3 not even one unit fits.
  unsigned int targetSize;
  Units expected;
  // Source bytes, escapes included: escape, pair, escape and A make 3 + 2 + 3 + 1 = 9. When a call
  // stops early, it counts only up to the start of the escape or pair that could not be handled,
  // so the caller can offer the rest again.
  unsigned int consumed;
  int status;
  uint16_t stateAfter;
};

// One converter runs all the cases. They pin down which control bytes end a run: after a line feed
// or 0x10 the bytes $ and " are two ASCII characters, while after a carriage return they are still
// one hiragana.
TEST(ISO2022JPToUnicode, DecodesAsDocumented) {
  ConverterPtr c(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
  ASSERT_TRUE(c);
  ASSERT_EQ(NLS_SUCCESS, c->GetStatus());
  // Borrowed from c, which keeps ownership; needed to call State. The cast is unchecked and relies
  // on the factory returning this class.
  auto* d = static_cast<TISO2022JPToUnicodeEncodingConverter*>(c.get());
  const std::vector<DecodeCase> cases = {
      {"hiragana then ASCII", kJIS0208 + "$\"" + kASCII + "A", 32, {0x3042, 'A'}, 9,
       NLS_SUCCESS, kJISStateASCII},
      {"line feed returns to ASCII", kJIS0208 + "$\"\n$\"", 32, {0x3042, '\n', '$', '"'}, 8,
       NLS_SUCCESS, kJISStateASCII},
      {"0x10 returns to ASCII", kJIS0208 + "\x10$\"", 32, {0x10, '$', '"'}, 6, NLS_SUCCESS,
       kJISStateASCII},
      {"carriage return inside a run", kJIS0208 + "$\"\r$\"", 32, {0x3042, '\r', 0x3042}, 8,
       NLS_SUCCESS, kJISStateJISX0208},
      {"ESC $ @ is JIS X 0208 too", ESC + "$@0!", 32, {0x4E9C}, 5, NLS_SUCCESS,
       kJISStateJISX0208},
      {"JIS Roman", kRoman + "A\\~", 32, {'A', 0x5C, 0x7E}, 6, NLS_SUCCESS, kJISStateASCII},
      {"half-width katakana", kKatakana + "1_", 32, {0xFF71, 0xFF9F}, 5, NLS_SUCCESS,
       kJISStateKatakana},
      {"byte outside the katakana range", kKatakana + "!`", 32, {0xFF61, 0xFFFD}, 5,
       NLS_SUCCESS, kJISStateKatakana},
      {"JIS X 0212 through its table", kJIS0212 + "0!\"7", 32, {0x4E02, 0x7E}, 8, NLS_SUCCESS,
       kJISStateJISX0212},
      {"JIS X 0212 code without mapping", kJIS0212 + "!!", 32, {0xFFFD}, 6, NLS_SUCCESS,
       kJISStateJISX0212},
      {"JIS X 0208 code without mapping is one character", kJIS0208 + "-!0!", 32,
       {0xFFFD, 0x4E9C}, 7, NLS_SUCCESS, kJISStateJISX0208},
      {"8-bit byte inside a run", kJIS0208 + "\xA4\xA2", 32, {0xFFFD}, 5, NLS_SUCCESS,
       kJISStateJISX0208},
      {"ESC $ and another byte: the ESC is dropped", "A" + ESC + "$Z", 32, {'A', '$', 'Z'}, 4,
       NLS_SUCCESS, kJISStateASCII},
      {"0 byte is a character", std::string("A\0B", 3), 32, {'A', 0, 'B'}, 3, NLS_SUCCESS,
       kJISStateASCII},
      // Stops: what came before is written, the rest is left unconsumed.
      {"unknown escape", "A" + ESC + "(ZB", 32, {'A'}, 1, NLS_INVALID_INPUT, kJISStateASCII},
      {"unknown escape ESC x", "A" + ESC + "xB", 32, {'A'}, 1, NLS_INVALID_INPUT,
       kJISStateASCII},
      {"unknown four-byte escape", ESC + "$(Q!!", 32, {}, 0, NLS_INVALID_INPUT,
       kJISStateASCII},
      {"lone ESC at the end", "A" + ESC, 32, {'A'}, 1, NLS_INCOMPLETE_INPUT, kJISStateASCII},
      {"escape cut off", "A" + ESC + "$", 32, {'A'}, 1, NLS_INCOMPLETE_INPUT, kJISStateASCII},
      {"four-byte escape cut off", "A" + ESC + "$(", 32, {'A'}, 1, NLS_INCOMPLETE_INPUT,
       kJISStateASCII},
      {"pair cut off", kJIS0208 + "$\"$", 32, {0x3042}, 5, NLS_INCOMPLETE_INPUT,
       kJISStateJISX0208},
      // A unit needs room for itself and the terminator.
      {"destination full", kJIS0208 + "$\"$$", 4, {0x3042}, 5, NLS_RESULT_TRUNCATED,
       kJISStateJISX0208},
      {"no room for any unit", "AB", 3, {}, 0, NLS_RESULT_TRUNCATED, kJISStateASCII},
  };
  for (const DecodeCase& t : cases) {
    // Several cases end in a shifted state, which would change how the next source is read.
    c->Reset();
    Result r = RunConvert(c.get(), B(t.source), t.targetSize);
    EXPECT_EQ(t.status, r.status) << t.what;
    EXPECT_EQ(t.consumed, r.consumed) << t.what;
    EXPECT_EQ(t.expected, BytesToUnits(r.out.data(), r.written)) << t.what;
    EXPECT_EQ(t.stateAfter, d->State()) << t.what;
    // written leaves out the terminator, here a two-byte zero unit. In the 4-byte case 2 bytes are
    // written and the zeros sit at offsets 2 and 3. The condition keeps a wrong, larger written
    // from indexing past the target size.
    if (t.targetSize >= r.written + 2) {
      EXPECT_EQ(0, r.out[r.written]) << t.what;
      EXPECT_EQ(0, r.out[r.written + 1]) << t.what;
    }
  }
}

TEST(ISO2022JPToUnicode, CutOffInputWritesADiagnostic) {
  ConverterPtr c(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
  // One source ends in the middle of a pair, the other in the middle of an escape.
  for (const std::string& source : {kJIS0208 + "$", std::string("A") + ESC + "$"}) {
    c->Reset();
    // Google Test allows one stderr capture at a time, so each must be collected before the next
    // begins.
    testing::internal::CaptureStderr();
    Result r = RunConvert(c.get(), B(source), 32);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(NLS_INCOMPLETE_INPUT, r.status);
    // Position 0 means the message starts with this text. The line number that follows is not
    // compared, so it may change freely.
    EXPECT_EQ(0u, err.find("assert: line ")) << err;
    EXPECT_NE(std::string::npos, err.find(", file jisde\a\n")) << err;
  }
  // A complete text writes none.
  testing::internal::CaptureStderr();
  // Needs no Reset, since the text opens with its own escape.
  RunConvert(c.get(), B(kJIS0208 + "$\"" + kASCII), 32);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(ISO2022JPToUnicode, JISX0212IsNeverTakenForJISX0208) {
  // The same two bytes designate different characters in the two sets.
  ConverterPtr c(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
  ConverterPtr euc(NEWEUCJPTOUNICODEENCODINGCONVERTER());
  // For the pair 0! the EUC-JP reference gets 8F B0 A1.
  for (const char* pair : {"0!", "D!", "Q~"}) {
    c->Reset();
    Units x0208 = nlstest::ToUnits(c.get(), B(kJIS0208 + pair));
    c->Reset();
    Units x0212 = nlstest::ToUnits(c.get(), B(kJIS0212 + pair));
    // EUC-JP writes JIS X 0212 as 0x8F and the pair with the high bits set.
    Units viaEUC = nlstest::ToUnits(
        euc.get(), {0x8F, static_cast<unsigned char>(pair[0] | 0x80),
                    static_cast<unsigned char>(pair[1] | 0x80)});
    EXPECT_EQ(viaEUC, x0212) << pair;
    EXPECT_NE(x0208, x0212) << pair;
  }
}

TEST(ISO2022JPToUnicode, StateCarriesOverAndResets) {
  ConverterPtr c(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
  auto* d = static_cast<TISO2022JPToUnicodeEncodingConverter*>(c.get());
  Result first = RunConvert(c.get(), B(kJIS0208 + "$\""), 16);
  EXPECT_EQ(NLS_SUCCESS, first.status);
  EXPECT_EQ(kJISStateJISX0208, d->State());
  // The source has no escape, so $$ can become U+3044 only through the state kept from the first
  // call. After Reset the same bytes are two dollar signs.
  Result second = RunConvert(c.get(), B("$$"), 16);
  EXPECT_EQ(Units({0x3044}), BytesToUnits(second.out.data(), second.written));
  c->Reset();
  EXPECT_EQ(kJISStateASCII, d->State());
  Result third = RunConvert(c.get(), B("$$"), 16);
  EXPECT_EQ(Units({'$', '$'}), BytesToUnits(third.out.data(), third.written));

  unsigned int size = 0;
  c->TargetBufferSize(nullptr, 10, &size);
  // 10 source bytes could be 10 ASCII characters of two bytes each, plus the two-byte terminator:
  // 10 * 2 + 2 = 22. The size is worked out from the length, with no source given.
  EXPECT_EQ(22u, size);
}

struct EncodeCase {
  const char* what;
  Units source;
  unsigned int targetSize;
  std::string expected;
  // Counts source bytes, two for each unit, so U+3042 and A make 4.
  unsigned int consumed;
  int status;
};

TEST(UnicodeToISO2022JP, EncodesAsDocumented) {
  ConverterPtr c(NEWUNICODETOISO2022JPENCODINGCONVERTER());
  ASSERT_TRUE(c);
  ASSERT_EQ(NLS_SUCCESS, c->GetStatus());
  // Successful texts end back in ASCII, so a closing escape is part of the expected output after
  // any shifted run. In the last case A takes 1 byte and the kanji run would need 9 more, over the
  // limit of 8.
  const std::vector<EncodeCase> cases = {
      {"hiragana then A", {0x3042, 'A'}, 32, kJIS0208 + "$\"" + kASCII + "A", 4, NLS_SUCCESS},
      {"half-width katakana", {0xFF71}, 32, kKatakana + "1" + kASCII, 2, NLS_SUCCESS},
      {"one escape per run", {0x3042, 0x3044, 0xFF71, 0xFF72}, 32,
       kJIS0208 + "$\"$$" + kKatakana + "12" + kASCII, 8, NLS_SUCCESS},
      {"ASCII needs no escape", {'A', 'B'}, 32, "AB", 4, NLS_SUCCESS},
      {"yen sign through Shift_JIS", {0xA5}, 32, "\\", 2, NLS_SUCCESS},
      {"JIS X 0212 character has no Shift_JIS form", {0x4E02}, 32, "?", 2, NLS_SUCCESS},
      // Escape + pair + closing ESC ( B + terminator = 9 bytes.
      {"exactly enough room", {0x3042}, 9, kJIS0208 + "$\"" + kASCII, 2, NLS_SUCCESS},
      {"one byte short", {0x3042}, 8, "", 0, NLS_RESULT_TRUNCATED},
      {"stops before a character that does not fit", {'A', 0x3042}, 8, "A", 2,
       NLS_RESULT_TRUNCATED},
  };
  for (const EncodeCase& t : cases) {
    c->Reset();
    Result r = RunConvert(c.get(), UnitsToBytes(t.source), t.targetSize);
    EXPECT_EQ(t.status, r.status) << t.what;
    EXPECT_EQ(t.consumed, r.consumed) << t.what;
    // Compared as hex so that escape bytes stay readable when a case fails.
    EXPECT_EQ(Hex(B(t.expected)), Hex(Bytes(r.out.begin(), r.out.begin() + r.written)))
        << t.what;
    // The terminator is a single zero byte here, unlike the decoder's two.
    if (r.written < t.targetSize) {
      EXPECT_EQ(0, r.out[r.written]) << t.what;
    }
  }
}

TEST(UnicodeToISO2022JP, CallStoppedInsideARunContinuesIt) {
  ConverterPtr c(NEWUNICODETOISO2022JPENCODINGCONVERTER());
  auto* e = static_cast<TUnicodeToISO2022JPEncodingConverter*>(c.get());
  // Room for the first kanji (with its closing reserved) but not the second.
  Result first = RunConvert(c.get(), UnitsToBytes({0x3042, 0x3044}), 10);
  // The first character needs 3 + 2 + 3 + 1 = 9 of the 10 bytes, counting the closing escape and
  // terminator held back for it. A second pair would make 11.
  EXPECT_EQ(NLS_RESULT_TRUNCATED, first.status);
  EXPECT_EQ(2u, first.consumed);
  EXPECT_EQ(Hex(B(kJIS0208 + "$\"")), Hex(Bytes(first.out.begin(), first.out.begin() + first.written)));
  // The closing escape was reserved but not written, so the output so far is still inside the run
  // and must be continued by a later call.
  EXPECT_EQ(kJISStateJISX0208, e->State());

  // The final ESC ( B does not fit: still truncated, still in JIS X 0208.
  Result tiny = RunConvert(c.get(), Bytes(), 2);
  // An empty source asks only for the return to ASCII, whose three bytes exceed the 2 given. The
  // state must stay shifted, or the closing escape would be lost.
  EXPECT_EQ(NLS_RESULT_TRUNCATED, tiny.status);
  EXPECT_EQ(0u, tiny.written);
  EXPECT_EQ(kJISStateJISX0208, e->State());

  // The next call goes on without a new escape and returns to ASCII.
  Result rest = RunConvert(c.get(), UnitsToBytes({0x3044}), 16);
  EXPECT_EQ(NLS_SUCCESS, rest.status);
  EXPECT_EQ(Hex(B("$$" + kASCII)), Hex(Bytes(rest.out.begin(), rest.out.begin() + rest.written)));
  EXPECT_EQ(kJISStateASCII, e->State());

  unsigned int size = 0;
  c->TargetBufferSize(nullptr, 10, &size);
  // 94 bytes for 10 source bytes, which are five units.
  EXPECT_EQ(4u * 22 + 6, size);
}

}  // namespace
