// UTF-8, UCS-4 and escaped Unicode converters, and the UTF-8 detector.
// Each table row is one Convert call: input, destination size, the units or
// bytes written, the counts and the result; a row also says whether the
// terminator had room (the destination is pre-filled with 0xEE, so a byte
// written past the promised size shows).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/algofact.h"
#include "nls/eucscn.h"
#include "nls/nlsstatus.h"
#include "nls/ucs4cn.h"
#include "nls/utf8cn.h"
#include "nls/utf8det.h"
#include "nls_convert_util.h"

using nlstest::Bytes;
using nlstest::ConverterPtr;
using nlstest::Hex;
using nlstest::Result;
using nlstest::RunConvert;
using nlstest::Units;
using nlstest::UnitsToBytes;

namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A row whose output side is UCS-2.
struct ToUnitsCase {
  const char* what;
  Bytes source;
  // Counted in bytes, not units: 16 holds seven units and a two-byte terminator, or eight units
  // and no terminator.
  unsigned int targetSize;
  Units expected;
  unsigned int consumed;
  int status;
  bool terminated;
};

// A row whose output side is bytes.
struct ToBytesCase {
  const char* what;
  Units source;
  unsigned int targetSize;
  Bytes expected;
  // Counts source bytes, two for each unit, because RunBytesTable turns the units into bytes
  // before the call.
  unsigned int consumed;
  int status;
  bool terminated;
};

// Checks the bytes that follow the converted text. The width is the terminator's size in bytes: 2
// after UCS-2 output, 1 after byte output. Without a terminator the bytes right after the text
// must still hold the fill value.
void CheckTerminator(const Result& r, unsigned int width, bool terminated,
                     const char* what) {
  if (terminated) {
    // Keeps the loop below inside r.out. A failure returns from this helper only, so the calling
    // table goes on with its next row.
    ASSERT_LE(r.written + width, r.out.size()) << what;
    for (unsigned int k = 0; k < width; ++k)
      EXPECT_EQ(0, r.out[r.written + k]) << what;
  }
  // Nothing beyond the output and its terminator is touched.
  for (size_t k = r.written + (terminated ? width : 0); k < r.out.size(); ++k)
    EXPECT_EQ(0xEE, r.out[k]) << what << " byte " << k;
}

// Runs all rows in order on one converter object. The EXPECT checks let a row go on after a
// mismatch, but a wrong output length returns from the whole function and skips the remaining
// rows.
void RunUnitsTable(TEncodingConverter* c, const std::vector<ToUnitsCase>& cases,
                   unsigned int terminatorWidth = 2) {
  for (const ToUnitsCase& t : cases) {
    Result r = RunConvert(c, t.source, t.targetSize);
    EXPECT_EQ(t.status, r.status) << t.what;
    EXPECT_EQ(t.consumed, r.consumed) << t.what;
    ASSERT_EQ(t.expected.size() * 2, r.written) << t.what;
    EXPECT_EQ(Hex(UnitsToBytes(t.expected)),
              Hex(Bytes(r.out.begin(), r.out.begin() + r.written)))
        << t.what;
    CheckTerminator(r, terminatorWidth, t.terminated, t.what);
  }
}

void RunBytesTable(TEncodingConverter* c, const std::vector<ToBytesCase>& cases,
                   unsigned int terminatorWidth = 1) {
  for (const ToBytesCase& t : cases) {
    Result r = RunConvert(c, UnitsToBytes(t.source), t.targetSize);
    EXPECT_EQ(t.status, r.status) << t.what;
    EXPECT_EQ(t.consumed, r.consumed) << t.what;
    // Comparing the whole hex text also settles the length, so the written count needs no check of
    // its own here.
    EXPECT_EQ(Hex(t.expected), Hex(Bytes(r.out.begin(), r.out.begin() + r.written)))
        << t.what;
    CheckTerminator(r, terminatorWidth, t.terminated, t.what);
  }
}

TEST(UTF8ToUnicode, DecodesAndStopsAsDocumented) {
  ConverterPtr c(NEWUTF8TOUNICODEENCODINGCONVERTER());
  ASSERT_TRUE(c);
  // The pair row: F0 9F 98 80 is U+1F600; less 0x10000 that is 0xF600, whose upper ten bits give
  // 0xD800 + 0x3D = 0xD83D and lower ten 0xDC00 + 0x200 = 0xDE00. On size: "A" takes 2 bytes, so 5
  // leaves 3, too few for the 4-byte pair but enough for a terminator, hence NLS_BUFFER_TOO_SMALL.
  // With 3, one byte is left, no terminator fits, and the status is NLS_RESULT_TRUNCATED. The same
  // status comes back when all input was consumed but the output left no room to terminate.
  RunUnitsTable(c.get(), {
      {"euro sign", {0xE2, 0x82, 0xAC}, 16, {0x20AC}, 3, NLS_SUCCESS, true},
      {"two bytes", {0x63, 0xC3, 0xA9}, 16, {0x63, 0xE9}, 3, NLS_SUCCESS, true},
      {"astral as a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, 16, {0xD83D, 0xDE00}, 4,
       NLS_SUCCESS, true},
      {"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, 16, {0xDBFF, 0xDFFF}, 4, NLS_SUCCESS,
       true},
      {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 16, {0xFFFD}, 4, NLS_SUCCESS, true},
      {"five-byte form", {0xF8, 0x88, 0x80, 0x80, 0x80}, 16, {0xFFFD}, 5, NLS_SUCCESS, true},
      {"six-byte form", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 16, {0xFFFD}, 6, NLS_SUCCESS,
       true},
      {"cut-off sequence is not consumed", {0x41, 0xE2, 0x82}, 16, {0x41}, 1,
       NLS_INCOMPLETE_INPUT, true},
      {"lone lead byte at the end", {0xC3}, 16, {}, 0, NLS_INCOMPLETE_INPUT, true},
      {"empty source", {}, 2, {}, 0, NLS_SUCCESS, true},
      {"empty source, no room at all", {}, 0, {}, 0, NLS_RESULT_TRUNCATED, false},
      {"output fills exactly: no terminator", {0x41, 0x42}, 4, {0x41, 0x42}, 2,
       NLS_RESULT_TRUNCATED, false},
      {"next unit does not fit, nor the terminator", {0x41, 0x42}, 3, {0x41}, 1,
       NLS_RESULT_TRUNCATED, false},
      {"pair does not fit, terminator does", {0x41, 0xF0, 0x9F, 0x98, 0x80}, 5, {0x41}, 1,
       NLS_BUFFER_TOO_SMALL, true},
      {"pair fits exactly", {0x41, 0xF0, 0x9F, 0x98, 0x80}, 6, {0x41, 0xD83D, 0xDE00}, 5,
       NLS_RESULT_TRUNCATED, false},
      {"0 byte is text", {0x41, 0x00, 0x42}, 16, {0x41, 0x00, 0x42}, 3, NLS_SUCCESS, true},
  });
}

TEST(UnicodeToUTF8, EncodesAndStopsAsDocumented) {
  ConverterPtr c(NEWUNICODETOUTF8ENCODINGCONVERTER());
  ASSERT_TRUE(c);
  // A surrogate without its partner is encoded on its own as three bytes, so 0xD800 gives ED A0
  // 80. When a sequence does not fit, the status is NLS_INCOMPLETE_INPUT although the source is
  // whole: "A" and 0x20AC into 3 bytes leaves 2 after "A", the euro sign needs 3, so it stays
  // unconsumed and a terminator follows "A". With 4 bytes everything is consumed, yet the missing
  // terminator makes it NLS_RESULT_TRUNCATED.
  RunBytesTable(c.get(), {
      {"surrogate pair", {0xD83D, 0xDE00}, 16, {0xF0, 0x9F, 0x98, 0x80}, 4, NLS_SUCCESS, true},
      {"unpaired high surrogate then A", {0xD800, 0x0041}, 16, {0xED, 0xA0, 0x80, 0x41}, 4,
       NLS_SUCCESS, true},
      {"lone low surrogate", {0xDC00}, 16, {0xED, 0xB0, 0x80}, 2, NLS_SUCCESS, true},
      {"high surrogate ends the source", {0x41, 0xD83D}, 16, {0x41, 0xED, 0xA0, 0xBD}, 4,
       NLS_SUCCESS, true},
      {"length boundaries", {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, 32,
       {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}, 10, NLS_SUCCESS,
       true},
      {"empty source", {}, 1, {}, 0, NLS_SUCCESS, true},
      {"empty source, no room", {}, 0, {}, 0, NLS_RESULT_TRUNCATED, false},
      {"sequence does not fit", {0x41, 0x20AC}, 3, {0x41}, 2, NLS_INCOMPLETE_INPUT, true},
      {"sequence fills the destination", {0x41, 0x20AC}, 4, {0x41, 0xE2, 0x82, 0xAC}, 4,
       NLS_RESULT_TRUNCATED, false},
      {"nothing fits", {0x20AC}, 2, {}, 0, NLS_INCOMPLETE_INPUT, true},
  });
}

TEST(UnicodeToUTF8, OddTrailingByteIsNotConsumed) {
  ConverterPtr c(NEWUNICODETOUTF8ENCODINGCONVERTER());
  Bytes source = UnitsToBytes({0x41});
  // The third byte is half a unit. It is reported as NLS_RESULT_TRUNCATED even though 8 bytes of
  // destination leave plenty of room.
  source.push_back(0x42);
  Result r = RunConvert(c.get(), source, 8);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, r.status);
  EXPECT_EQ(2u, r.consumed);
  EXPECT_EQ(1u, r.written);
}

TEST(UTF8Converters, RefuseMissingArguments) {
  ConverterPtr decoder(NEWUTF8TOUNICODEENCODINGCONVERTER());
  ConverterPtr encoder(NEWUNICODETOUTF8ENCODINGCONVERTER());
  unsigned char out[8];
  unsigned int written, consumed;
  // Usable by both converters: two ASCII bytes for the decoder, one whole unit for the encoder.
  // Each call below nulls exactly one pointer and keeps both sizes non-zero, so that pointer alone
  // accounts for the refusal.
  const unsigned char in[2] = {0x41, 0};
  for (TEncodingConverter* c : {decoder.get(), encoder.get()}) {
    EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(nullptr, &written, 8, in, 2, &consumed));
    EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, nullptr, 8, in, 2, &consumed));
    EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, &written, 8, nullptr, 2, &consumed));
    EXPECT_EQ(NLS_PARAM_ERROR, c->Convert(out, &written, 8, in, 2, nullptr));
  }
}

// The three published UTF-8 tables, checked against the bit patterns they
// stand for rather than against a copy of themselves.
TEST(UTF8Tables, MatchTheirBitPatterns) {
  for (int b = 0; b < 256; ++b) {
    // Continuation bytes 0x80 to 0xBF count as 0, like ASCII, and 0xFE and 0xFF fall into the last
    // class with 5.
    int trailing = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
    EXPECT_EQ(trailing, bytesFromUTF8[b]) << b;
  }
  for (int n = 0; n < 6; ++n) {
    // The lead byte's marks of an (n+1)-byte sequence, then 0x80 for each
    // continuation byte, accumulated as the decoder does.
    uint32_t lead = n == 0 ? 0 : (0xFF00u >> (n + 1)) & 0xFF;
    // For n = 1 the lead is 0xC0 and the offset (0xC0 << 6) + 0x80 = 0x3080. Subtracting it from
    // the raw sum of C3 A9, (0xC3 << 6) + 0xA9 = 0x3169, leaves 0xE9. For n = 5 the arithmetic
    // wraps at 32 bits: the lead's marks are shifted out entirely and 0x82082080 remains.
    uint32_t offset = lead;
    for (int k = 0; k < n; ++k) offset = (offset << 6) + 0x80;
    EXPECT_EQ(offset, offsetsFromUTF8[n]) << n;
    // This table is indexed by sequence length, the other two by the number of trailing bytes,
    // hence n + 1. Entry 0 is not checked.
    EXPECT_EQ(lead, firstByteMark[n + 1]) << n;
  }
}

TEST(UCS4Converters, ConvertWholeUnits) {
  ConverterPtr toUCS2(NEWUCS4TOUNICODEENCODINGCONVERTER());
  ASSERT_TRUE(toUCS2);
  // Copies the values in the machine's own byte order, which is what the converter is expected to
  // read.
  auto ucs4 = [](std::vector<uint32_t> v) {
    Bytes b(v.size() * 4);
    memcpy(b.data(), v.data(), b.size());
    return b;
  };
  // Six bytes: one whole unit and the first half of another, which must stay unconsumed.
  Bytes partial = ucs4({0x41});
  partial.push_back(0x42);
  partial.push_back(0x00);
  // Unlike the UTF-8 decoder, this converter writes a unit only if the terminator still fits
  // behind it. With 4 bytes, 0x41 and the terminator fill the room, so 0x42 is left over.
  RunUnitsTable(toUCS2.get(), {
      {"low 16 bits of an astral value", ucs4({0x1F600}), 16, {0xF600}, 4, NLS_SUCCESS, true},
      {"two units", ucs4({0x41, 0x3042}), 16, {0x41, 0x3042}, 8, NLS_SUCCESS, true},
      {"trailing partial unit", partial, 16, {0x41}, 4, NLS_RESULT_TRUNCATED, true},
      {"room for one unit and the terminator", ucs4({0x41, 0x42}), 4, {0x41}, 4,
       NLS_RESULT_TRUNCATED, true},
      {"room for the terminator only", ucs4({0x41}), 3, {}, 0, NLS_RESULT_TRUNCATED, true},
  });

  ConverterPtr toUCS4(NEWUNICODETOUCS4ENCODINGCONVERTER());
  ASSERT_TRUE(toUCS4);
  struct Case {
    Units source;
    unsigned int targetSize;
    std::vector<uint32_t> expected;
    unsigned int consumed;
    int status;
  };
  // Each unit is widened separately, so a surrogate stays a value of its own. A unit needs 4 bytes
  // plus 4 for the terminator: 8 bytes take one unit, 7 take none but still get the terminator.
  const Case cases[] = {
      {{0x41, 0xD83D}, 16, {0x41, 0xD83D}, 4, NLS_SUCCESS},
      {{0x41, 0x42}, 8, {0x41}, 2, NLS_RESULT_TRUNCATED},
      {{0x41}, 7, {}, 0, NLS_RESULT_TRUNCATED},
  };
  for (const Case& t : cases) {
    Result r = RunConvert(toUCS4.get(), UnitsToBytes(t.source), t.targetSize);
    EXPECT_EQ(t.status, r.status);
    EXPECT_EQ(t.consumed, r.consumed);
    // Must hold before the copy below, since got has room for exactly the expected values and one
    // terminator.
    ASSERT_EQ(t.expected.size() * 4, r.written);
    std::vector<uint32_t> got(t.expected.size() + 1);
    memcpy(got.data(), r.out.data(), r.written + 4);  // the 32-bit terminator too
    EXPECT_EQ(0u, got.back());
    got.pop_back();
    EXPECT_EQ(t.expected, got);
  }
}

TEST(UnicodeToEUCS, EscapesEverythingButPrintableASCII) {
  ConverterPtr c(NEWUNICODETOEUCSENCODINGCONVERTER());
  ASSERT_TRUE(c);
  // The converter wants 8 free bytes before every unit, even one that would come out as a single
  // byte. With 13 bytes the first escape leaves 7 and it stops; with 8 the escape leaves 2, and
  // the "A" is not written.
  RunBytesTable(c.get(), {
      {"e acute", {0xE9}, 16, B("\\u00E9"), 2, NLS_SUCCESS, true},
      {"upper-case digits", {0xABCD}, 16, B("\\uABCD"), 2, NLS_SUCCESS, true},
      {"backslash is not escaped", {0x5C, 0x41}, 16, B("\\A"), 4, NLS_SUCCESS, true},
      {"tab, line feed, carriage return", {0x09, 0x0A, 0x0D}, 16, B("\t\n\r"), 6, NLS_SUCCESS,
       true},
      {"other controls and DEL", {0x00, 0x08, 0x7F}, 32, B("\\u0000\\u0008\\u007F"), 6,
       NLS_SUCCESS, true},
      {"stops when 7 bytes or fewer remain", {0xE9, 0xE9}, 13, B("\\u00E9"), 2,
       NLS_RESULT_TRUNCATED, true},
      {"8 bytes of room take one escape", {0xE9, 0x41}, 8, B("\\u00E9"), 2,
       NLS_RESULT_TRUNCATED, true},
  });
}

TEST(EUCSToUnicode, DecodesEscapes) {
  ConverterPtr c(NEWEUCSTOUNICODEENCODINGCONVERTER());
  ASSERT_TRUE(c);
  // A backslash followed by anything but u is taken together with that byte, so in the
  // two-backslash row the second cannot start an escape. The two are also written together: after
  // "A" in 7 bytes, 5 remain, but the pair and the terminator need 6, so the backslash is not
  // consumed either.
  RunUnitsTable(c.get(), {
      {"several u", B("\\uuu0041"), 32, {0x41}, 8, NLS_SUCCESS, true},
      {"lower-case digits", B("\\u00e9x"), 32, {0xE9, 'x'}, 7, NLS_SUCCESS, true},
      {"backslash and another byte", B("\\x"), 32, {'\\', 'x'}, 2, NLS_SUCCESS, true},
      {"two backslashes stay text", B("\\\\u0041"), 32,
       {'\\', '\\', 'u', '0', '0', '4', '1'}, 7, NLS_SUCCESS, true},
      // The byte that ends a short escape is text of its own.
      {"short escape", B("\\u41;B"), 32, {0x41, ';', 'B'}, 6, NLS_SUCCESS, true},
      {"escape without digits", B("\\uz"), 32, {0x0000, 'z'}, 3, NLS_SUCCESS, true},
      {"at most four digits", B("\\u00411"), 32, {0x41, '1'}, 7, NLS_SUCCESS, true},
      // An escape cut off by the end of the source waits for the rest.
      {"cut-off escape", B("A\\u00"), 32, {'A'}, 1, NLS_RESULT_TRUNCATED, true},
      {"cut-off escape without digits", B("A\\uu"), 32, {'A'}, 1, NLS_RESULT_TRUNCATED, true},
      {"backslash at the end", B("A\\"), 32, {'A'}, 1, NLS_RESULT_TRUNCATED, true},
      // A unit needs its own 2 bytes and the terminator's 2.
      {"odd destination", B("AB"), 5, {'A'}, 1, NLS_RESULT_TRUNCATED, true},
      {"even destination", B("AB"), 6, {'A', 'B'}, 2, NLS_SUCCESS, true},
      {"pair needs room for both", B("A\\x"), 7, {'A'}, 1, NLS_RESULT_TRUNCATED, true},
      {"room for nothing", B("A"), 1, {}, 0, NLS_RESULT_TRUNCATED, false},
  });
}

TEST(UTF8Detector, CountsSequencesIntoThePreparedRecord) {
  // The detector is freed through its own release method, so the smart pointer needs a custom
  // deleter instead of delete.
  std::unique_ptr<TEncodingDetector, void (*)(TEncodingDetector*)> d(
      NEWUTF8ENCODINGDETECTOR(), [](TEncodingDetector* p) { p->ReleaseEncodingDetector(); });
  ASSERT_TRUE(d);
  char name[64];
  EXPECT_STREQ("UTF_8", d->DetectorEncoding(name));

  struct Case {
    const char* what;
    Bytes data;
    unsigned int hits;
    unsigned int invalid;
  };
  // ASCII adds to neither count, and only complete multi-byte sequences are hits. A sequence cut
  // off by the end counts as invalid here, whereas the decoder reports it as incomplete input.
  const Case cases[] = {
      {"caf + e acute", {0x63, 0x61, 0x66, 0xC3, 0xA9}, 1, 0},
      {"bad continuation", {0xC3, 0x28}, 0, 1},
      {"two, three and four bytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 3, 0},
      {"cut off by the end", {0xC3, 0xA9, 0xE2, 0x82}, 1, 1},
      {"scan ends at the first invalid byte", {0xF8, 0xC3, 0xA9}, 0, 1},
      {"lone continuation byte", {0x41, 0x80, 0xC3, 0xA9}, 0, 1},
      {"ASCII only", {0x41, 0x42}, 0, 0},
  };
  for (const Case& t : cases) {
    // The starting numbers all differ, so overwriting a count or adding to the wrong field would
    // show. The first row must turn hits from 10 into 11 and leave 20 and 77 alone.
    _NLS_AUTO_DETECT_RESULT r = {"caller", 10, 77, 20};
    // Invalid data is no error: the call still succeeds, and the verdict lies only in the counts.
    EXPECT_EQ(NLS_SUCCESS,
              d->DetectBufferEncoding(reinterpret_cast<const char*>(t.data.data()),
                                      static_cast<unsigned int>(t.data.size()), &r))
        << t.what;
    // Counts are added to what the caller put there; the rest is untouched.
    EXPECT_EQ(10 + t.hits, r.hits) << t.what;
    EXPECT_EQ(20 + t.invalid, r.invalid) << t.what;
    EXPECT_EQ(77u, r.reserved) << t.what;
    EXPECT_STREQ("caller", r.name) << t.what;
  }
  _NLS_AUTO_DETECT_RESULT r = {nullptr, 0, 0, 0};
  // An empty buffer is accepted, and so is a record whose name is null; only the missing record on
  // the next line is refused.
  EXPECT_EQ(NLS_SUCCESS, d->DetectBufferEncoding("", 0, &r));
  EXPECT_EQ(NLS_PARAM_ERROR, d->DetectBufferEncoding("A", 1, nullptr));
}

}  // namespace
