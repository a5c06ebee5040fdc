// The factories of the table-driven converters: every one makes a usable
// converter with its names, set id, growth factor, direction and group.

#include <gtest/gtest.h>

#include <typeinfo>

#include "nls/lat1cn.h"
#include "nls/tblfact.h"
#include "nls_convert_util.h"

namespace {

using nlstest::Bytes;
using nlstest::ConverterPtr;
using nlstest::Hex;
using nlstest::ToBytes;

// Runs converter factories from a table and compares what each new converter reports about itself
// with the expected values in its row. A row pairs a factory with its printable name, so one loop
// serves the whole table and a failure says which factory caused it. The group flags are globals
// outside the converters, so a row holds their address and the loop reads them only after the
// factory has run. Two smaller tests check that separate calls give separate objects and that a
// known character gets the right byte.
typedef TEncodingConverter* (*Factory)(void);

struct FactoryCase {
  const char* factory;
  Factory make;
  const char* source;
  const char* target;
  // Both directions of a set carry the same id: the two Shift_JIS rows both expect 260.
  uint16_t setId;
  // 2 in the rows that convert to Unicode and in those that write a multi-byte set such as Big5; 1
  // in the rows from Unicode to a single-byte set.
  uint16_t growth;
  // 0 when the target is kUCS2, 1 when the source is.
  uint8_t direction;
  const uint32_t* groupFlag;
  // True only for the two Latin-1 rows; it selects both the class check and the table count
  // expected below.
  bool latin1Class;
};

const char kUCS2[] = "ISO-10646-UCS-2";
const char kEUCJP[] = "Extended_UNIX_Code_Packed_Format_for_Japanese";

// Fills the first two fields from one word, so the printed name cannot drift from the function
// called. The fields of a row are matched by position, so a new member of FactoryCase must be
// added at the same place in the rows.
#define F(name) #name, name
const FactoryCase kFactories[] = {
    {F(NEWLATIN1TOUNICODEENCODINGCONVERTER), "ISO_8859-1:1987", kUCS2, 2, 2, 0, &gStaticLibraryInitialized, true},
    {F(NEWUNICODETOLATIN1ENCODINGCONVERTER), kUCS2, "ISO_8859-1:1987", 2, 1, 1, &gStaticLibraryInitialized, true},
    {F(NEWMACROMANTOUNICODEENCODINGCONVERTER), "x-mac-roman", kUCS2, 6, 2, 0, &gStaticLibraryInitialized, false},
    {F(NEWUNICODETOMACROMANENCODINGCONVERTER), kUCS2, "x-mac-roman", 6, 1, 1, &gStaticLibraryInitialized, false},
    {F(NEWSJISTOUNICODEENCODINGCONVERTER), "Shift_JIS", kUCS2, 260, 2, 0, &gJPNLibraryInitialized, false},
    {F(NEWEUCJPTOUNICODEENCODINGCONVERTER), kEUCJP, kUCS2, 261, 2, 0, &gJPNLibraryInitialized, false},
    {F(NEWUNICODETOSJISENCODINGCONVERTER), kUCS2, "Shift_JIS", 260, 2, 1, &gJPNLibraryInitialized, false},
    {F(NEWUNICODETOEUCJPENCODINGCONVERTER), kUCS2, kEUCJP, 261, 2, 1, &gJPNLibraryInitialized, false},
    {F(NEWBIG5TOUNICODEENCODINGCONVERTER), "Big5", kUCS2, 263, 2, 0, &gCCKLibraryInitialized, false},
    {F(NEWGB23121TOUNICODEENCODINGCONVERTER), "GB2312", kUCS2, 264, 2, 0, &gCCKLibraryInitialized, false},
    {F(NEWCNS116431TOUNICODEENCODINGCONVERTER), "cns11643_1", kUCS2, 265, 2, 0, &gCCKLibraryInitialized, false},
    {F(NEWUNICODETOBIG5ENCODINGCONVERTER), kUCS2, "Big5", 263, 2, 1, &gCCKLibraryInitialized, false},
    {F(NEWUNICODETOGB23121ENCODINGCONVERTER), kUCS2, "GB2312", 264, 2, 1, &gCCKLibraryInitialized, false},
    {F(NEWUNICODETOCNS116431ENCODINGCONVERTER), kUCS2, "cns11643_1", 265, 2, 1, &gCCKLibraryInitialized, false},
    {F(NEWKSC5601TOUNICODEENCODINGCONVERTER), "KS_C_5601-1987", kUCS2, 284, 2, 0, &gCCKLibraryInitialized, false},
    {F(NEWUNICODETOKSC5601ENCODINGCONVERTER), kUCS2, "KS_C_5601-1987", 284, 2, 1, &gCCKLibraryInitialized, false},
    {F(NEWLATIN2TOUNICODEENCODINGCONVERTER), "ISO_8859-2:1987", kUCS2, 10, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN2ENCODINGCONVERTER), kUCS2, "ISO_8859-2:1987", 10, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN3TOUNICODEENCODINGCONVERTER), "ISO_8859-3:1988", kUCS2, 14, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN3ENCODINGCONVERTER), kUCS2, "ISO_8859-3:1988", 14, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN4TOUNICODEENCODINGCONVERTER), "ISO_8859-4:1988", kUCS2, 15, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN4ENCODINGCONVERTER), kUCS2, "ISO_8859-4:1988", 15, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN5TOUNICODEENCODINGCONVERTER), "ISO_8859-5:1988", kUCS2, 16, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN5ENCODINGCONVERTER), kUCS2, "ISO_8859-5:1988", 16, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN6TOUNICODEENCODINGCONVERTER), "ISO_8859-6:1987", kUCS2, 17, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN6ENCODINGCONVERTER), kUCS2, "ISO_8859-6:1987", 17, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN7TOUNICODEENCODINGCONVERTER), "ISO_8859-7:1987", kUCS2, 18, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN7ENCODINGCONVERTER), kUCS2, "ISO_8859-7:1987", 18, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN8TOUNICODEENCODINGCONVERTER), "ISO_8859-8:1988", kUCS2, 19, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN8ENCODINGCONVERTER), kUCS2, "ISO_8859-8:1988", 19, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWLATIN9TOUNICODEENCODINGCONVERTER), "ISO_8859-9:1989", kUCS2, 20, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOLATIN9ENCODINGCONVERTER), kUCS2, "ISO_8859-9:1989", 20, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWDINGBATTOUNICODEENCODINGCONVERTER), "x-mac-dingbats", kUCS2, 22, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWSYMBOLTOUNICODEENCODINGCONVERTER), "x-mac-symbol", kUCS2, 21, 2, 0, &gSBLibraryInitialized, false},
    {F(NEWUNICODETODINGBATENCODINGCONVERTER), kUCS2, "x-mac-dingbats", 22, 1, 1, &gSBLibraryInitialized, false},
    {F(NEWUNICODETOSYMBOLENCODINGCONVERTER), kUCS2, "x-mac-symbol", 21, 1, 1, &gSBLibraryInitialized, false},
};
#undef F

TEST(TableFactories, EveryFactoryMakesAUsableConverter) {
  for (const FactoryCase& f : kFactories) {
    ConverterPtr c(f.make());
    // Fatal, because the lines below dereference c; the other checks let the loop go on to the
    // next row.
    ASSERT_NE(nullptr, c) << f.factory;
    EXPECT_EQ(NLS_SUCCESS, c->GetStatus()) << f.factory;
    EXPECT_STREQ(f.source, c->SourceName()) << f.factory;
    EXPECT_STREQ(f.target, c->TargetName()) << f.factory;
    EXPECT_EQ(f.setId, c->SetId()) << f.factory;
    EXPECT_EQ(f.growth, c->GrowthFactor()) << f.factory;
    EXPECT_EQ(f.direction, c->Direction()) << f.factory;
    // Rows of a group share one flag, so this shows that the flag is set after the call, not that
    // this particular call set it.
    EXPECT_EQ(1u, *f.groupFlag) << f.factory << ": the group was initialised";
    // Compares the exact dynamic type, in both directions: a Latin-1 row must have this class and
    // the other rows must not. A class derived from it would count as different.
    EXPECT_EQ(f.latin1Class, typeid(*c) == typeid(TLatin1EncodingConverter)) << f.factory;
    if (f.latin1Class) {
      // The Latin-1 pair works without tables, while the other converters must hold at least one.
      EXPECT_EQ(0u, c->TableCount()) << f.factory;
    } else {
      EXPECT_EQ(1u, c->LibraryFlag()) << f.factory;
      EXPECT_GE(c->TableCount(), 1u) << f.factory;
    }
  }
}

// Both converters are alive at the comparison; if the first were freed earlier, the allocator
// could hand its address to the second and the check would mean nothing.
TEST(TableFactories, EachCallMakesANewConverter) {
  ConverterPtr a(NEWSJISTOUNICODEENCODINGCONVERTER());
  ConverterPtr b(NEWSJISTOUNICODEENCODINGCONVERTER());
  EXPECT_NE(a.get(), b.get());
}

// U+00E9 is E9 in both Latin sets but 8E in Mac Roman, so a Mac Roman factory wired to a Latin
// table would show up here.
TEST(TableFactories, EAcuteInLatin1Latin2AndMacRoman) {
  const struct {
    Factory make;
    const char* expected;
  } cases[] = {{NEWUNICODETOLATIN1ENCODINGCONVERTER, "E9"},
               {NEWUNICODETOLATIN2ENCODINGCONVERTER, "E9"},
               {NEWUNICODETOMACROMANENCODINGCONVERTER, "8E"}};
  for (const auto& k : cases) {
    ConverterPtr c(k.make());
    EXPECT_EQ(k.expected, Hex(ToBytes(c.get(), {0x00E9})));
  }
}

}  // namespace
