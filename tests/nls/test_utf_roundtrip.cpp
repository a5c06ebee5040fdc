// Round trips of one mixed text through every transformation format and
// through ISO-2022-JP; streaming: the text split at every position into two
// calls, and converted through destinations of every small size, gives the
// same result as one call. Also the factories' names, numbers and group
// initialisation, and cross-checks against the C library's iconv.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "nls/algofact.h"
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

// ASCII with the characters UTF-7 treats specially, Latin-1, kana, kanji,
// half-width katakana and an astral character (as a surrogate pair).
const Units kMixed = {'A', '+', '&', '-', '\\', '~', ' ', 0xE9, 0x3042, 0x30AB, 0x6F22,
                      0xFF71, 0xD83D, 0xDE00, 'z', '\n'};
// The part of it that Shift_JIS, and so ISO-2022-JP, can carry.
const Units kJapanese = {'A', ' ', 0x3042, 0x30AB, 0x6F22, 0xFF71, 0xFF9F, 'z', '\n', 0x3044};

// Converts a whole text, calling again with the unconsumed rest for as long
// as the converter makes progress; with an empty rest it is called once
// more if it did not report success (a converter may still hold a run).
// Besides NLS_RESULT_TRUNCATED, a full destination is reported as
// NLS_BUFFER_TOO_SMALL or, by the UTF-8 encoder, NLS_INCOMPLETE_INPUT.
Bytes Drain(TEncodingConverter* c, const Bytes& source, unsigned int targetSize) {
  Bytes out;
  size_t pos = 0;
  int idle = 0;
  while (idle < 3) {
    Bytes rest(source.begin() + static_cast<long>(pos), source.end());
    Result r = RunConvert(c, rest, targetSize);
    bool goesOn = r.status >= NLS_SUCCESS || r.status == NLS_BUFFER_TOO_SMALL ||
                  r.status == NLS_INCOMPLETE_INPUT;
    EXPECT_TRUE(goesOn) << r.status << " with size " << targetSize << " at " << pos;
    if (!goesOn) break;
    out.insert(out.end(), r.out.begin(), r.out.begin() + r.written);
    pos += r.consumed;
    if (pos == source.size() && r.status == NLS_SUCCESS) return out;
    idle = (r.consumed == 0 && r.written == 0) ? idle + 1 : 0;
  }
  ADD_FAILURE() << "no progress with destination size " << targetSize;
  return out;
}

Bytes Whole(TEncodingConverter* c, const Bytes& source) {
  c->Reset();
  Result r = RunConvert(c, source, static_cast<unsigned int>(source.size() * 8 + 16));
  EXPECT_EQ(NLS_SUCCESS, r.status);
  EXPECT_EQ(source.size(), r.consumed);
  return Bytes(r.out.begin(), r.out.begin() + r.written);
}

struct Pair {
  const char* name;
  TEncodingConverter* (*encoder)(void);
  TEncodingConverter* (*decoder)(void);
  const Units* text;
};

const Pair kPairs[] = {
    {"UTF-8", NEWUNICODETOUTF8ENCODINGCONVERTER, NEWUTF8TOUNICODEENCODINGCONVERTER, &kMixed},
    {"UTF-7", NEWUNICODETOUTF7ENCODINGCONVERTER, NEWUTF7TOUNICODEENCODINGCONVERTER, &kMixed},
    {"modified UTF-7", NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER,
     NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER, &kMixed},
    {"UCS-4", NEWUNICODETOUCS4ENCODINGCONVERTER, NEWUCS4TOUNICODEENCODINGCONVERTER, &kMixed},
    {"escaped Unicode", NEWUNICODETOEUCSENCODINGCONVERTER, NEWEUCSTOUNICODEENCODINGCONVERTER,
     &kMixed},
    {"ISO-2022-JP", NEWUNICODETOISO2022JPENCODINGCONVERTER,
     NEWISO2022JPTOUNICODEENCODINGCONVERTER, &kJapanese},
};

TEST(RoundTrip, EveryFormatGivesTheTextBack) {
  for (const Pair& p : kPairs) {
    ConverterPtr enc(p.encoder());
    ConverterPtr dec(p.decoder());
    ASSERT_TRUE(enc && dec) << p.name;
    Bytes encoded = Whole(enc.get(), UnitsToBytes(*p.text));
    Bytes decoded = Whole(dec.get(), encoded);
    EXPECT_EQ(*p.text, BytesToUnits(decoded.data(), decoded.size())) << p.name;
  }
}

TEST(Streaming, SmallDestinationsGiveTheSameText) {
  // Every converter, fed again with what it did not consume, must come to
  // the same text whatever the destination size.
  for (const Pair& p : kPairs) {
    ConverterPtr enc(p.encoder());
    ConverterPtr dec(p.decoder());
    const Bytes text = UnitsToBytes(*p.text);
    const Bytes encoded = Whole(enc.get(), text);
    // From 16 bytes up: the longest UTF-7 run of the text makes 7 units,
    // and the stateless UTF-7 decoder cannot split a run between calls.
    for (unsigned int size = 16; size <= 40; ++size) {
      enc->Reset();
      Bytes pieces = Drain(enc.get(), text, size);
      Bytes back = Whole(dec.get(), pieces);
      EXPECT_EQ(*p.text, BytesToUnits(back.data(), back.size())) << p.name << " size " << size;
      dec->Reset();
      Bytes decoded = Drain(dec.get(), encoded, size);
      EXPECT_EQ(*p.text, BytesToUnits(decoded.data(), decoded.size()))
          << p.name << " size " << size;
    }
  }
}

TEST(Streaming, StatefulDecodersSplitAnywhere) {
  // The decoders that keep state between calls give byte for byte the
  // output of one call when the source is split at any position; the
  // UTF-8 decoder, which keeps nothing, gets the same by leaving a cut
  // sequence unconsumed.
  const Pair* stateful[] = {&kPairs[0], &kPairs[2], &kPairs[5]};
  for (const Pair* p : stateful) {
    ConverterPtr enc(p->encoder());
    ConverterPtr dec(p->decoder());
    const Bytes encoded = Whole(enc.get(), UnitsToBytes(*p->text));
    const Bytes whole = Whole(dec.get(), encoded);
    for (size_t split = 0; split <= encoded.size(); ++split) {
      dec->Reset();
      Bytes head(encoded.begin(), encoded.begin() + static_cast<long>(split));
      Result first = RunConvert(dec.get(), head, 256);
      EXPECT_TRUE(first.status == NLS_SUCCESS || first.status == NLS_INCOMPLETE_INPUT)
          << p->name << " split at " << split << ": " << first.status;
      Bytes tail(encoded.begin() + first.consumed, encoded.end());
      Result second = RunConvert(dec.get(), tail, 256);
      Bytes joined(first.out.begin(), first.out.begin() + first.written);
      joined.insert(joined.end(), second.out.begin(), second.out.begin() + second.written);
      EXPECT_EQ(Hex(whole), Hex(joined)) << p->name << " split at " << split;
      EXPECT_EQ(NLS_SUCCESS, second.status) << p->name << " split at " << split;
      EXPECT_EQ(tail.size(), second.consumed) << p->name << " split at " << split;
    }
  }
}

TEST(Streaming, EncodersSplitAnywhere) {
  // The stateful encoders end every complete call in their initial state,
  // so two calls give a text that decodes to the same characters. (Plain
  // UTF-7 keeps no state and may end a run at the end of its text without
  // a dash, so its separately encoded pieces are not meant to be joined.)
  for (const Pair& p : kPairs) {
    if (std::string(p.name) == "UTF-7") continue;
    ConverterPtr enc(p.encoder());
    ConverterPtr dec(p.decoder());
    const Bytes text = UnitsToBytes(*p.text);
    for (size_t split = 0; split <= text.size(); split += 2) {
      enc->Reset();
      Bytes joined = Whole(enc.get(), Bytes(text.begin(), text.begin() + static_cast<long>(split)));
      Result second = RunConvert(enc.get(), Bytes(text.begin() + static_cast<long>(split), text.end()),
                          256);
      EXPECT_EQ(NLS_SUCCESS, second.status);
      joined.insert(joined.end(), second.out.begin(), second.out.begin() + second.written);
      dec->Reset();
      Bytes back = Whole(dec.get(), joined);
      EXPECT_EQ(*p.text, BytesToUnits(back.data(), back.size())) << p.name << " split " << split;
    }
  }
}

// ---- factories --------------------------------------------------------

TEST(AlgorithmicFactories, NamesNumbersAndGroupInitialisation) {
  struct Case {
    TEncodingConverter* (*factory)(void);
    uint32_t* groupFlag;
    const char* source;
    const char* target;
    uint16_t setId;
    uint16_t growth;
    uint8_t direction;
  };
  const Case cases[] = {
      {NEWUTF8TOUNICODEENCODINGCONVERTER, &gStaticLibraryInitialized, "UTF-8",
       "ISO-10646-UCS-2", 290, 2, 0},
      {NEWUNICODETOUTF8ENCODINGCONVERTER, &gStaticLibraryInitialized, "ISO-10646-UCS-2",
       "UTF-8", 290, 4, 1},
      {NEWUCS4TOUNICODEENCODINGCONVERTER, &gStaticLibraryInitialized, "ISO-10646-UCS-4",
       "ISO-10646-UCS-2", 801, 2, 0},
      {NEWUNICODETOUCS4ENCODINGCONVERTER, &gStaticLibraryInitialized, "ISO-10646-UCS-2",
       "ISO-10646-UCS-4", 801, 4, 1},
      {NEWEUCSTOUNICODEENCODINGCONVERTER, &gStaticLibraryInitialized, "ESCAPED_UNICODE",
       "ISO-10646-UCS-2", 0, 2, 0},
      {NEWUNICODETOEUCSENCODINGCONVERTER, &gStaticLibraryInitialized, "ISO-10646-UCS-2",
       "ESCAPED_UNICODE", 0, 8, 1},
      {NEWUTF7TOUNICODEENCODINGCONVERTER, &gStaticLibraryInitialized, "UNICODE-1-1-UTF-7",
       "ISO-10646-UCS-2", 547, 2, 0},
      {NEWUNICODETOUTF7ENCODINGCONVERTER, &gStaticLibraryInitialized, "ISO-10646-UCS-2",
       "UNICODE-1-1-UTF-7", 290, 6, 1},
      {NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER, &gStaticLibraryInitialized,
       "IMAP-MODIFIED-UTF-7", "ISO-10646-UCS-2", 290, 6, 1},
      {NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER, &gStaticLibraryInitialized,
       "ISO-10646-UCS-2", "IMAP-MODIFIED-UTF-7", 290, 6, 1},
      {NEWISO2022JPTOUNICODEENCODINGCONVERTER, &gJPNLibraryInitialized, "ISO-2022-JP",
       "ISO-10646-UCS-2", 515, 2, 0},
      {NEWUNICODETOISO2022JPENCODINGCONVERTER, &gJPNLibraryInitialized, "ISO-10646-UCS-2",
       "ISO-2022-JP", 515, 2, 0},
  };
  for (const Case& t : cases) {
    *t.groupFlag = 0;
    ConverterPtr c(t.factory());
    ASSERT_TRUE(c) << t.source << " -> " << t.target;
    EXPECT_EQ(1u, *t.groupFlag) << t.source << " -> " << t.target;
    EXPECT_EQ(NLS_SUCCESS, c->GetStatus());
    EXPECT_STREQ(t.source, c->SourceName());
    EXPECT_STREQ(t.target, c->TargetName());
    EXPECT_EQ(t.setId, c->SetId()) << t.source << " -> " << t.target;
    EXPECT_EQ(t.growth, c->GrowthFactor()) << t.source << " -> " << t.target;
    EXPECT_EQ(t.direction, c->Direction()) << t.source << " -> " << t.target;
    EXPECT_EQ(0u, c->LibraryFlag());
    EXPECT_EQ(0u, c->TableCount());
  }
  // Each call makes a new object.
  ConverterPtr a(NEWUTF8TOUNICODEENCODINGCONVERTER());
  ConverterPtr b(NEWUTF8TOUNICODEENCODINGCONVERTER());
  EXPECT_NE(a.get(), b.get());

  gStaticLibraryInitialized = 0;
  TEncodingDetector* d = NEWUTF8ENCODINGDETECTOR();
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(1u, gStaticLibraryInitialized);
  d->ReleaseEncodingDetector();
}

// ---- cross-checks with iconv ---------------------------------------------

// Converts with the C library's iconv; false when it lacks the encoding.
bool Iconv(const char* to, const char* from, const Bytes& in, Bytes* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(in.size() * 8 + 64, 0);
  char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  size_t srcLeft = in.size();
  char* dst = reinterpret_cast<char*>(out->data());
  size_t dstLeft = out->size();
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  if (rc != static_cast<size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  out->resize(out->size() - dstLeft);
  return rc != static_cast<size_t>(-1) && srcLeft == 0;
}

TEST(CrossCheck, IconvReadsOurOutputAndWeReadIconvs) {
  // Our UCS-2 is in the platform's byte order and carries the astral
  // character as a surrogate pair, which is UTF-16 to iconv.
  uint16_t probe = 1;
  const char* utf16 =
      *reinterpret_cast<unsigned char*>(&probe) == 1 ? "UTF-16LE" : "UTF-16BE";
  struct Case {
    const char* name;
    const char* iconvName;
    size_t pair;
    const Units* text;
  };
  const Case cases[] = {
      {"UTF-8", "UTF-8", 0, &kMixed},
      {"UTF-7", "UTF-7", 1, &kMixed},
      {"modified UTF-7", "UTF-7-IMAP", 2, &kMixed},
      {"ISO-2022-JP", "ISO-2022-JP", 5, &kJapanese},
  };
  for (const Case& t : cases) {
    const Pair& p = kPairs[t.pair];
    ConverterPtr enc(p.encoder());
    ConverterPtr dec(p.decoder());
    Bytes text = UnitsToBytes(*t.text);
    if (t.pair == 5) {
      // iconv writes half-width katakana in ISO-2022-JP as full-width; the
      // stricter comparison is on what each side reads.
      text = UnitsToBytes({'A', 0x3042, 0x30AB, 0x6F22, 'z', '\n', 0x3044});
    }
    Bytes ours = Whole(enc.get(), text);
    Bytes theirs;
    if (!Iconv(t.iconvName, utf16, text, &theirs)) {
      ADD_FAILURE() << "iconv cannot write " << t.iconvName;
      continue;
    }
    Bytes readBack;
    ASSERT_TRUE(Iconv(utf16, t.iconvName, ours, &readBack)) << t.name << ": " << Hex(ours);
    EXPECT_EQ(Hex(text), Hex(readBack)) << t.name;
    Bytes decoded = Whole(dec.get(), theirs);
    EXPECT_EQ(Hex(text), Hex(decoded)) << t.name << " reading " << Hex(theirs);
  }
}

TEST(CrossCheck, WholeBasicPlaneAgainstIconv) {
  // Every code unit outside the surrogates, with a letter after every
  // eighth so that UTF-7 runs end and start at every bit offset. Backspace
  // is left out: this UTF-7 writes it directly, as white space, which
  // iconv's reader does not accept.
  Units plane;
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    if ((u >= 0xD800 && u <= 0xDFFF) || u == '\b') continue;
    plane.push_back(static_cast<uint16_t>(u));
    if (u % 8 == 0) plane.push_back('x');
  }
  const Bytes text = UnitsToBytes(plane);
  uint16_t probe = 1;
  const char* utf16 =
      *reinterpret_cast<unsigned char*>(&probe) == 1 ? "UTF-16LE" : "UTF-16BE";
  struct Case {
    const char* iconvName;
    size_t pair;
    bool sameBytes;  // one encoding only, so the bytes must agree
  };
  const Case cases[] = {{"UTF-8", 0, true}, {"UTF-7", 1, false}, {"UTF-7-IMAP", 2, false}};
  for (const Case& t : cases) {
    const Pair& p = kPairs[t.pair];
    ConverterPtr enc(p.encoder());
    ConverterPtr dec(p.decoder());
    Bytes ours = Whole(enc.get(), text);
    Bytes theirs;
    ASSERT_TRUE(Iconv(t.iconvName, utf16, text, &theirs)) << t.iconvName;
    if (t.sameBytes) {
      EXPECT_TRUE(ours == theirs) << t.iconvName;
    }
    Bytes readBack;
    ASSERT_TRUE(Iconv(utf16, t.iconvName, ours, &readBack)) << t.iconvName;
    EXPECT_TRUE(readBack == text) << t.iconvName;
    Bytes decoded = Whole(dec.get(), theirs);
    EXPECT_TRUE(decoded == text) << t.iconvName;
  }
}

}  // namespace
