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

// Legacy bytes to units by the walk (no buffer limits).
Units WalkToUnicode(const uTableSet& p, const Bytes& s) {
  Units units;
  size_t pos = 0;
  while (pos < s.size() && s[pos] != 0) {
    const unsigned char b = s[pos];
    uint16_t unit = 0xFFFD;
    uint32_t used = 1;
    if (b < 0x20) {
      unit = b;
    } else {
      for (int k = 0; k < 4; ++k) {
        if (!p.tables[k] || b < p.info[k].firstLow || b > p.info[k].firstHigh) continue;
        uint16_t code, u;
        uint32_t n;
        if (!uReadCode(p.formats[k], s.data() + pos, static_cast<uint32_t>(s.size() - pos), &code,
                       &n))
          continue;
        if (UTableLookup(p.tables[k], code, &u)) {
          unit = u;
          used = n;
          break;
        }
      }
    }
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

}  // namespace
