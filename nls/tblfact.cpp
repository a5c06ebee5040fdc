// Factories of the table-driven converters and of the Latin-1 pair, and the
// one-time initialisation of their library groups.

#include "nls/tblfact.h"

#include <new>

#include "nls/internal/groupflag.h"
#include "nls/lat1cn.h"

extern "C" {
// Each flag starts at 0, meaning its group has not been initialised in this process. A factory
// tests its group's flag, runs the initialiser while it is still 0, then passes the flag's new
// value to the converter's constructor. Nothing here sets a flag back to 0, so later factories of
// that group skip the initialiser.
uint32_t gStaticLibraryInitialized = 0;
uint32_t gJPNLibraryInitialized = 0;
uint32_t gCCKLibraryInitialized = 0;
uint32_t gSBLibraryInitialized = 0;

// All tables are static data, so initialising a group only records that it
// happened; running it twice, even on two threads at once, is harmless.
void InitializeStaticLibrary(void) { nls_groups::SetFlag(&gStaticLibraryInitialized); }
void InitializeJPNLibrary(void) { nls_groups::SetFlag(&gJPNLibraryInitialized); }
void InitializeCCKLibrary(void) { nls_groups::SetFlag(&gCCKLibraryInitialized); }
void InitializeSBLibrary(void) { nls_groups::SetFlag(&gSBLibraryInitialized); }
}

namespace {

// The enumerators are indexes into kGroups, so their order must match the rows there. A new group
// needs an enumerator and a row at the same position.
enum Group { kBase, kJPN, kCCK, kSB };

// The flag is held by address, not by value: the table itself stays constant while the flag it
// refers to changes at run time.
struct GroupData {
  uint32_t* flag;
  void (*initialize)(void);
  const UnicodeTableList* fromList;
  const UnicodeTableList* toList;
  const resourceMapTable* resourceMap;
};

// Row order is kBase, kJPN, kCCK, kSB. Swapping two rows would still compile, but converters would
// then get another group's table lists and resource map and would set the wrong flag.
const GroupData kGroups[] = {
    {&gStaticLibraryInitialized, InitializeStaticLibrary, gStaticUnicodeFromTableList,
     gStaticUnicodeToTableList, resourceTableStatic},
    {&gJPNLibraryInitialized, InitializeJPNLibrary, gJPNUnicodeFromTableList,
     gJPNUnicodeToTableList, resourceTableJPN},
    {&gCCKLibraryInitialized, InitializeCCKLibrary, gCCKUnicodeFromTableList,
     gCCKUnicodeToTableList, resourceTableCCK},
    {&gSBLibraryInitialized, InitializeSBLibrary, gSBUnicodeFromTableList,
     gSBUnicodeToTableList, resourceTableSB},
};

// Runs the group's initialisation when needed and makes a table-driven
// converter with the group's lists and resource map. Null when memory runs
// out; the converter's status is left for the caller to check.
TEncodingConverter* MakeTableConverter(Group group, const char* source, const char* target,
                                       const UnicodeTableSet& set, uint16_t growth,
                                       uint8_t direction) {
  // Used as an index without a range check, so group must be one of the four enumerators.
  const GroupData& g = kGroups[group];
  // This has to come before the construction below, which loads the flag a second time. Loading it
  // once before this line would hand the first converter of a group the value 0.
  if (nls_groups::LoadFlag(g.flag) == 0) g.initialize();
  try {
    return new (std::nothrow) TEncodingConverter(source, target, &set, g.fromList, g.toList,
                                                 set.id, growth, g.resourceMap,
                                                 nls_groups::LoadFlag(g.flag), direction);
  } catch (...) {
    // Construction does not throw; nothing may cross the C boundary anyway.
    return nullptr;
  }
}

// The Latin-1 pair works without a table set, so the set, both lists and the resource map are
// null, and the literal 2 takes the argument position that set.id has in MakeTableConverter. It
// shares the base group's flag with the Mac Roman pair, and whichever converter is made first
// initialises the group for both.
TEncodingConverter* MakeLatin1Converter(const char* source, const char* target,
                                        uint16_t growth, uint8_t direction) {
  if (nls_groups::LoadFlag(&gStaticLibraryInitialized) == 0) InitializeStaticLibrary();
  try {
    return new (std::nothrow)
        TLatin1EncodingConverter(source, target, nullptr, nullptr, nullptr, 2, growth, nullptr,
                                 nls_groups::LoadFlag(&gStaticLibraryInitialized), direction);
  } catch (...) {
    return nullptr;
  }
}

// Every factory below has this name on one side, as the target with kTo or as the source with
// kFrom. Converting between two other encodings therefore takes two of these converters, with
// UCS-2 in the middle.
const char kUCS2[] = NLS_UCS2_NAME;
const char kLatin1[] = "ISO_8859-1:1987";
const char kMacRoman[] = "x-mac-roman";
const char kShiftJIS[] = "Shift_JIS";
const char kEUCJP[] = "Extended_UNIX_Code_Packed_Format_for_Japanese";
const char kBig5[] = "Big5";
const char kGB2312[] = "GB2312";
const char kCNS[] = "cns11643_1";
const char kKSC[] = "KS_C_5601-1987";

const uint8_t kTo = TEncodingConverter::kToUnicode;
const uint8_t kFrom = TEncodingConverter::kFromUnicode;

}  // namespace

extern "C" {

// ---- base group ---------------------------------------------------------

TEncodingConverter* NEWLATIN1TOUNICODEENCODINGCONVERTER(void) {
  // The factories take no arguments and have C linkage, so they can be found by their plain entry
  // names. Registry entries refer to converters by such names, so renaming a function here means
  // changing the entries that name it. Each successful call returns a newly allocated converter.
  return MakeLatin1Converter(kLatin1, kUCS2, 2, kTo);
}
TEncodingConverter* NEWUNICODETOLATIN1ENCODINGCONVERTER(void) {
  return MakeLatin1Converter(kUCS2, kLatin1, 1, kFrom);
}
TEncodingConverter* NEWMACROMANTOUNICODEENCODINGCONVERTER(void) {
  return MakeTableConverter(kBase, kMacRoman, kUCS2, macromanunicodetableset, 2, kTo);
}
TEncodingConverter* NEWUNICODETOMACROMANENCODINGCONVERTER(void) {
  // The same table set serves both directions; what changes is the order of the names, the growth
  // and the direction flag. These must be changed together.
  return MakeTableConverter(kBase, kUCS2, kMacRoman, macromanunicodetableset, 1, kFrom);
}

// ---- JPN group ----------------------------------------------------------

TEncodingConverter* NEWSJISTOUNICODEENCODINGCONVERTER(void) {
  return MakeTableConverter(kJPN, kShiftJIS, kUCS2, sjisunicodetableset, 2, kTo);
}
TEncodingConverter* NEWEUCJPTOUNICODEENCODINGCONVERTER(void) {
  return MakeTableConverter(kJPN, kEUCJP, kUCS2, eucunicodetableset, 2, kTo);
}
TEncodingConverter* NEWUNICODETOSJISENCODINGCONVERTER(void) {
  // Growth is 2 here, while Mac Roman passes 1 in this direction, because one character can need
  // two bytes in the target: U+3042 becomes 82 A0 in Shift_JIS.
  return MakeTableConverter(kJPN, kUCS2, kShiftJIS, sjisunicodetableset, 2, kFrom);
}
TEncodingConverter* NEWUNICODETOEUCJPENCODINGCONVERTER(void) {
  return MakeTableConverter(kJPN, kUCS2, kEUCJP, eucunicodetableset, 2, kFrom);
}

// ---- CCK group ----------------------------------------------------------

TEncodingConverter* NEWBIG5TOUNICODEENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kBig5, kUCS2, big5unicodetableset, 2, kTo);
}
TEncodingConverter* NEWGB23121TOUNICODEENCODINGCONVERTER(void) {
  // The encoding name given to the converter is the constant, GB2312, and not the spelling in the
  // entry name, GB23121.
  return MakeTableConverter(kCCK, kGB2312, kUCS2, gbunicodetableset, 2, kTo);
}
TEncodingConverter* NEWCNS116431TOUNICODEENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kCNS, kUCS2, cnsunicodetableset, 2, kTo);
}
TEncodingConverter* NEWUNICODETOBIG5ENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kUCS2, kBig5, big5unicodetableset, 2, kFrom);
}
TEncodingConverter* NEWUNICODETOGB23121ENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kUCS2, kGB2312, gbunicodetableset, 2, kFrom);
}
TEncodingConverter* NEWUNICODETOCNS116431ENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kUCS2, kCNS, cnsunicodetableset, 2, kFrom);
}
TEncodingConverter* NEWKSC5601TOUNICODEENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kKSC, kUCS2, ksc5061unicodetableset, 2, kTo);
}
TEncodingConverter* NEWUNICODETOKSC5601ENCODINGCONVERTER(void) {
  return MakeTableConverter(kCCK, kUCS2, kKSC, ksc5061unicodetableset, 2, kFrom);
}

// ---- SB group -----------------------------------------------------------

#define NLS_SB_FACTORIES(TONAME, FROMNAME, encoding, set)                          \
  TEncodingConverter* TONAME(void) {                                              \
    return MakeTableConverter(kSB, encoding, kUCS2, set, 2, kTo);                 \
  }                                                                               \
  TEncodingConverter* FROMNAME(void) {                                            \
    return MakeTableConverter(kSB, kUCS2, encoding, set, 1, kFrom);               \
  }

// The name of the to-Unicode factory comes first. Swapping the two names would still compile, but
// each entry point would then convert the wrong way. This use defines
// NEWLATIN2TOUNICODEENCODINGCONVERTER with source ISO_8859-2:1987, target UCS-2 and growth 2, and
// its partner with the names reversed and growth 1. The digit in LATIN2 to LATIN9 is the part
// number of ISO 8859, not the number of a Latin alphabet: LATIN5 is the Cyrillic part 5, while the
// alphabet commonly called Latin-5 is part 9.
NLS_SB_FACTORIES(NEWLATIN2TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN2ENCODINGCONVERTER,
                 "ISO_8859-2:1987", latin2tableset)
NLS_SB_FACTORIES(NEWLATIN3TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN3ENCODINGCONVERTER,
                 "ISO_8859-3:1988", latin3tableset)
NLS_SB_FACTORIES(NEWLATIN4TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN4ENCODINGCONVERTER,
                 "ISO_8859-4:1988", latin4tableset)
NLS_SB_FACTORIES(NEWLATIN5TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN5ENCODINGCONVERTER,
                 "ISO_8859-5:1988", latin5tableset)
NLS_SB_FACTORIES(NEWLATIN6TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN6ENCODINGCONVERTER,
                 "ISO_8859-6:1987", latin6tableset)
NLS_SB_FACTORIES(NEWLATIN7TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN7ENCODINGCONVERTER,
                 "ISO_8859-7:1987", latin7tableset)
NLS_SB_FACTORIES(NEWLATIN8TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN8ENCODINGCONVERTER,
                 "ISO_8859-8:1988", latin8tableset)
NLS_SB_FACTORIES(NEWLATIN9TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN9ENCODINGCONVERTER,
                 "ISO_8859-9:1989", latin9tableset)
NLS_SB_FACTORIES(NEWDINGBATTOUNICODEENCODINGCONVERTER, NEWUNICODETODINGBATENCODINGCONVERTER,
                 "x-mac-dingbats", dingbatunicodetableset)
NLS_SB_FACTORIES(NEWSYMBOLTOUNICODEENCODINGCONVERTER, NEWUNICODETOSYMBOLENCODINGCONVERTER,
                 "x-mac-symbol", symbolunicodetableset)
#undef NLS_SB_FACTORIES

}  // extern "C"
