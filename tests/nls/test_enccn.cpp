// Table-driven conversion in both directions, the Latin-1 converter and the
// two-stage converter: statuses, counts, terminators and buffer limits.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "nls/algofact.h"
#include "nls/lat1cn.h"
#include "nls/tblfact.h"
#include "nls/twostage.h"
#include "nls_convert_util.h"

namespace {

using nlstest::Bytes;
using nlstest::ConverterPtr;
using nlstest::Hex;
using nlstest::Result;
using nlstest::RunConvert;
using nlstest::ToBytes;
using nlstest::ToUnits;
using nlstest::Units;
using nlstest::UnitsToBytes;

typedef TEncodingConverter* (*Factory)(void);

struct ToCase {
  const char* what;
  Factory factory;
  Bytes source;
  Units expected;
};

TEST(ConvertToUnicode, ReadsThroughThePlanes) {
  const ToCase cases[] = {
      {"EUC-JP JIS X 0208", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA4, 0xA2}, {0x3042}},
      {"EUC-JP katakana", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x8E, 0xB1}, {0xFF71}},
      {"EUC-JP JIS X 0212", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x8F, 0xB0, 0xA1}, {0x4E02}},
      {"EUC-JP 0x80 is one unmapped byte", NEWEUCJPTOUNICODEENCODINGCONVERTER,
       {0x80, 0x41}, {0xFFFD, 0x41}},
      {"EUC-JP backslash and tilde", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x5C, 0x7E},
       {0x5C, 0x7E}},
      // An unmapped two-byte code: U+FFFD for its first byte only; its
      // second byte starts the next character (here A1 A4, a fullwidth
      // comma), and the lead byte left at the end is U+FFFD again.
      {"EUC-JP unmapped pair", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xAD, 0xA1, 0xA4, 0xA2},
       {0xFFFD, 0xFF0C, 0xFFFD}},
      {"EUC-JP unmapped pair then a character", NEWEUCJPTOUNICODEENCODINGCONVERTER,
       {0xA9, 0xA4, 0xA2}, {0xFFFD, 0x3042}},
      {"Shift_JIS 0x5C", NEWSJISTOUNICODEENCODINGCONVERTER, {0x5C}, {0x005C}},
      {"Shift_JIS 0x815F", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x5F}, {0x005C}},
      {"Shift_JIS kana and kanji", NEWSJISTOUNICODEENCODINGCONVERTER, {0xB1, 0x88, 0x9F},
       {0xFF71, 0x4E9C}},
      {"Shift_JIS 0x8740 unmapped", NEWSJISTOUNICODEENCODINGCONVERTER, {0x87, 0x40},
       {0xFFFD, 0x40}},
      {"Shift_JIS lead byte at the end", NEWSJISTOUNICODEENCODINGCONVERTER, {0x41, 0x88},
       {0x41, 0xFFFD}},
      {"KS C 5601 first Hangul", NEWKSC5601TOUNICODEENCODINGCONVERTER, {0xB0, 0xA1}, {0x3400}},
      {"KS C 5601 ASCII", NEWKSC5601TOUNICODEENCODINGCONVERTER, {0x41}, {0x41}},
      {"Big5 lead byte 0x81 does not read", NEWBIG5TOUNICODEENCODINGCONVERTER,
       {0x81, 0x40, 0xA4, 0x40}, {0xFFFD, 0x40, 0x4E00}},
      {"Big5 0x7F is not in the ASCII plane", NEWBIG5TOUNICODEENCODINGCONVERTER, {0x7F},
       {0xFFFD}},
      {"CNS plane 1 and plane 2", NEWCNS116431TOUNICODEENCODINGCONVERTER,
       {0xC4, 0xA1, 0x8E, 0xA2, 0xA1, 0xA1}, {0x4E00, 0x4E42}},
      {"GB 2312", NEWGB23121TOUNICODEENCODINGCONVERTER, {0xB0, 0xA1, 0x61}, {0x554A, 0x61}},
      {"control bytes pass untouched", NEWSJISTOUNICODEENCODINGCONVERTER,
       {0x09, 0x0A, 0x1F, 0x41}, {0x09, 0x0A, 0x1F, 0x41}},
      {"ISO 8859-5", NEWLATIN5TOUNICODEENCODINGCONVERTER, {0xB0, 0xF0}, {0x0410, 0x2116}},
      {"Mac Roman", NEWMACROMANTOUNICODEENCODINGCONVERTER, {0x80, 0xA5, 0xDB, 0x7F},
       {0x00C4, 0x2022, 0x00A4, 0xFFFD}},
  };
  for (const ToCase& c : cases) {
    ConverterPtr conv(c.factory());
    ASSERT_EQ(NLS_SUCCESS, conv->GetStatus()) << c.what;
    int status = 0;
    EXPECT_EQ(c.expected, ToUnits(conv.get(), c.source, &status)) << c.what;
    EXPECT_EQ(NLS_SUCCESS, status) << c.what;
  }
}

TEST(ConvertToUnicode, ZeroByteEndsConversion) {
  ConverterPtr c(NEWEUCJPTOUNICODEENCODINGCONVERTER());
  Result r = RunConvert(c.get(), {0x41, 0x00, 0x42}, 16);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(2u, r.written);
  EXPECT_EQ(1u, r.consumed);
  EXPECT_EQ((Units{0x41, 0x00}), nlstest::BytesToUnits(r.out.data(), 4));

  // A source that starts with 0 gives just the terminator.
  r = RunConvert(c.get(), {0x00, 0x41}, 16);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(0u, r.written);
  EXPECT_EQ(0u, r.consumed);
  EXPECT_EQ(0, r.out[0] | r.out[1]);
  EXPECT_EQ(0xEE, r.out[2]);
}

TEST(ConvertToUnicode, KeepsThreeBytesForEachUnitAndTheTerminator) {
  ConverterPtr c(NEWSJISTOUNICODEENCODINGCONVERTER());
  const Bytes ascii = {'a', 'b', 'c', 'd', 'e'};
  const struct {
    unsigned int size;
    unsigned int written;
    int status;
  } cases[] = {
      {4, 2, NLS_RESULT_TRUNCATED},  // one unit, then the terminator
      {5, 4, NLS_RESULT_TRUNCATED},  // two units; the last byte cannot take a terminator
      {2, 0, NLS_RESULT_TRUNCATED},  // the terminator alone
      {1, 0, NLS_RESULT_TRUNCATED},  // nothing fits at all
      {11, 10, NLS_SUCCESS},         // all five; one byte left, too small for a terminator
      {12, 10, NLS_SUCCESS},
  };
  for (const auto& k : cases) {
    Result r = RunConvert(c.get(), ascii, k.size);
    EXPECT_EQ(k.status, r.status) << k.size;
    EXPECT_EQ(k.written, r.written) << k.size;
    EXPECT_EQ(k.written / 2, r.consumed) << k.size;
    if (k.size - k.written >= 2) {
      EXPECT_EQ(0, r.out[k.written] | r.out[k.written + 1]) << "terminator, size " << k.size;
    } else if (k.size > k.written) {
      EXPECT_EQ(0xEE, r.out[k.written]) << "odd last byte untouched, size " << k.size;
    }
  }
}

TEST(ConvertToUnicode, RefusesMissingArguments) {
  ConverterPtr c(NEWSJISTOUNICODEENCODINGCONVERTER());
  unsigned char out[8];
  unsigned int written = 77, consumed = 77;
  const unsigned char in[] = {0x41};
  EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(nullptr, &written, 8, in, 1, &consumed));
  EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, nullptr, 8, in, 1, &consumed));
  EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, &written, 0, in, 1, &consumed));
  EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, &written, 8, nullptr, 1, &consumed));
  EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, &written, 8, in, 0, &consumed));
  EXPECT_EQ(77u, written);
}

// The byte count handed to the byte format is the whole remainder, so a
// character that starts 65536 bytes before the end reads like any other.
TEST(ConvertToUnicode, LongSourceReadsEveryCharacter) {
  ConverterPtr c(NEWEUCJPTOUNICODEENCODINGCONVERTER());
  // 'x' and 32769 hiragana: the second hiragana starts 65536 bytes before
  // the end of the source.
  Bytes source = {'x'};
  for (int i = 0; i < 32769; ++i) source.insert(source.end(), {0xA4, 0xA2});
  Units units = ToUnits(c.get(), source);
  ASSERT_EQ(32770u, units.size());
  EXPECT_EQ('x', units[0]);
  for (size_t i = 1; i < units.size(); ++i) ASSERT_EQ(0x3042, units[i]) << i;
}

struct FromCase {
  const char* what;
  Factory factory;
  Units source;
  Bytes expected;
};

TEST(ConvertFromUnicode, WritesThroughThePlanes) {
  const FromCase cases[] = {
      {"EUC-JP backslash is ASCII", NEWUNICODETOEUCJPENCODINGCONVERTER, {0x005C}, {0x5C}},
      {"EUC-JP fullwidth reverse solidus", NEWUNICODETOEUCJPENCODINGCONVERTER, {0xFF3C},
       {0xA1, 0xC0}},
      {"EUC-JP hiragana, katakana, JIS X 0212", NEWUNICODETOEUCJPENCODINGCONVERTER,
       {0x3042, 0xFF71, 0x4E02}, {0xA4, 0xA2, 0x8E, 0xB1, 0x8F, 0xB0, 0xA1}},
      {"EUC-JP yen", NEWUNICODETOEUCJPENCODINGCONVERTER, {0x00A5}, {0x5C}},
      {"Shift_JIS yen and overline", NEWUNICODETOSJISENCODINGCONVERTER, {0x00A5, 0x203E},
       {0x5C, 0x7E}},
      {"Shift_JIS backslash", NEWUNICODETOSJISENCODINGCONVERTER, {0x005C}, {0x5C}},
      {"Shift_JIS no fullwidth reverse solidus", NEWUNICODETOSJISENCODINGCONVERTER, {0xFF3C},
       {'?'}},
      {"KS C 5601 modern Hangul is unmapped", NEWUNICODETOKSC5601ENCODINGCONVERTER, {0xAC00},
       {'?'}},
      {"KS C 5601 Unicode 1.1 Hangul", NEWUNICODETOKSC5601ENCODINGCONVERTER, {0x3400, 0x41},
       {0xB0, 0xA1, 0x41}},
      {"ISO 8859-2 ideograph", NEWUNICODETOLATIN2ENCODINGCONVERTER, {0x4E00}, {'?'}},
      {"units up to 0x20 stand for themselves", NEWUNICODETOLATIN2ENCODINGCONVERTER,
       {0x0009, 0x0000, 0x0020, 0x0001}, {0x09, 0x00, 0x20, 0x01}},
      {"CNS plane 2", NEWUNICODETOCNS116431ENCODINGCONVERTER, {0x4E42, 0x4E00},
       {0x8E, 0xA2, 0xA1, 0xA1, 0xC4, 0xA1}},
      {"Mac Roman currency sign", NEWUNICODETOMACROMANENCODINGCONVERTER, {0x00A4, 0x20AC},
       {0xDB, '?'}},
      // Latin-1 letters are not written as single bytes into the
      // double-byte sets: 0xE9 would start a Big5 character.
      {"Big5 e-acute", NEWUNICODETOBIG5ENCODINGCONVERTER, {0x00E9, 0x4E00, 0x41},
       {'?', 0xA4, 0x40, 0x41}},
      {"KS C 5601 no-break space", NEWUNICODETOKSC5601ENCODINGCONVERTER, {0x00A0}, {'?'}},
      {"CNS y-diaeresis", NEWUNICODETOCNS116431ENCODINGCONVERTER, {0x00FF}, {'?'}},
  };
  for (const FromCase& c : cases) {
    ConverterPtr conv(c.factory());
    ASSERT_EQ(NLS_SUCCESS, conv->GetStatus()) << c.what;
    int status = 0;
    EXPECT_EQ(Hex(c.expected), Hex(ToBytes(conv.get(), c.source, &status))) << c.what;
    EXPECT_EQ(NLS_SUCCESS, status) << c.what;
  }
}

TEST(ConvertFromUnicode, OddTrailingByteIsNeverConsumed) {
  ConverterPtr c(NEWUNICODETOSJISENCODINGCONVERTER());
  Bytes source = UnitsToBytes({0x41});
  source.push_back(0x42);
  Result r = RunConvert(c.get(), source, 8);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(2u, r.consumed);
  EXPECT_EQ(1u, r.written);
  EXPECT_EQ("41 00", Hex(Bytes(r.out.begin(), r.out.begin() + 2)));
}

// A character whose sequence does not fit stops the conversion before it,
// so that the caller can convert it with the next buffer; it is not
// replaced by "?".
TEST(ConvertFromUnicode, StopsBeforeCharacterThatDoesNotFit) {
  ConverterPtr c(NEWUNICODETOEUCJPENCODINGCONVERTER());
  const Bytes source = UnitsToBytes({0x41, 0x3042, 0x4E02});
  const struct {
    unsigned int size;
    unsigned int written;
    unsigned int consumed;
    int status;
  } cases[] = {
      {1, 0, 0, NLS_RESULT_TRUNCATED},  // only the terminator
      {2, 1, 2, NLS_RESULT_TRUNCATED},  // 'A'
      {3, 1, 2, NLS_RESULT_TRUNCATED},  // A4 A2 needs 2 + terminator
      {4, 3, 4, NLS_RESULT_TRUNCATED},
      {6, 3, 4, NLS_RESULT_TRUNCATED},  // 8F B0 A1 needs 3 + terminator
      {7, 6, 6, NLS_SUCCESS},
  };
  for (const auto& k : cases) {
    Result r = RunConvert(c.get(), source, k.size);
    EXPECT_EQ(k.status, r.status) << k.size;
    EXPECT_EQ(k.written, r.written) << k.size;
    EXPECT_EQ(k.consumed, r.consumed) << k.size;
    EXPECT_EQ(0, r.out[k.written]) << "terminator, size " << k.size;
    for (unsigned i = k.written + 1; i < k.size; ++i) EXPECT_EQ(0xEE, r.out[i]) << k.size;
    EXPECT_EQ(std::string::npos, Hex(r.out).find("3F")) << k.size;
  }
  // Size 0: nothing at all is written.
  unsigned char none[1] = {0xEE};
  unsigned int written = 9, consumed = 9;
  EXPECT_EQ(NLS_RESULT_TRUNCATED, c->Convert(none, &written, 0, source.data(), 6, &consumed));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(0u, consumed);
  EXPECT_EQ(0xEE, none[0]);
}

TEST(TargetBufferSize, IsLengthTimesGrowthPlusTwo) {
  ConverterPtr to(NEWSJISTOUNICODEENCODINGCONVERTER());
  ConverterPtr from(NEWUNICODETOLATIN2ENCODINGCONVERTER());
  unsigned int size = 0;
  to->TargetBufferSize(nullptr, 10, &size);
  EXPECT_EQ(22u, size);
  from->TargetBufferSize(nullptr, 10, &size);
  EXPECT_EQ(12u, size);
  to->TargetBufferSize(nullptr, 0xF0000000u, &size);
  EXPECT_EQ(0xFFFFFFFFu, size);  // saturates instead of wrapping
}

// ---- Latin-1 ------------------------------------------------------------

TEST(Latin1Converter, CopiesBytesIncludingZero) {
  ConverterPtr c(NEWLATIN1TOUNICODEENCODINGCONVERTER());
  Result r = RunConvert(c.get(), {0x41, 0x00, 0xE9, 0x80}, 16);
  EXPECT_EQ(NLS_SUCCESS, r.status);
  EXPECT_EQ(8u, r.written);
  EXPECT_EQ(4u, r.consumed);
  EXPECT_EQ((Units{0x41, 0x00, 0xE9, 0x80, 0x00}), nlstest::BytesToUnits(r.out.data(), 10));

  r = RunConvert(c.get(), {0x41, 0x42, 0x43}, 5);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(4u, r.written);
  EXPECT_EQ(0xEE, r.out[4]);  // no half terminator in the odd last byte

  unsigned int written;
  EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(r.out.data(), &written, 0, r.out.data(), 1, nullptr));
}

TEST(Latin1Converter, EveryLengthAndRoomAroundSixteenByteSteps) {
  // All 256 byte values over lengths and target sizes on both sides of
  // the steps the conversion takes: each unit is its byte, the terminator
  // follows when two bytes are left, nothing is written past them.
  ConverterPtr c(NEWLATIN1TOUNICODEENCODINGCONVERTER());
  for (unsigned int length = 1; length <= 70; ++length) {
    Bytes source(length);
    for (unsigned int i = 0; i < length; ++i) source[i] = static_cast<unsigned char>(i * 37 + length);
    for (unsigned int size : {2 * length + 2, 2 * length + 1, 2 * length, length + 3, 33u, 32u, 3u}) {
      SCOPED_TRACE(std::to_string(length) + " bytes into " + std::to_string(size));
      Result r = RunConvert(c.get(), source, size);
      const unsigned int n = std::min(length, (size - 1) / 2);
      EXPECT_EQ(n == length ? NLS_SUCCESS : NLS_RESULT_TRUNCATED, r.status);
      EXPECT_EQ(2 * n, r.written);
      EXPECT_EQ(n, r.consumed);
      Units expected(source.begin(), source.begin() + n);
      EXPECT_EQ(expected, nlstest::BytesToUnits(r.out.data(), 2 * n));
      const unsigned int end = size - 2 * n >= 2 ? 2 * n + 2 : 2 * n;
      if (end > 2 * n) {
        EXPECT_EQ(0, r.out[2 * n] | r.out[2 * n + 1]);
      }
      for (unsigned int k = end; k < size; ++k) ASSERT_EQ(0xEE, r.out[k]) << k;
    }
  }
}

TEST(Latin1Converter, WritesLowByteOfEachUnit) {
  ConverterPtr c(NEWUNICODETOLATIN1ENCODINGCONVERTER());
  Result r = RunConvert(c.get(), UnitsToBytes({0x00E9, 0x0100, 0x4E41}), 8);
  EXPECT_EQ(NLS_SUCCESS, r.status);
  EXPECT_EQ("E9 00 41 00", Hex(Bytes(r.out.begin(), r.out.begin() + 4)));
  r = RunConvert(c.get(), UnitsToBytes({0x41, 0x42, 0x43}), 3);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(2u, r.written);
  EXPECT_EQ(4u, r.consumed);
  EXPECT_EQ(0, r.out[2]);
}

// ---- two stages ---------------------------------------------------------

TTwoStageConverter* MakeTwoStage(Factory first, Factory second) {
  return new TTwoStageConverter("Shift_JIS", "Big5", first(), second());
}

TEST(TwoStageConverter, ChainsThroughUCS2) {
  ConverterPtr c(MakeTwoStage(NEWSJISTOUNICODEENCODINGCONVERTER, NEWUNICODETOBIG5ENCODINGCONVERTER));
  ASSERT_EQ(NLS_SUCCESS, c->GetStatus());
  EXPECT_STREQ("Shift_JIS", c->SourceName());
  EXPECT_STREQ("Big5", c->TargetName());
  // U+4E00 and 'A' in Shift_JIS, to Big5.
  Result r = RunConvert(c.get(), {0x88, 0xEA, 0x41}, 16);
  EXPECT_EQ(NLS_SUCCESS, r.status);
  EXPECT_EQ(3u, r.consumed);
  EXPECT_EQ("A4 40 41 00", Hex(Bytes(r.out.begin(), r.out.begin() + 4)));
  EXPECT_EQ(3u, r.written);
}

// When the destination fills up, only the source bytes whose text reached
// it count as consumed, so a caller that continues with the rest of the
// source loses nothing.
TEST(TwoStageConverter, ConsumedCoversOnlyWhatWasWritten) {
  const struct {
    const char* what;
    Factory first;
    Bytes source;
    const char* expected;
  } cases[] = {
      // Shift_JIS: A, U+3042, B, U+4E00
      {"Shift_JIS", NEWSJISTOUNICODEENCODINGCONVERTER, {0x41, 0x82, 0xA0, 0x42, 0x88, 0xEA},
       "41 A4 A2 42 B0 EC"},
      // ISO 8859-1: A, cent, B, pound
      {"Latin-1", NEWLATIN1TOUNICODEENCODINGCONVERTER, {0x41, 0xA2, 0x42, 0xA3},
       "41 A1 F1 42 A1 F2"},
      // First stages that keep a shift state between calls: a call that
      // starts inside a run must find the run where the last call left it.
      // ISO-2022-JP: ESC $ B, five hiragana, ESC ( B, A B, ESC $ B, two more.
      {"ISO-2022-JP", NEWISO2022JPTOUNICODEENCODINGCONVERTER,
       {0x1B, '$', 'B', '$', '"', '$', '$', '$', '&', '$', '(', '$', '*', 0x1B, '(', 'B', 'A',
        'B', 0x1B, '$', 'B', '$', '"', '$', '$'},
       "A4 A2 A4 A4 A4 A6 A4 A8 A4 AA 41 42 A4 A2 A4 A4"},
      // IMAP UTF-7: U+3042 U+3044 U+3046, A B, the three again.
      {"modified UTF-7", NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER,
       {'&', 'M', 'E', 'I', 'w', 'R', 'D', 'B', 'G', '-', 'A', 'B', '&', 'M', 'E', 'I', 'w', 'R',
        'D', 'B', 'G', '-'},
       "A4 A2 A4 A4 A4 A6 41 42 A4 A2 A4 A4 A4 A6"},
  };
  for (const auto& k : cases) {
    for (unsigned int size : {3u, 4u, 5u, 7u}) {
      ConverterPtr c(MakeTwoStage(k.first, NEWUNICODETOEUCJPENCODINGCONVERTER));
      Bytes joined;
      size_t offset = 0;
      for (int calls = 0; offset < k.source.size() && calls < 10; ++calls) {
        Bytes rest(k.source.begin() + offset, k.source.end());
        Result r = RunConvert(c.get(), rest, size);
        joined.insert(joined.end(), r.out.begin(), r.out.begin() + r.written);
        offset += r.consumed;
        EXPECT_EQ(offset == k.source.size() ? NLS_SUCCESS : NLS_RESULT_TRUNCATED, r.status)
            << k.what << " size " << size;
      }
      EXPECT_EQ(k.expected, Hex(joined)) << k.what << " size " << size;
    }
  }
}

// What a call writes must match what it reports consumed, also when the
// second stage takes more text than any prefix of the source gives: one
// UTF-8 character that becomes a surrogate pair, or a UTF-7 run that its
// decoder hands out only whole. Otherwise the caller hands that text in
// again and its start comes out twice (or, when nothing is consumed, on
// every call).
TEST(TwoStageConverter, WrittenTextMatchesConsumedSource) {
  // UTF-8: a, U+1F600, b, U+1F600
  const Bytes utf8 = {'a', 0xF0, 0x9F, 0x98, 0x80, 'b', 0xF0, 0x9F, 0x98, 0x80};
  const std::string escaped = "a\\uD83D\\uDE00b\\uD83D\\uDE00";
  // UTF-7: a, U+00E9 U+3042 in one run, b
  const Bytes utf7 = {'a', '+', 'A', 'O', 'k', 'w', 'Q', 'g', '-', 'b'};
  const struct {
    const char* what;
    Factory first;
    const Bytes* source;
    Factory second;
    unsigned int size;
    std::string expected;  // everything written, call after call
  } cases[] = {
      {"pair, escaped", NEWUTF8TOUNICODEENCODINGCONVERTER, &utf8,
       NEWUNICODETOEUCSENCODINGCONVERTER, 14, escaped},
      {"pair, escaped, roomy", NEWUTF8TOUNICODEENCODINGCONVERTER, &utf8,
       NEWUNICODETOEUCSENCODINGCONVERTER, 64, escaped},
      // Room for one escape only: the pair never fits, and nothing of it
      // is written.
      {"pair, escaped, too small", NEWUTF8TOUNICODEENCODINGCONVERTER, &utf8,
       NEWUNICODETOEUCSENCODINGCONVERTER, 13, "a"},
      {"pair, UTF-7", NEWUTF8TOUNICODEENCODINGCONVERTER, &utf8,
       NEWUNICODETOUTF7ENCODINGCONVERTER, 9, "a+2D3eAA-b+2D3eAA"},
      {"pair, IMAP UTF-7", NEWUTF8TOUNICODEENCODINGCONVERTER, &utf8,
       NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER, 12, "a&2D3eAA-b&2D3eAA-"},
      {"UTF-7 run, escaped", NEWUTF7TOUNICODEENCODINGCONVERTER, &utf7,
       NEWUNICODETOEUCSENCODINGCONVERTER, 14, "a\\u00E9\\u3042b"},
      // The run's two escapes never fit together.
      {"UTF-7 run, escaped, too small", NEWUTF7TOUNICODEENCODINGCONVERTER, &utf7,
       NEWUNICODETOEUCSENCODINGCONVERTER, 10, "a"},
  };
  for (const auto& k : cases) {
    ConverterPtr c(new TTwoStageConverter("x", "y", k.first(), k.second()));
    std::string joined;
    size_t offset = 0;
    for (int calls = 0; calls < 20; ++calls) {
      Bytes rest(k.source->begin() + offset, k.source->end());
      Result r = RunConvert(c.get(), rest, k.size);
      joined.append(r.out.begin(), r.out.begin() + r.written);
      offset += r.consumed;
      if (r.written == 0 && r.consumed == 0) break;  // no progress: stop asking
    }
    EXPECT_EQ(k.expected, joined) << k.what;
  }
}

TEST(TwoStageConverter, StopsAtZeroByteWithTruncatedStatus) {
  ConverterPtr c(MakeTwoStage(NEWSJISTOUNICODEENCODINGCONVERTER, NEWUNICODETOBIG5ENCODINGCONVERTER));
  testing::internal::CaptureStderr();  // the incomplete first stage is reported
  Result r = RunConvert(c.get(), {0x41, 0x00, 0x42}, 16);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(1u, r.consumed);
  EXPECT_EQ(1u, r.written);
  EXPECT_NE(std::string::npos, err.find("file twostage\a\n")) << err;
}

TEST(TwoStageConverter, TargetBufferSizeAsksBothStages) {
  ConverterPtr c(MakeTwoStage(NEWSJISTOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN2ENCODINGCONVERTER));
  unsigned int size = 0;
  c->TargetBufferSize(nullptr, 10, &size);
  EXPECT_EQ(22u * 1 + 2, size);  // first stage 10*2+2, second 22*1+2
}

TEST(TwoStageConverter, MissingStageIsNoConverter) {
  ConverterPtr c(new TTwoStageConverter("a", "b", NEWSJISTOUNICODEENCODINGCONVERTER(), nullptr));
  Result r = RunConvert(c.get(), {0x41}, 8);
  EXPECT_EQ(NLS_NO_CONVERTER, r.status);
  EXPECT_EQ(0u, r.written);
  EXPECT_EQ(0u, r.consumed);
  c->Reset();
}

// ---- planes that cannot work ------------------------------------------

// A From table that maps U+0041 to 0x8030, which the Shift_JIS byte format
// has no entry for, and U+0042 to 0x8140, which it can write.
const uint16_t kUnwritableFromTable[] = {2, 4, 5, 11, 0x0022, 0x0041, 0, 0x8030, 0x0042, 0, 0x8140};

TEST(BrokenPlanes, MappedCodeWithoutFormatEntryBecomesQuestionMark) {
  const UnicodeTableSet set = {260, {{0x104, 0x00, 0xFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  const UnicodeTableList list[] = {{0x104, kUnwritableFromTable}, {0, nullptr}};
  ConverterPtr c(new TEncodingConverter(NLS_UCS2_NAME, "Shift_JIS", &set, list, nullptr, 260, 2,
                                        resourceTableJPN, 1, TEncodingConverter::kFromUnicode));
  ASSERT_EQ(NLS_SUCCESS, c->GetStatus());
  testing::internal::CaptureStderr();
  Result r = RunConvert(c.get(), UnitsToBytes({0x41, 0x42, 0x43}), 8);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(NLS_SUCCESS, r.status);
  EXPECT_EQ("3F 81 40 3F", Hex(Bytes(r.out.begin(), r.out.begin() + r.written)));
  EXPECT_NE(std::string::npos, err.find("file enccn\a\n")) << err;
}

// A plane whose table id selects an empty row of the byte-format table has
// no way to read or write its codes: the converter is not usable.
TEST(BrokenPlanes, TableWithoutByteFormatFailsToLoad) {
  const UnicodeTableSet set = {3, {{0x3, 0x00, 0xFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  const UnicodeTableList list[] = {{0x3, kUnwritableFromTable}, {0, nullptr}};
  ConverterPtr c(new TEncodingConverter(NLS_UCS2_NAME, "x", &set, list, list, 3, 1,
                                        resourceTableSB, 1, TEncodingConverter::kFromUnicode));
  EXPECT_EQ(NLS_TABLE_LOAD_ERROR, c->GetStatus());
}

}  // namespace
