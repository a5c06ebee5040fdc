// The generated mapping tables against the published mapping files: every
// code of every source converts to the same code unit, and back, through the
// converters; the library's own mapping choices are checked one by one.
//
// The published files are read from NLS_MAPPING_DATA or from ../shared/data
// beside the source tree, and the ISO 8859 parts from the system charmaps.
// Where they are missing, the committed sample of published mappings
// (tests/nls/data/mapping_sample.txt) stands in for them; the From
// direction is then checked as a round trip only, since a sample cannot tell
// which of two codes for one character comes first in its source.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nls/tblfact.h"
#include "nls_convert_util.h"

namespace {

using nlstest::Bytes;
using nlstest::ConverterPtr;
using nlstest::Hex;
using nlstest::ToBytes;
using nlstest::ToUnits;
using nlstest::Units;

// Each call hands back a converter that the tests put straight into a ConverterPtr, so a Factory
// result is owned from the moment it is made.
typedef TEncodingConverter* (*Factory)(void);
// Code first, unit second, in file order and with duplicates kept. The order matters: later steps
// let the first entry for a code or a unit win.
typedef std::vector<std::pair<uint32_t, uint16_t>> Pairs;

const char kCharmaps[] = "/usr/share/i18n/charmaps";

// A path that cannot be stat'ed counts as no directory. The answer only decides whether the test
// prints its note; Load looks for each file by itself.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A non-empty environment value wins without a check that the directory exists; an empty one
// counts as unset and falls back to the path beside the source tree.
std::string MappingDirectory() {
  const char* env = getenv("NLS_MAPPING_DATA");
  if (env && *env) return env;
  return std::string(OST_SOURCE_DIR) + "/../shared/data/mappings";
}

// Pairs of a published file: hex code in column codeCol, hex Unicode in
// uniCol; comments, sequences and U+FFFD ("no mapping") are skipped.
Pairs ReadMappingFile(const std::string& path, int codeCol, int uniCol) {
  // Stays empty when the file cannot be opened, since the first getline then fails. The test
  // reports an empty list as an error.
  Pairs pairs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line; a line that is all comment
    // becomes empty and yields no columns.
    line = line.substr(0, line.find('#'));
    std::istringstream cols(line);
    std::vector<std::string> c;
    std::string w;
    while (cols >> w) c.push_back(w);
    // Both columns must be present. With codeCol 1 and uniCol 2, a line "0x815F 0x2140 0x005C"
    // passes and gives 0x2140 and 0x005C, while a line with just two columns is dropped.
    if (static_cast<int>(c.size()) <= std::max(codeCol, uniCol)) continue;
    // A '+' joins several characters for one code. strtoul would stop at the '+' and keep the
    // first of them as if it were the whole mapping, so this test has to come before the parsing.
    if (c[uniCol].find('+') != std::string::npos) continue;
    const unsigned long code = strtoul(c[codeCol].c_str(), nullptr, 16);
    const unsigned long uni = strtoul(c[uniCol].c_str(), nullptr, 16);
    if (uni == 0xFFFD) continue;
    pairs.push_back({static_cast<uint32_t>(code), static_cast<uint16_t>(uni)});
  }
  return pairs;
}

// Pairs of a glibc charmap of a single-byte set ("<Uxxxx> /xNN ...").
Pairs ReadCharmap(const std::string& gz) {
  Pairs pairs;
  // The quotes keep the path a single shell word, so the path itself must not hold a single quote.
  const std::string command = "gzip -dc '" + gz + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return pairs;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    unsigned uni, byte;
    // Both fields must match, which drops the header and other lines of a different form. "<U0041>
    // /x41" gives byte 0x41 and unit 0x0041; the space in the format accepts a run of blanks.
    if (sscanf(line, "<U%4x> /x%2x", &uni, &byte) == 2)
      pairs.push_back({byte, static_cast<uint16_t>(uni)});
  }
  pclose(p);
  return pairs;
}

// Groups the sample by its first field, which must equal a Source label for Load to find it. Code
// and unit are hex, and entries keep their file order within a label.
std::map<std::string, Pairs> ReadSample() {
  std::map<std::string, Pairs> sample;
  std::ifstream in(std::string(OST_SOURCE_DIR) + "/tests/nls/data/mapping_sample.txt");
  std::string label, code, uni;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    f >> label >> code >> uni;
    sample[label].push_back({static_cast<uint32_t>(strtoul(code.c_str(), nullptr, 16)),
                             static_cast<uint16_t>(strtoul(uni.c_str(), nullptr, 16))});
  }
  return sample;
}

// The encoders from here to ShiftJIS turn a table's code into the bytes the converter reads. A
// Source picks one, and the test uses it to build input for reading and the expected output for
// writing.
Bytes Single(uint32_t c) { return {static_cast<unsigned char>(c)}; }
// High byte first: 0xA145 becomes A1 45.
Bytes Double(uint32_t c) {
  return {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
}
// Moves a 7-bit row and cell code into the upper half by setting the high bit of both bytes:
// 0x2140 becomes A1 C0.
Bytes EUC(uint32_t c) {
  return {static_cast<unsigned char>((c >> 8) | 0x80), static_cast<unsigned char>(c | 0x80)};
}
// The prefix 0x8F marks a three-byte EUC-JP code: 0x2237 becomes 8F A2 B7.
Bytes EUC3(uint32_t c) {
  Bytes b = EUC(c);
  b.insert(b.begin(), 0x8F);
  return b;
}
// The prefix 8E A2 selects plane 2, so 0x2121 becomes 8E A2 A1 A1. Plane 1 uses plain EUC and
// needs no prefix.
Bytes CNS2(uint32_t c) {
  Bytes b = EUC(c);
  b.insert(b.begin(), {0x8E, 0xA2});
  return b;
}
// Codes below 0x80 stand alone, while the upper half needs the prefix 0x8E, because a bare high
// byte would start a two-byte code: 0xB1 becomes 8E B1.
Bytes JIS0201InEUC(uint32_t c) { return c < 0x80 ? Single(c) : Bytes{0x8E, static_cast<unsigned char>(c)}; }
// The size of the code decides its length: 0xB1 is one byte, 0x815F is the two bytes 81 5F.
Bytes ShiftJIS(uint32_t c) { return c < 0x100 ? Single(c) : Double(c); }

// Negative, so it cannot equal a real code, not even 0. This is why codes in the From maps are int
// and not unsigned.
const int kNone = -1;

// One published table as seen through one converter pair.
struct Source {
  // Also the key into the loaded tables, and the name that order and SkippedCode use, so a renamed
  // label must change in those places too.
  const char* label;  // also the sample's label
  const char* file;   // below the mapping directory, or a charmap
  // Counted from zero, and read for mapping files alone; a charmap has a fixed layout.
  int codeCol, uniCol;
  bool charmap;
  Factory to, from;
  Bytes (*encode)(uint32_t);
  // Zero means the file is taken whole, with no plane digit to strip.
  uint32_t plane;  // CNS 11643: the plane digit of the 3-byte code
  // the library's choices on top of the published data
  std::map<uint32_t, uint16_t> toChoice;  // code -> unit (0xFFFD: none)
  // Applied after the published pairs, so an entry here replaces or removes whatever code the file
  // gave for the unit.
  std::map<uint16_t, int> fromChoice;     // unit -> code (kNone: none)
  // Empty means that the source's own table is the whole answer. Names must be labels from
  // Sources.
  std::vector<const char*> order;         // tables the From direction tries, in order
  std::set<uint32_t> skip;                // codes left out of the source entirely
};

// True for codes that the checks leave out. Load asks before it builds the From map, so a skipped
// code can neither be tested nor claim a character as its first code. The Reading test checks a
// number of these codes by hand and expects 0xFFFD.
bool SkippedCode(const Source& s, uint32_t code) {
  if (s.skip.count(code)) return true;
  if (!strcmp(s.label, "JIS0208") && (code >> 8) == 0x2D) return true;
  if (!strcmp(s.label, "SHIFTJIS") && code >= 0x8740 && code <= 0x879F) return true;
  if (!strcmp(s.label, "BIG5") && code >= 0xF9D6 && code <= 0xF9FE) return true;
  // Drops the control codes of a charmap; 0x20 and 0xA0 themselves stay in.
  if (s.charmap && (code < 0x20 || (code >= 0x7F && code < 0xA0))) return true;
  return false;
}

// Lists each table with the converter pair, encoder and choices it is checked with. Several tables
// may share a converter pair: the three JIS sets go through EUC-JP, and the two CNS planes through
// one CNS converter.
std::vector<Source> Sources() {
  std::vector<Source> v;
  auto add = [&](Source s) { v.push_back(std::move(s)); };
  // Code 0x2140 reads as U+005C, but writing U+005C must give the single byte 5C. This table is
  // tried first, so its U+005C entry is removed to let JIS0201 answer; U+FF3C is written as 0x2140
  // instead.
  add({"JIS0208", "eastasia/JIS0208.TXT", 1, 2, false, NEWEUCJPTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOEUCJPENCODINGCONVERTER, EUC, 0, {},
       {{0x005C, kNone}, {0xFF3C, 0x2140}}, {"JIS0208", "JIS0201", "JIS0212"}, {}});
  // Bytes 5C and 7E read as backslash and tilde in place of the published units. The From choices
  // add these two units and leave the published ones in place, so U+00A5 and U+005C are both
  // written as 5C.
  add({"JIS0201", "eastasia/JIS0201.TXT", 0, 1, false, NEWEUCJPTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOEUCJPENCODINGCONVERTER, JIS0201InEUC, 0, {{0x5C, 0x5C}, {0x7E, 0x7E}},
       {{0x005C, 0x5C}, {0x007E, 0x7E}}, {"JIS0208", "JIS0201", "JIS0212"}, {}});
  // Keeps the same order as the other JIS sets, since the order belongs to the converter. U+007E
  // is in this table too, at 0x2237, yet it is written as 7E because JIS0201 comes earlier.
  add({"JIS0212", "eastasia/JIS0212.TXT", 0, 1, false, NEWEUCJPTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOEUCJPENCODINGCONVERTER, EUC3, 0, {}, {}, {"JIS0208", "JIS0201", "JIS0212"}, {}});
  // Both 0x815F and 0x5C read as U+005C. The From choice settles on the single byte; without it
  // the published 0x815F would be the expected code.
  add({"SHIFTJIS", "eastasia/SHIFTJIS.TXT", 0, 1, false, NEWSJISTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOSJISENCODINGCONVERTER, ShiftJIS, 0, {{0x5C, 0x5C}, {0x7E, 0x7E}},
       {{0x005C, 0x5C}, {0x007E, 0x7E}, {0xFF3C, kNone}}, {}, {}});
  // The four skipped codes are expected to read as 0xFFFD in the Reading test.
  add({"BIG5", "eastasia/BIG5.TXT", 0, 1, false, NEWBIG5TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOBIG5ENCODINGCONVERTER, Double, 0, {}, {}, {},
       {0xA1C3, 0xA1C5, 0xA2CC, 0xA2CE}});
  // This entry and the next read the same file and differ in plane and encoder. The codes carry
  // the plane above bit 15: 0x12121 is plane 1, code 0x2121.
  add({"CNS1", "eastasia/CNS11643.TXT", 0, 1, false, NEWCNS116431TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOCNS116431ENCODINGCONVERTER, EUC, 1, {}, {}, {"CNS1", "CNS2"}, {}});
  add({"CNS2", "eastasia/CNS11643.TXT", 0, 1, false, NEWCNS116431TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOCNS116431ENCODINGCONVERTER, CNS2, 2, {}, {}, {"CNS1", "CNS2"}, {}});
  add({"GB2312", "eastasia/GB2312.TXT", 0, 1, false, NEWGB23121TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOGB23121ENCODINGCONVERTER, EUC, 0, {}, {}, {}, {}});
  // The file must be the one with Hangul from U+3400 on: the Reading test expects 0x3021 to give
  // U+3400, and the Writing test expects U+AC00 to give '?'. A file that maps Hangul to the U+AC00
  // block would fail here.
  add({"KSC5601", "eastasia/KSC5601-v0.0d2-1993.TXT", 0, 1, false,
       NEWKSC5601TOUNICODEENCODINGCONVERTER, NEWUNICODETOKSC5601ENCODINGCONVERTER, EUC, 0, {},
       {}, {}, {}});
  // Byte DB stands for U+00A4, not the euro sign. When the file pairs DB with U+20AC, reading must
  // still give U+00A4, and writing U+20AC must give '?' because its From entry is removed.
  add({"MACROMAN", "apple/ROMAN.TXT", 0, 1, false, NEWMACROMANTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOMACROMANENCODINGCONVERTER, Single, 0, {{0xDB, 0x00A4}},
       {{0x00A4, 0xDB}, {0x20AC, kNone}}, {}, {}});
  add({"SYMBOL", "apple/SYMBOL-v0.2-1995.TXT", 0, 1, false, NEWSYMBOLTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOSYMBOLENCODINGCONVERTER, Single, 0, {}, {}, {}, {}});
  add({"DINGBATS", "apple/DINGBATS-v0.2-1995.TXT", 0, 1, false,
       NEWDINGBATTOUNICODEENCODINGCONVERTER, NEWUNICODETODINGBATENCODINGCONVERTER, Single, 0,
       {}, {}, {}, {}});
  // The number in these converter names is the ISO 8859 part number, so LATIN5 goes with part 5
  // and not with the alphabet commonly called Latin-5.
  const struct {
    const char* label;
    const char* file;
    Factory to, from;
  } parts[] = {
      {"ISO8859_2", "ISO-8859-2.gz", NEWLATIN2TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN2ENCODINGCONVERTER},
      {"ISO8859_3", "ISO-8859-3.gz", NEWLATIN3TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN3ENCODINGCONVERTER},
      {"ISO8859_4", "ISO-8859-4.gz", NEWLATIN4TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN4ENCODINGCONVERTER},
      {"ISO8859_5", "ISO-8859-5.gz", NEWLATIN5TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN5ENCODINGCONVERTER},
      {"ISO8859_6", "ISO-8859-6.gz", NEWLATIN6TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN6ENCODINGCONVERTER},
      {"ISO8859_7", "ISO-8859-7.gz", NEWLATIN7TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN7ENCODINGCONVERTER},
      {"ISO8859_8", "ISO-8859-8.gz", NEWLATIN8TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN8ENCODINGCONVERTER},
      {"ISO8859_9", "ISO-8859-9.gz", NEWLATIN9TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN9ENCODINGCONVERTER},
  };
  // The columns 0 and 1 are placeholders here, as ReadCharmap takes none.
  for (const auto& p : parts)
    add({p.label, p.file, 0, 1, true, p.to, p.from, Single, 0, {}, {}, {}, {}});
  return v;
}

// One source's data, ready to check. The test loads these for each source up front, because the
// expected bytes for one table can depend on the From map of another.
struct Loaded {
  Pairs pairs;               // after the source's own filters
  std::map<uint16_t, int> from;  // unit -> code, choices applied
  // False when the pairs come from the sample, which limits the From check to a round trip.
  bool published = false;
};

// Reads the raw pairs, cuts them to the source's plane, drops skipped codes, builds the From map
// and lastly lays the choices over it. The last three steps depend on this order.
Loaded Load(const Source& s, const std::string& dir, const std::map<std::string, Pairs>& sample) {
  Loaded l;
  Pairs raw;
  const std::string path =
      s.charmap ? std::string(kCharmaps) + "/" + s.file : dir + "/" + s.file;
  struct stat st;
  // Decided for each file by itself, so one run can mix published tables with sample ones, for
  // example when the charmaps are missing.
  if (stat(path.c_str(), &st) == 0) {
    raw = s.charmap ? ReadCharmap(path) : ReadMappingFile(path, s.codeCol, s.uniCol);
    l.published = true;
    // Keeps the pairs whose upper half equals the plane and strips it: 0x24421 with plane 2
    // becomes 0x4421. Sample entries skip this step, being grouped by label already.
    if (s.plane) {
      Pairs planePairs;
      for (const auto& p : raw)
        if (p.first >> 16 == s.plane) planePairs.push_back({p.first & 0xFFFF, p.second});
      raw.swap(planePairs);
    }
  } else {
    // A label missing from the sample leaves the list empty, which the test turns into a failure
    // instead of passing with nothing checked.
    auto it = sample.find(s.label);
    if (it != sample.end()) raw = it->second;
  }
  for (const auto& p : raw)
    if (!SkippedCode(s, p.first)) l.pairs.push_back(p);
  // insert leaves an existing key alone, so the first code listed for a unit is kept and later
  // duplicates are ignored.
  for (const auto& p : l.pairs) l.from.insert({p.second, static_cast<int>(p.first)});
  // Must follow the loop above: an erase done earlier would be undone by the published pair, and a
  // chosen code must overwrite the first one found.
  for (const auto& c : s.fromChoice) {
    if (c.second == kNone)
      l.from.erase(c.first);
    else
      l.from[c.first] = c.second;
  }
  return l;
}

TEST(PublishedMappings, EveryCodeConvertsBothWays) {
  const std::string dir = MappingDirectory();
  const bool haveData = IsDirectory(dir);
  const std::map<std::string, Pairs> sample = ReadSample();
  const std::vector<Source> sources = Sources();
  std::map<std::string, Loaded> loaded;
  // A separate pass, since the owner search below looks into the tables of other sources,
  // including ones later in the list.
  for (const Source& s : sources) loaded[s.label] = Load(s, dir, sample);
  if (!haveData) fprintf(stderr, "note: %s not found; checking the committed sample\n", dir.c_str());

  for (const Source& s : sources) {
    const Loaded& l = loaded[s.label];
    // An ASSERT leaves the whole test, so the sources after a failing one are not checked in that
    // run.
    ASSERT_FALSE(l.pairs.empty()) << s.label << ": no mappings to check";
    ConverterPtr to(s.to()), from(s.from());
    ASSERT_EQ(NLS_SUCCESS, to->GetStatus());
    ASSERT_EQ(NLS_SUCCESS, from->GetStatus());
    // For a code listed more than once, insert keeps the first unit, and the later pairs of that
    // code are compared with it too.
    std::map<uint32_t, uint16_t> firstUnit;
    for (const auto& p : l.pairs) firstUnit.insert(p);
    int failures = 0;
    for (const auto& p : l.pairs) {
      // Keeps a broken table from flooding the log. One pair can fail in both directions, so a
      // source can report up to 22 failures.
      if (failures > 20) break;
      const uint32_t code = p.first;
      const uint16_t unit = p.second;

      // To UCS-2: the first entry for a code, unless a choice replaces it.
      uint16_t expected = firstUnit[code];
      auto tc = s.toChoice.find(code);
      if (tc != s.toChoice.end()) expected = tc->second;
      const Units got = ToUnits(to.get(), s.encode(code));
      // No continue follows a failure here, so the From direction of the same pair is still
      // checked.
      if (got.empty() || got[0] != expected) {
        ++failures;
        ADD_FAILURE() << s.label << " 0x" << std::hex << code << " -> "
                      << (got.empty() ? 0 : got[0]) << ", expected " << expected;
      }

      // From UCS-2: tables tried earlier by the converter win; within the
      // table the first code for a character does, unless a choice says
      // otherwise.
      const Bytes bytes = ToBytes(from.get(), {unit});
      if (!l.published) {
        const Units back = ToUnits(to.get(), bytes);
        // A '?' is accepted only if the From map has no code for the unit, as when a choice
        // removed it. A real U+003F does have an entry and must read back as itself.
        if (!(bytes == Bytes{'?'} && !l.from.count(unit)) && (back.empty() || back[0] != unit)) {
          ++failures;
          ADD_FAILURE() << s.label << " U+" << std::hex << unit << " -> " << Hex(bytes)
                        << " does not read back";
        }
        continue;
      }
      // The first table of the converter's order that maps the unit owns it.
      const Source* owner = &s;
      int ownerCode = kNone;
      std::vector<const char*> order = s.order;
      if (order.empty()) order.push_back(s.label);
      for (const char* name : order) {
        // Looks the table up by label; a name that matches no source would add an empty table and
        // simply never claim a unit.
        const Loaded& e = loaded[name];
        auto it = e.from.find(unit);
        if (it != e.from.end()) {
          // The owner is needed for its encoder, not just its code. For U+007E from JIS0212, the
          // owner is JIS0201 with code 0x7E, so the bytes wanted are 7E and not 8F A2 B7.
          for (const Source& o : sources)
            if (!strcmp(o.label, name)) owner = &o;
          ownerCode = it->second;
          break;
        }
      }
      // With no owner, the converter is expected to write its substitute, '?'.
      const Bytes want = ownerCode == kNone ? Bytes{'?'} : owner->encode(ownerCode);
      if (bytes != want) {
        ++failures;
        ADD_FAILURE() << s.label << " U+" << std::hex << unit << " -> " << Hex(bytes)
                      << ", expected " << Hex(want);
      }
    }
  }
}

// The choices made on top of the published data, one by one.
struct ReadChoice {
  // Shown on failure. For the EUC sets it names the 7-bit table code, while the bytes beside it
  // have the high bits set: 0x2140 stands next to A1 C0.
  const char* what;
  Factory to;
  Bytes bytes;
  // 0xFFFD means that the bytes must have no mapping.
  uint16_t unit;
};

// Needs no data files: the expected units are written out here, so the choices stay checked even
// when neither the published tables nor the sample list a code.
TEST(MappingChoices, Reading) {
  const ReadChoice cases[] = {
      {"JIS X 0201 0x5C", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x5C}, 0x005C},
      {"JIS X 0201 0x7E", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x7E}, 0x007E},
      {"JIS X 0201 0xA1", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x8E, 0xA1}, 0xFF61},
      {"JIS X 0201 0xDF", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x8E, 0xDF}, 0xFF9F},
      {"JIS X 0208 0x2140", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xC0}, 0x005C},
      {"JIS X 0208 0x2141", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xC1}, 0x301C},
      {"JIS X 0208 0x2142", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xC2}, 0x2016},
      {"JIS X 0208 0x215D", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xDD}, 0x2212},
      {"JIS X 0208 0x2171", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xF1}, 0x00A2},
      {"JIS X 0208 0x2172", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xF2}, 0x00A3},
      {"JIS X 0208 0x224C", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA2, 0xCC}, 0x00AC},
      {"JIS X 0208 0x2131", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xA1, 0xB1}, 0xFFE3},
      {"JIS X 0208 row 0x2D", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xAD, 0xA1}, 0xFFFD},
      {"JIS X 0208 row 0x2D end", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0xAD, 0xFE}, 0xFFFD},
      {"JIS X 0212 0x2237", NEWEUCJPTOUNICODEENCODINGCONVERTER, {0x8F, 0xA2, 0xB7}, 0x007E},
      {"Shift_JIS 0x5C", NEWSJISTOUNICODEENCODINGCONVERTER, {0x5C}, 0x005C},
      {"Shift_JIS 0x7E", NEWSJISTOUNICODEENCODINGCONVERTER, {0x7E}, 0x007E},
      {"Shift_JIS 0x7F", NEWSJISTOUNICODEENCODINGCONVERTER, {0x7F}, 0xFFFD},
      {"Shift_JIS 0xA1", NEWSJISTOUNICODEENCODINGCONVERTER, {0xA1}, 0xFF61},
      {"Shift_JIS 0x815F", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x5F}, 0x005C},
      {"Shift_JIS 0x8160", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x60}, 0x301C},
      {"Shift_JIS 0x8161", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x61}, 0x2016},
      {"Shift_JIS 0x817C", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x7C}, 0x2212},
      {"Shift_JIS 0x8191", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x91}, 0x00A2},
      {"Shift_JIS 0x8192", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0x92}, 0x00A3},
      {"Shift_JIS 0x81CA", NEWSJISTOUNICODEENCODINGCONVERTER, {0x81, 0xCA}, 0x00AC},
      {"Shift_JIS 0x8740", NEWSJISTOUNICODEENCODINGCONVERTER, {0x87, 0x40}, 0xFFFD},
      {"Shift_JIS 0x879F", NEWSJISTOUNICODEENCODINGCONVERTER, {0x87, 0x9F}, 0xFFFD},
      {"Big5 0xA145", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xA1, 0x45}, 0x2022},
      {"Big5 0xA1C3", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xA1, 0xC3}, 0xFFFD},
      {"Big5 0xA1C5", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xA1, 0xC5}, 0xFFFD},
      {"Big5 0xA2CC", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xA2, 0xCC}, 0xFFFD},
      {"Big5 0xA2CE", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xA2, 0xCE}, 0xFFFD},
      {"Big5 0xF9D6", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xF9, 0xD6}, 0xFFFD},
      {"Big5 0xF9FE", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xF9, 0xFE}, 0xFFFD},
      {"Big5 0xF9D5", NEWBIG5TOUNICODEENCODINGCONVERTER, {0xF9, 0xD5}, 0x9F98},
      {"GB 2312 0x2124", NEWGB23121TOUNICODEENCODINGCONVERTER, {0xA1, 0xA4}, 0x30FB},
      {"GB 2312 0x2145", NEWGB23121TOUNICODEENCODINGCONVERTER, {0xA1, 0xC5}, 0x2228},
      {"GB 2312 0x2169", NEWGB23121TOUNICODEENCODINGCONVERTER, {0xA1, 0xE9}, 0xFFE0},
      {"KS C 5601 0x3021", NEWKSC5601TOUNICODEENCODINGCONVERTER, {0xB0, 0xA1}, 0x3400},
      {"KS C 5601 0x487E", NEWKSC5601TOUNICODEENCODINGCONVERTER, {0xC8, 0xFE}, 0x3D2D},
      {"KS C 5601 0x4A21", NEWKSC5601TOUNICODEENCODINGCONVERTER, {0xCA, 0xA1}, 0x4F3D},
      {"Mac Roman 0x80", NEWMACROMANTOUNICODEENCODINGCONVERTER, {0x80}, 0x00C4},
      {"Mac Roman 0xA5", NEWMACROMANTOUNICODEENCODINGCONVERTER, {0xA5}, 0x2022},
      {"Mac Roman 0xDB", NEWMACROMANTOUNICODEENCODINGCONVERTER, {0xDB}, 0x00A4},
      {"Mac Roman 0x7F", NEWMACROMANTOUNICODEENCODINGCONVERTER, {0x7F}, 0xFFFD},
      {"Symbol 0x41", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0x41}, 0x0391},
      {"Symbol 0x61", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0x61}, 0x03B1},
      {"Symbol 0xE6", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0xE6}, 0xF8EB},
      {"Symbol 0xEF", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0xEF}, 0xF8F4},
      {"Symbol 0xF6", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0xF6}, 0xF8F6},
      {"Symbol 0xFE", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0xFE}, 0xF8FE},
      {"Symbol 0xA0 has no euro", NEWSYMBOLTOUNICODEENCODINGCONVERTER, {0xA0}, 0xFFFD},
      {"Dingbats 0x21", NEWDINGBATTOUNICODEENCODINGCONVERTER, {0x21}, 0x2701},
      {"ISO 8859-1 0x7E", NEWCNS116431TOUNICODEENCODINGCONVERTER, {0x7E}, 0x007E},
  };
  for (const ReadChoice& c : cases) {
    ConverterPtr conv(c.to());
    const Units got = ToUnits(conv.get(), c.bytes);
    // Guards the got[0] below, and ends the test at the first case that gives no unit at all.
    ASSERT_FALSE(got.empty()) << c.what;
    EXPECT_EQ(c.unit, got[0]) << c.what << ": U+" << std::hex << got[0];
  }
}

// The mirror of ReadChoice: one unit in, and the exact bytes that must come out.
struct WriteChoice {
  const char* what;
  Factory from;
  uint16_t unit;
  Bytes bytes;
};

// Some cases deliberately do not round-trip. U+00A5 is written as 5C, which reads back as U+005C,
// and U+FF3C as A1 C0, which reads as U+005C too. An expected '?' means the unit must have no code
// in that converter.
TEST(MappingChoices, Writing) {
  const WriteChoice cases[] = {
      {"JIS X 0201 yen", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x00A5, {0x5C}},
      {"JIS X 0201 overline", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x203E, {0x7E}},
      {"JIS X 0208 fullwidth reverse solidus", NEWUNICODETOEUCJPENCODINGCONVERTER, 0xFF3C, {0xA1, 0xC0}},
      {"JIS X 0208 no backslash", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x005C, {0x5C}},
      {"JIS X 0208 wave dash", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x301C, {0xA1, 0xC1}},
      {"JIS X 0208 double vertical line", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x2016, {0xA1, 0xC2}},
      {"JIS X 0208 minus", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x2212, {0xA1, 0xDD}},
      {"JIS X 0208 cent", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x00A2, {0xA1, 0xF1}},
      {"JIS X 0208 pound", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x00A3, {0xA1, 0xF2}},
      {"JIS X 0208 not", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x00AC, {0xA2, 0xCC}},
      {"no fullwidth tilde", NEWUNICODETOEUCJPENCODINGCONVERTER, 0xFF5E, {'?'}},
      {"no fullwidth hyphen-minus", NEWUNICODETOEUCJPENCODINGCONVERTER, 0xFF0D, {'?'}},
      {"no fullwidth cent", NEWUNICODETOEUCJPENCODINGCONVERTER, 0xFFE0, {'?'}},
      {"no fullwidth not", NEWUNICODETOEUCJPENCODINGCONVERTER, 0xFFE2, {'?'}},
      {"no parallel to", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x2225, {'?'}},
      {"JIS X 0212 tilde is JIS X 0201", NEWUNICODETOEUCJPENCODINGCONVERTER, 0x007E, {0x7E}},
      {"Shift_JIS yen", NEWUNICODETOSJISENCODINGCONVERTER, 0x00A5, {0x5C}},
      {"Shift_JIS overline", NEWUNICODETOSJISENCODINGCONVERTER, 0x203E, {0x7E}},
      {"Shift_JIS backslash", NEWUNICODETOSJISENCODINGCONVERTER, 0x005C, {0x5C}},
      {"Shift_JIS no fullwidth reverse solidus", NEWUNICODETOSJISENCODINGCONVERTER, 0xFF3C, {'?'}},
      {"Shift_JIS wave dash", NEWUNICODETOSJISENCODINGCONVERTER, 0x301C, {0x81, 0x60}},
      {"Shift_JIS not", NEWUNICODETOSJISENCODINGCONVERTER, 0x00AC, {0x81, 0xCA}},
      {"Shift_JIS kana", NEWUNICODETOSJISENCODINGCONVERTER, 0xFF9F, {0xDF}},
      {"KS C 5601 modern Hangul", NEWUNICODETOKSC5601ENCODINGCONVERTER, 0xAC00, {'?'}},
      {"KS C 5601 modern Hangul end", NEWUNICODETOKSC5601ENCODINGCONVERTER, 0xD7A3, {'?'}},
      {"KS C 5601 last Unicode 1.1 Hangul", NEWUNICODETOKSC5601ENCODINGCONVERTER, 0x3D2D, {0xC8, 0xFE}},
      {"Mac Roman currency", NEWUNICODETOMACROMANENCODINGCONVERTER, 0x00A4, {0xDB}},
      {"Mac Roman no euro", NEWUNICODETOMACROMANENCODINGCONVERTER, 0x20AC, {'?'}},
      {"Symbol private use", NEWUNICODETOSYMBOLENCODINGCONVERTER, 0xF8EB, {0xE6}},
      {"Symbol private use end", NEWUNICODETOSYMBOLENCODINGCONVERTER, 0xF8FE, {0xFE}},
      {"Symbol no bracket pieces", NEWUNICODETOSYMBOLENCODINGCONVERTER, 0x239B, {'?'}},
      {"Dingbats scissors", NEWUNICODETODINGBATENCODINGCONVERTER, 0x2701, {0x21}},
      {"ISO 8859-1 plane 0x7F", NEWUNICODETOGB23121ENCODINGCONVERTER, 0x007F, {'?'}},
  };
  for (const WriteChoice& c : cases) {
    ConverterPtr conv(c.from());
    // Compared as hex text so that a failure prints readable bytes. The whole output must match,
    // and a failed case does not stop the ones after it.
    EXPECT_EQ(Hex(c.bytes), Hex(ToBytes(conv.get(), {c.unit}))) << c.what;
  }
}

}  // namespace
