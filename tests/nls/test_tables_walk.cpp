// The table-driven converters answer like the plane-by-plane walk over their
// UTables: every one- and two-byte sequence (and the three- and four-byte
// forms of the EUC sets) is read, and every code unit written, both by the
// converter and by a plain walk that tries the loaded planes in slot order
// with uReadCode/uWriteCode and a first-match UTableLookup. The converters
// use indexes derived from the tables; this shows they lose nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/tblfact.h"
#include "nls_convert_util.h"

namespace {

using nlstest::Bytes;
using nlstest::ConverterPtr;
using nlstest::Hex;
using nlstest::Units;

typedef TEncodingConverter* (*Factory)(void);

// The character at s[pos] by the walk: its unit and the bytes it takes.
void WalkOne(const uTableSet& p, const Bytes& s, size_t pos, uint16_t* unit, uint32_t* used) {
  const unsigned char b = s[pos];
  *unit = 0xFFFD;
  *used = 1;
  if (b < 0x20) {
    *unit = b;
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if (!p.tables[k] || b < p.info[k].firstLow || b > p.info[k].firstHigh) continue;
    uint16_t code, u;
    uint32_t n;
    if (!uReadCode(p.formats[k], s.data() + pos, static_cast<uint32_t>(s.size() - pos), &code,
                   &n))
      continue;
    if (UTableLookup(p.tables[k], code, &u)) {
      *unit = u;
      *used = n;
      return;
    }
  }
}

// Legacy bytes to units by the walk (no buffer limits).
Units WalkToUnicode(const uTableSet& p, const Bytes& s) {
  Units units;
  size_t pos = 0;
  while (pos < s.size() && s[pos] != 0) {
    uint16_t unit;
    uint32_t used;
    WalkOne(p, s, pos, &unit, &used);
    units.push_back(unit);
    pos += used;
  }
  return units;
}

// One unit to legacy bytes by the walk: the first plane whose From table maps
// it and whose first-byte range holds the written sequence's first byte.
Bytes WalkFromUnicode(const uTableSet& p, uint16_t u) {
  for (int k = 0; k < 4; ++k) {
    if (!p.tables[k]) continue;
    uint16_t code;
    if (!UTableLookup(p.tables[k], u, &code)) continue;
    unsigned char out[8];
    uint32_t n;
    if (!uWriteCode(p.formats[k], code, out, sizeof out, &n)) return {'?'};
    if (out[0] < p.info[k].firstLow || out[0] > p.info[k].firstHigh) continue;
    return Bytes(out, out + n);
  }
  return {static_cast<unsigned char>(u <= 0x20 ? u : '?')};
}

struct Pair {
  const char* name;
  Factory to, from;
};

const Pair kPairs[] = {
    {"Mac Roman", NEWMACROMANTOUNICODEENCODINGCONVERTER, NEWUNICODETOMACROMANENCODINGCONVERTER},
    {"Shift_JIS", NEWSJISTOUNICODEENCODINGCONVERTER, NEWUNICODETOSJISENCODINGCONVERTER},
    {"EUC-JP", NEWEUCJPTOUNICODEENCODINGCONVERTER, NEWUNICODETOEUCJPENCODINGCONVERTER},
    {"Big5", NEWBIG5TOUNICODEENCODINGCONVERTER, NEWUNICODETOBIG5ENCODINGCONVERTER},
    {"GB 2312", NEWGB23121TOUNICODEENCODINGCONVERTER, NEWUNICODETOGB23121ENCODINGCONVERTER},
    {"CNS 11643", NEWCNS116431TOUNICODEENCODINGCONVERTER, NEWUNICODETOCNS116431ENCODINGCONVERTER},
    {"KS C 5601", NEWKSC5601TOUNICODEENCODINGCONVERTER, NEWUNICODETOKSC5601ENCODINGCONVERTER},
    {"ISO 8859-2", NEWLATIN2TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN2ENCODINGCONVERTER},
    {"ISO 8859-3", NEWLATIN3TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN3ENCODINGCONVERTER},
    {"ISO 8859-4", NEWLATIN4TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN4ENCODINGCONVERTER},
    {"ISO 8859-5", NEWLATIN5TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN5ENCODINGCONVERTER},
    {"ISO 8859-6", NEWLATIN6TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN6ENCODINGCONVERTER},
    {"ISO 8859-7", NEWLATIN7TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN7ENCODINGCONVERTER},
    {"ISO 8859-8", NEWLATIN8TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN8ENCODINGCONVERTER},
    {"ISO 8859-9", NEWLATIN9TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN9ENCODINGCONVERTER},
    {"Symbol", NEWSYMBOLTOUNICODEENCODINGCONVERTER, NEWUNICODETOSYMBOLENCODINGCONVERTER},
    {"Dingbats", NEWDINGBATTOUNICODEENCODINGCONVERTER, NEWUNICODETODINGBATENCODINGCONVERTER},
};

TEST(TableWalk, ReadingAgreesWithPlaneWalk) {
  for (const Pair& pair : kPairs) {
    ConverterPtr c(pair.to());
    ASSERT_EQ(NLS_SUCCESS, c->GetStatus()) << pair.name;
    const uTableSet& planes = c->ToPlanes();
    std::vector<Bytes> sources;
    for (unsigned b0 = 1; b0 < 256; ++b0) {
      sources.push_back({static_cast<unsigned char>(b0)});
      for (unsigned b1 = 0; b1 < 256; ++b1)
        sources.push_back({static_cast<unsigned char>(b0), static_cast<unsigned char>(b1)});
    }
    for (unsigned b1 = 0xA1; b1 < 256; ++b1) {
      for (unsigned b2 = 0xA1; b2 < 256; ++b2) {
        sources.push_back({0x8F, static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)});
        sources.push_back(
            {0x8E, 0xA2, static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)});
      }
    }
    int failures = 0;
    for (const Bytes& s : sources) {
      const Units want = WalkToUnicode(planes, s);
      const Units got = nlstest::ToUnits(c.get(), s);
      if (got != want && ++failures <= 10)
        ADD_FAILURE() << pair.name << ": " << Hex(s) << " reads differently";
    }
    EXPECT_EQ(0, failures) << pair.name;
  }
}

TEST(TableWalk, WritingAgreesWithPlaneWalk) {
  for (const Pair& pair : kPairs) {
    ConverterPtr c(pair.from());
    ASSERT_EQ(NLS_SUCCESS, c->GetStatus()) << pair.name;
    const uTableSet& planes = c->FromPlanes();
    int failures = 0;
    for (unsigned u = 0; u < 0x10000; ++u) {
      const Bytes want = WalkFromUnicode(planes, static_cast<uint16_t>(u));
      const Bytes got = nlstest::ToBytes(c.get(), {static_cast<uint16_t>(u)});
      if (got != want && ++failures <= 10)
        ADD_FAILURE() << pair.name << ": U+" << std::hex << u << " -> " << Hex(got)
                      << ", walk gives " << Hex(want);
    }
    EXPECT_EQ(0, failures) << pair.name;
  }
}

// ---- one call into a destination of every size ---------------------------
//
// What one Convert call must give by the walk: reading stores a unit while
// 3 bytes of room remain (a 0 byte ends the text), writing stores a
// character while it fits with one byte left over; the terminator goes
// where it fits. Runs of ASCII take a faster path in the converters; these
// texts end such runs in every way (at the end of the source, at a lead
// byte, a cut sequence, 0x7F, a 0 byte, a byte or unit above 0x7F, or when
// the room runs out at every position of the run).

nlstest::Result ModelToUnicode(const uTableSet& p, const Bytes& s, unsigned int targetSize) {
  nlstest::Result r;
  r.out.assign(targetSize, 0xEE);
  size_t pos = 0;
  unsigned int out = 0;
  bool terminated = false;
  while (pos < s.size()) {
    if (targetSize - out < 3) {
      if (targetSize - out >= 2) r.out[out] = r.out[out + 1] = 0;
      terminated = true;
      break;
    }
    if (s[pos] == 0) break;
    uint16_t unit;
    uint32_t used;
    WalkOne(p, s, pos, &unit, &used);
    memcpy(&r.out[out], &unit, 2);
    out += 2;
    pos += used;
  }
  if (!terminated && targetSize - out >= 2) r.out[out] = r.out[out + 1] = 0;
  r.written = out;
  r.consumed = static_cast<unsigned int>(pos);
  r.status = pos == s.size() ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
  return r;
}

// `walked` holds the walk's bytes for each unit of s.
nlstest::Result ModelFromUnicode(const std::vector<Bytes>& walked, const Bytes& s,
                                 unsigned int targetSize) {
  nlstest::Result r;
  r.out.assign(targetSize, 0xEE);
  const size_t characters = s.size() / 2;
  size_t i = 0;
  unsigned int out = 0;
  while (i < characters && targetSize - out >= 2) {
    const Bytes& b = walked[i];
    if (b.size() > targetSize - out - 1) break;
    memcpy(&r.out[out], b.data(), b.size());
    out += static_cast<unsigned int>(b.size());
    ++i;
  }
  if (out < targetSize) r.out[out] = 0;
  r.written = out;
  r.consumed = static_cast<unsigned int>(2 * i);
  r.status = 2 * i == s.size() ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
  return r;
}

// n bytes of 0x01-0x7E, every value in turn (controls, backslash, tilde).
Bytes AsciiRun(size_t n, unsigned start) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(1 + (start + 37 * i) % 0x7E));
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool SameResult(const nlstest::Result& want, const nlstest::Result& got) {
  return want.status == got.status && want.written == got.written &&
         want.consumed == got.consumed && want.out == got.out;
}

const size_t kRunLengths[] = {1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 49};

TEST(TableWalk, ReadingRunsOfAsciiAgreesWithTheWalkAtEveryRoom) {
  // Ends of a run: nothing, a double-byte code of each set (and an EUC-JP
  // single shift and code set 3), a cut lead byte, 0x7F, 0x00, 0x80, 0xFF.
  const Bytes kTails[] = {{},           {0xA4, 0xA2, 'x', 'y'}, {0x82, 0xA0, 'z'}, {0xB0, 0xA1},
                          {0xA4, 0x40}, {0x8E, 0xB1, 'a'},      {0x8F, 0xB0, 0xA1}, {0xA4},
                          {0x7F, 'b'},  {0x00, 'c'},            {0x80, 'd'},       {0xFF}};
  for (const Pair& pair : kPairs) {
    ConverterPtr c(pair.to());
    ASSERT_EQ(NLS_SUCCESS, c->GetStatus()) << pair.name;
    const uTableSet& planes = c->ToPlanes();
    int failures = 0;
    for (size_t n : kRunLengths) {
      for (const Bytes& tail : kTails) {
        // a run, its end, and a second run after it
        const Bytes text = Cat(Cat(AsciiRun(n, static_cast<unsigned>(n)), tail), AsciiRun(20, 5));
        for (unsigned int size = 1; size <= 2 * text.size() + 4; ++size) {
          const nlstest::Result want = ModelToUnicode(planes, text, size);
          const nlstest::Result got = nlstest::RunConvert(c.get(), text, size);
          if (!SameResult(want, got) && ++failures <= 5)
            ADD_FAILURE() << pair.name << ": " << Hex(text) << " into " << size << " bytes: status "
                          << got.status << "/" << want.status << ", written " << got.written
                          << "/" << want.written << ", consumed " << got.consumed << "/"
                          << want.consumed;
        }
      }
    }
    EXPECT_EQ(0, failures) << pair.name;
  }
}

TEST(TableWalk, WritingRunsOfAsciiAgreesWithTheWalkAtEveryRoom) {
  // Ends of a run: nothing, a kana, the yen sign, U+007F, U+0000, U+0080,
  // an unmapped unit, a hangul syllable.
  const Units kTails[] = {{}, {0x3042, 'x'}, {0x00A5, 'y'}, {0x007F}, {0x0000, 'z'},
                          {0x0080}, {0xFFFF, 'w'}, {0x3400}};
  for (const Pair& pair : kPairs) {
    ConverterPtr c(pair.from());
    ASSERT_EQ(NLS_SUCCESS, c->GetStatus()) << pair.name;
    const uTableSet& planes = c->FromPlanes();
    int failures = 0;
    for (size_t n : kRunLengths) {
      for (const Units& tail : kTails) {
        Units units;
        for (unsigned char b : AsciiRun(n, static_cast<unsigned>(n))) units.push_back(b);
        units.insert(units.end(), tail.begin(), tail.end());
        for (unsigned char b : AsciiRun(20, 9)) units.push_back(b);
        Bytes text = nlstest::UnitsToBytes(units);
        std::vector<Bytes> walked;
        for (uint16_t u : units) walked.push_back(WalkFromUnicode(planes, u));
        for (int odd = 0; odd < 2; ++odd) {
          if (odd) text.push_back('!');  // a lone last byte is never consumed
          for (unsigned int size = 0; size <= 4 * units.size() + 3; ++size) {
            const nlstest::Result want = ModelFromUnicode(walked, text, size);
            const nlstest::Result got = nlstest::RunConvert(c.get(), text, size);
            if (!SameResult(want, got) && ++failures <= 5)
              ADD_FAILURE() << pair.name << ": " << Hex(text) << " into " << size
                            << " bytes: status " << got.status << "/" << want.status
                            << ", written " << got.written << "/" << want.written
                            << ", consumed " << got.consumed << "/" << want.consumed;
          }
        }
      }
    }
    EXPECT_EQ(0, failures) << pair.name;
  }
}

}  // namespace
