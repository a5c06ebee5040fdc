// UTF-7 and modified UTF-7 (IMAP) converters: the documented examples,
// malformed input, full destinations, and the run that the IMAP form keeps
// open from one call to the next.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nls/algofact.h"
#include "nls/nlsstatus.h"
#include "nls/utf7cn.h"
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

// Takes the bytes of the string without its terminator, so the size handed to the converter is the
// length of the visible text.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// For ASCII only. Where char is signed, a byte such as 0xC3 would widen to 0xFFC3, so the cases
// below write 8-bit units as numbers.
Units U(const std::string& ascii) { return Units(ascii.begin(), ascii.end()); }

// The first argument is taken by value, so constants such as kSmiley stay unchanged and calls can
// be nested.
Units Cat(Units a, const Units& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Kept first in this file so that it makes the first UTF-7 converters of
// the process: the threads race to build the character classes, and every
// one must see them complete.
TEST(UTF7Classes, BuiltOnceWhenThreadsConstructAtOnce) {
  const int kThreads = 8;
  // Sized before the threads start; each thread writes only its own int, so no lock is needed, and
  // the main thread reads them after the joins. A vector of bool would not do, as neighbouring
  // elements share a byte.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      // Odd threads use the IMAP form and even ones plain UTF-7, so both kinds of constructor run
      // at the same time.
      const bool imap = t % 2 == 1;
      ConverterPtr enc(imap ? NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER()
                            : NEWUNICODETOUTF7ENCODINGCONVERTER());
      ConverterPtr dec(imap ? NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER()
                            : NEWUTF7TOUNICODEENCODINGCONVERTER());
      // Holds the escape characters of both forms, '+' and '&', and non-ASCII units between direct
      // ones, so incomplete character classes would be likely to change the round trip.
      const Units text = {'a', '+', '&', 0x263A, '!', 0x53F0};
      Result e = RunConvert(enc.get(), UnitsToBytes(text), 64);
      // Only the written bytes are passed on; the output buffer may hold more than the text.
      Result d = RunConvert(dec.get(), Bytes(e.out.begin(), e.out.begin() + e.written), 64);
      if (e.status != NLS_SUCCESS || d.status != NLS_SUCCESS ||
          BytesToUnits(d.out.data(), d.written) != text)
        ++failures[t];
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
}

// Sizes and consumed counts are in bytes, while the expected text is in units of two bytes: a
// target of 16 holds eight units.
struct DecodeCase {
  const char* what;
  std::string source;
  unsigned int targetSize;
  Units expected;
  unsigned int consumed;
  int status;
};

// Here the source is in units but consumed counts bytes, so three units taken read as 6.
struct EncodeCase {
  const char* what;
  Units source;
  unsigned int targetSize;
  std::string expected;
  unsigned int consumed;
  int status;
};

// One converter serves the whole table. The Reset before each case keeps an open run or leftover
// bits from leaking into the next one.
void RunDecodeTable(TEncodingConverter* c, const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& t : cases) {
    c->Reset();
    Result r = RunConvert(c, B(t.source), t.targetSize);
    EXPECT_EQ(t.status, r.status) << t.what;
    EXPECT_EQ(t.consumed, r.consumed) << t.what;
    EXPECT_EQ(t.expected, BytesToUnits(r.out.data(), r.written)) << t.what;
    // If two more bytes fit and the result was not truncated, a zero unit must follow the text. It
    // is not included in the written count.
    if (r.written + 2 <= t.targetSize && r.status != NLS_RESULT_TRUNCATED) {
      EXPECT_EQ(0, r.out[r.written]) << t.what;
      EXPECT_EQ(0, r.out[r.written + 1]) << t.what;
    }
  }
}

void RunEncodeTable(TEncodingConverter* c, const std::vector<EncodeCase>& cases) {
  for (const EncodeCase& t : cases) {
    c->Reset();
    Result r = RunConvert(c, UnitsToBytes(t.source), t.targetSize);
    EXPECT_EQ(t.status, r.status) << t.what;
    EXPECT_EQ(t.consumed, r.consumed) << t.what;
    EXPECT_EQ(t.expected, std::string(r.out.begin(), r.out.begin() + r.written)) << t.what;
    // The encoder's terminator is a single zero byte. It is expected whenever one byte is left,
    // also after a truncated or failed call.
    if (r.written < t.targetSize) {
      EXPECT_EQ(0, r.out[r.written]) << t.what;
    }
  }
}

const Units kSmiley = {0x263A};
const Units kNihongo = {0x65E5, 0x672C, 0x8A9E};

TEST(UTF7ToUnicode, DecodesRunsAndReportsMalformedInput) {
  ConverterPtr c(NEWUTF7TOUNICODEENCODINGCONVERTER());
  ASSERT_TRUE(c);
  // Jjo is 9, 35, 40, in bits 001001 100011 101000: sixteen bits make 0x263A and two zero bits are
  // padding. AGE likewise gives 0x61. AGF leaves 01 as padding, so the unit is kept but the input
  // is reported as invalid. AG has only 12 bits and yields no unit. When a run does not fit, a
  // call that has already produced output returns NLS_RESULT_TRUNCATED, one that has not returns
  // NLS_BUFFER_TOO_SMALL.
  RunDecodeTable(c.get(), {
      {"Hi Mom", "Hi Mom -+Jjo--!", 64, Cat(Cat(U("Hi Mom -"), kSmiley), U("-!")), 15,
       NLS_SUCCESS},
      {"plus sign", "+-", 16, U("+"), 2, NLS_SUCCESS},
      {"three kanji", "+ZeVnLIqe-", 16, kNihongo, 10, NLS_SUCCESS},
      {"zero pad bits, run ended by the source", "+AGE", 16, {0x61}, 4, NLS_SUCCESS},
      {"run ended by a direct character", "+AGE.", 16, {0x61, '.'}, 5, NLS_SUCCESS},
      {"non-zero pad bits", "+AGF", 16, {0x61}, 4, NLS_INVALID_INPUT},
      {"run without a unit, closed by a dash", "+AG-x", 16, U("x"), 5, NLS_INVALID_INPUT},
      {"run without a unit, closed by another byte", "+!", 16, U("!"), 2, NLS_INVALID_INPUT},
      {"plus at the end", "A+", 16, U("A"), 2, NLS_INVALID_INPUT},
      {"8-bit byte goes on", "A\xC3" "B", 16, {'A', 0xC3, 'B'}, 3, NLS_INVALID_INPUT},
      {"8-bit byte ends a run", "+AGE\xC3", 16, {0x61, 0xC3}, 5, NLS_INVALID_INPUT},
      // A later call could not continue inside a run, so a run that does not
      // fit is given back whole.
      {"run does not fit", "A+ZeVnLIqe-", 6, U("A"), 1, NLS_RESULT_TRUNCATED},
      {"run never fits", "+ZeVnLIqe-", 4, {}, 0, NLS_BUFFER_TOO_SMALL},
      {"plus-dash does not fit", "A+-", 2, U("A"), 1, NLS_RESULT_TRUNCATED},
      {"direct text fills the destination", "ABC", 4, U("AB"), 2, NLS_RESULT_TRUNCATED},
  });
}

TEST(UnicodeToUTF7, EncodesWhatMustBeEncoded) {
  ConverterPtr c(NEWUNICODETOUTF7ENCODINGCONVERTER());
  ASSERT_TRUE(c);
  // A run needs its closing dash only before a dash or a base64 character: '!' ends it by itself,
  // 'A' would be read as part of it. With room 6 the first kanji takes "+ZeU-", 5 bytes, and two
  // would take 8. In the surrogate case all three units need 10 bytes against a room of 9; the
  // first half alone would fit in 8, yet the pair is held back. "AB" in 2 bytes counts as
  // truncated because no terminator fits.
  RunEncodeTable(c.get(), {
      {"plus sign", U("A+B"), 16, "A+-B", 6, NLS_SUCCESS},
      {"dash after a run", Cat(kSmiley, U("-")), 16, "+Jjo--", 4, NLS_SUCCESS},
      {"character outside base64 after a run", Cat(kSmiley, U("!")), 16, "+Jjo!", 4,
       NLS_SUCCESS},
      {"base64 letter after a run", Cat(kSmiley, U("A")), 16, "+Jjo-A", 4, NLS_SUCCESS},
      {"run at the end of the text", kNihongo, 16, "+ZeVnLIqe", 6, NLS_SUCCESS},
      {"optionally direct and white space", U("!#$ \t\r\n@"), 16, "!#$ \t\r\n@", 16,
       NLS_SUCCESS},
      {"backslash and tilde are encoded", U("\\~"), 16, "+AFwAfg", 4, NLS_SUCCESS},
      {"plus inside a run", {0x263A, '+', 0x263A}, 32, "+JjoAKyY6", 6, NLS_SUCCESS},
      {"output fills exactly", U("AB"), 2, "AB", 4, NLS_RESULT_TRUNCATED},
      // A unit is taken only with room to close its run; a run cut short is
      // closed so that the next call's output can follow it.
      {"run cut short is closed", kNihongo, 6, "+ZeU-", 2, NLS_RESULT_TRUNCATED},
      {"no room to open a run", Cat(U("A"), kSmiley), 4, "A", 2, NLS_RESULT_TRUNCATED},
      {"plus-dash needs two bytes", U("A+"), 2, "A", 2, NLS_RESULT_TRUNCATED},
      // Half a character is never left to the next call.
      {"surrogate pair is taken whole", {0x263A, 0xD83D, 0xDE00}, 9, "+Jjo-", 2,
       NLS_RESULT_TRUNCATED},
  });
}

TEST(ModifiedUTF7, MailboxNamesBothWays) {
  ConverterPtr enc(NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER());
  ConverterPtr dec(NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER());
  ASSERT_TRUE(enc);
  ASSERT_TRUE(dec);
  const Units mailbox = Cat(U("~peter/mail/"), {0x53F0, 0x5317});
  // The IMAP form writes ',' for value 63: 0x53F0 is 010100 111111 0000 plus two zero bits, that
  // is U, comma, A. Its runs are always closed by a dash, even at the end of the text. An '&'
  // cannot stay inside a run, so the run is closed, "&-" is written and a new run is opened.
  RunEncodeTable(enc.get(), {
      {"ampersand", U("&"), 16, "&-", 2, NLS_SUCCESS},
      {"mailbox name", mailbox, 64, "~peter/mail/&U,BTFw-", 28, NLS_SUCCESS},
      {"ampersand inside a run", {0x53F0, '&', 0x5317}, 32, "&U,A-&-&Uxc-", 6, NLS_SUCCESS},
      {"controls are encoded", U("\t"), 16, "&AAk-", 2, NLS_SUCCESS},
      {"direct text fills exactly", U("AB"), 2, "AB", 4, NLS_RESULT_TRUNCATED},
      {"run cannot close, terminator fits", Cat({0x53F0}, U("A")), 4, "&U,", 2,
       NLS_BUFFER_TOO_SMALL},
      {"ampersand needs two bytes", U("A&"), 2, "A", 2, NLS_BUFFER_TOO_SMALL},
  });
  // A second '&' ends the open run and starts another one without a dash between them. As in plain
  // UTF-7, bad padding and 8-bit bytes are reported while their units are still delivered.
  RunDecodeTable(dec.get(), {
      {"ampersand", "&-", 16, U("&"), 2, NLS_SUCCESS},
      {"mailbox name", "~peter/mail/&U,BTFw-", 64, mailbox, 20, NLS_SUCCESS},
      {"ampersand ends a run and opens the next", "&U,BTFw&U,A-", 64, {0x53F0, 0x5317, 0x53F0},
       12, NLS_SUCCESS},
      {"non-zero pad bits", "&AGF-", 16, {0x61}, 5, NLS_INVALID_INPUT},
      {"8-bit byte", "A\xE9", 16, {'A', 0xE9}, 2, NLS_INVALID_INPUT},
  });
}

TEST(ModifiedUTF7, RunStaysOpenAcrossCalls) {
  ConverterPtr dec(NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER());
  auto* decoder = static_cast<TModifiedUTF7ToUnicodeConverter*>(dec.get());
  // The four characters U,BT carry 24 bits. The first 16 give 0x53F0; the other 8, 0x53, are the
  // upper half of the next unit and wait in the converter, although all 6 source bytes count as
  // consumed.
  Result first = RunConvert(dec.get(), B("A&U,BT"), 32);
  EXPECT_EQ(NLS_SUCCESS, first.status);
  EXPECT_EQ(6u, first.consumed);
  EXPECT_EQ(Units({'A', 0x53F0}), BytesToUnits(first.out.data(), first.written));
  EXPECT_EQ(1u, decoder->ShiftFlag());
  // F and w add 000101 110000. Together with the waiting 0x53 this gives 0x5317 and four zero
  // padding bits, and the dash then closes the run. The result is right only if the same converter
  // gets both calls in order.
  Result second = RunConvert(dec.get(), B("Fw-B"), 32);
  EXPECT_EQ(NLS_SUCCESS, second.status);
  EXPECT_EQ(Units({0x5317, 'B'}), BytesToUnits(second.out.data(), second.written));
  EXPECT_EQ(0u, decoder->ShiftFlag());

  // Reset forgets the open run: the rest is read as plain text.
  RunConvert(dec.get(), B("&U,BT"), 32);
  // After Reset the same "Fw-" is no longer base64 but three direct characters, so a caller that
  // starts a new text has to reset first.
  dec->Reset();
  EXPECT_EQ(0u, decoder->ShiftFlag());
  Result fresh = RunConvert(dec.get(), B("Fw-"), 32);
  EXPECT_EQ(U("Fw-"), BytesToUnits(fresh.out.data(), fresh.written));

  // The encoder keeps a run it could not close, with its unwritten bits.
  ConverterPtr enc(NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER());
  auto* encoder = static_cast<TUnicodeToModifiedUTF7Converter*>(enc.get());
  // Both units are consumed, but 4 bytes hold only '&' and three characters, 18 of the 32 bits.
  // The remaining 14 bits stay in the converter. Plain UTF-7 differs here: it closes the run and
  // leaves the source unit unconsumed.
  Result full = RunConvert(enc.get(), UnitsToBytes({0x53F0, 0x5317}), 4);
  EXPECT_EQ(NLS_RESULT_TRUNCATED, full.status);
  EXPECT_EQ(4u, full.consumed);
  EXPECT_EQ("&U,B", std::string(full.out.begin(), full.out.begin() + full.written));
  EXPECT_EQ(1u, encoder->ShiftFlag());
  // An empty source flushes what is waiting: 14 bits make T, F and w, the last filled up with four
  // zero bits, followed by the dash. Without such a call the end of the text would be lost.
  Result rest = RunConvert(enc.get(), Bytes(), 16);
  EXPECT_EQ(NLS_SUCCESS, rest.status);
  EXPECT_EQ("TFw-", std::string(rest.out.begin(), rest.out.begin() + rest.written));
  EXPECT_EQ(0u, encoder->ShiftFlag());
}

TEST(UTF7Converters, NamesAndNumbers) {
  struct Case {
    TEncodingConverter* (*factory)(void);
    const char* source;
    const char* target;
    uint16_t setId;
    uint16_t growth;
    uint8_t direction;
  };
  // The numbers are fixed per class and do not follow from the role: the IMAP decoder carries the
  // same 290, 6 and 1 as the encoders.
  const Case cases[] = {
      {NEWUTF7TOUNICODEENCODINGCONVERTER, "UNICODE-1-1-UTF-7", "ISO-10646-UCS-2", 547, 2, 0},
      {NEWUNICODETOUTF7ENCODINGCONVERTER, "ISO-10646-UCS-2", "UNICODE-1-1-UTF-7", 290, 6, 1},
      {NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER, "IMAP-MODIFIED-UTF-7", "ISO-10646-UCS-2",
       290, 6, 1},
      {NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER, "ISO-10646-UCS-2", "IMAP-MODIFIED-UTF-7",
       290, 6, 1},
  };
  for (const Case& t : cases) {
    ConverterPtr c(t.factory());
    ASSERT_TRUE(c);
    EXPECT_EQ(NLS_SUCCESS, c->GetStatus());
    EXPECT_STREQ(t.source, c->SourceName());
    EXPECT_STREQ(t.target, c->TargetName());
    EXPECT_EQ(t.setId, c->SetId());
    EXPECT_EQ(t.growth, c->GrowthFactor());
    EXPECT_EQ(t.direction, c->Direction());
    // Direction plays no part: the converter decodes or encodes by class.
    unsigned int size = 0;
    // The size depends on the length alone, so a null source is accepted. Ten bytes need 10 * 2 +
    // 2 = 22 for the plain decoder and 10 * 6 + 2 = 62 for the other three; the extra 2 is added
    // even where the output is bytes.
    c->TargetBufferSize(nullptr, 10, &size);
    EXPECT_EQ(10u * t.growth + 2, size);
  }
}

}  // namespace
