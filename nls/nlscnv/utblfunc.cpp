// Mapping-table lookup, the direct index derived from a table, the byte
// formats and the static table sets, table lists and resource maps of the
// table-driven converters. The table contents themselves are generated
// (utbldata_*.cpp); this unit only interprets them.

#include "nls/nlscnv/utblfunc.h"

#include <mutex>
#include <new>
#include <vector>

#include "nls/nlscnv/utbldata.h"
#include "nls/nlscnv/utblinline.h"
#include "nls/nlsstatus.h"

namespace {

// Maps 16-bit codes through cell tables, either by scanning the cells or by reading a 65536-word
// index painted from them, and holds the constant data that describes each encoding. A table set
// names its planes by table id; that id finds the mapping table in a group's list, and its low six
// bits pick the byte format. The scan and the index must give the same answer for every code, so a
// change to one cell kind has to be made in both. The index cache is the only state that changes,
// and gIndexLock guards it.
const char kUnit[] = "utblfunc";

// Word accessors of a UTable; see the layout in utblfunc.h.
inline unsigned CellCount(const UTable* t) { return t[0]; }
// Four kinds share a word, lowest bits first: cell 5 is in the second kind word (5 / 4 = 1), bits
// 4 to 7 (5 % 4 = 1).
inline unsigned CellKind(const UTable* t, unsigned i) {
  return (t[t[1] + i / 4] >> (4 * (i % 4))) & 0xF;
}
// Offsets count 16-bit words from the start of the table, and a cell takes three of them, so cell
// 2 starts six words into the cell array.
inline const UTable* Cell(const UTable* t, unsigned i) { return t + t[2] + 3 * i; }
inline const UTable* Values(const UTable* t) { return t + t[3]; }

// Direct indexes, one per table, built on first use and kept for the life of
// the process (tables are static, so the pointer identifies the table).
struct IndexEntry {
  const UTable* table;
  // Allocated once and never freed. Growth of the vector moves only this pointer, so an index
  // already handed out stays valid.
  uint16_t* index;
};
// Held for the whole search and build, so two threads asking for the same table cannot both paint
// it.
std::mutex gIndexLock;
// Created on the first request and never deleted, so no destructor takes the indexes away while
// the process exits.
std::vector<IndexEntry>* gIndexes = nullptr;

// Fills a 65536-word index with the answers of first-match lookup: the
// cells are painted from last to first, so an earlier cell overwrites what
// a later one said about the same code, exactly as a linear scan that stops
// at the first matching cell would answer.
void PaintIndex(const UTable* t, uint16_t* index) {
  // Codes that no cell covers keep this value. The counter is wider than 16 bits because a
  // uint16_t would wrap to 0 and never reach 0x10000.
  for (unsigned c = 0; c < 0x10000; ++c) index[c] = kUTableNoMapping;
  const UTable* values = Values(t);
  // The test comes before the decrement, so the body sees n - 1 down to 0 and a table with no
  // cells is skipped.
  for (unsigned i = CellCount(t); i-- > 0;) {
    const UTable* cell = Cell(t, i);
    // Widened to unsigned so that a range ending at 0xFFFF can finish: a 16-bit c would always be
    // <= last.
    unsigned first = cell[0], last = cell[1], datum = cell[2];
    switch (CellKind(t, i)) {
      case kUTableKindLinear:
        // With first 0x41 and datum 0x391, code 0x43 gets 0x391 + 2 = 0x393. The sum is cut to 16
        // bits, as in UTableLookup.
        for (unsigned c = first; c <= last; ++c)
          index[c] = static_cast<uint16_t>(datum + (c - first));
        break;
      case kUTableKindArray:
        // The datum is a position in the value array: with first 0x100 and datum 8, code 0x103
        // reads values[11]. A value of 0xFFFD is painted too, so it hides what a later cell says
        // about that code.
        for (unsigned c = first; c <= last; ++c) index[c] = values[datum + (c - first)];
        break;
      case kUTableKindSingle:
        // The cell's last code plays no part for this kind, just as in the scan.
        index[first] = static_cast<uint16_t>(datum);
        break;
      default:
        // A cell of an unknown kind never matches.
        NLS_DIAGNOSTIC(kUnit);
        break;
    }
  }
}

// Byte-format descriptors. Format-2 entries: sub-format, length, first
// bytes low/high, code high byte low, code low byte low, code high byte
// high, code low byte high.
const uTableFormat kFormatSingle = {0, 0, nullptr};
// Reached through rows 24, 26, 28 and 31, among others, which serve planes 0x118, 0x11A, 0x11C and
// 0x11F.
const uTableFormat kFormatEUC1 = {0, 3, nullptr};
// Row 30 only, for plane 0x11E, whose sequences start with 0x8F.
const uTableFormat kFormatEUC3 = {0, 4, nullptr};
// Row 25 only, for plane 0x119, whose sequences start with 0x8E.
const uTableFormat kFormatCNS2 = {0, 5, nullptr};

// Code 0x00B1 fits the second entry and takes one byte; 0x8140 fits the third and takes two. First
// bytes 0x80, 0xA0 and 0xFD to 0xFF are in no entry, so they start no sequence.
const uFormat2Entry kShiftJISEntries[] = {
    {0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
    {0, 1, 0xA1, 0xDF, 0x00, 0xA1, 0x00, 0xDF},
    {1, 2, 0x81, 0x9F, 0x81, 0x40, 0x9F, 0xFC},
    {1, 2, 0xE0, 0xFC, 0xE0, 0x40, 0xFC, 0xFC},
};
// The leading count must equal the number of entries, here 4, because the pointer carries no
// length.
const uTableFormat kFormatShiftJIS = {4, 2, kShiftJISEntries};

// Code 0xA440 has high byte 0xA4 and low byte 0x40, both within the second entry, so it takes two
// bytes. First bytes 0x80 to 0xA0 and 0xFF match neither entry.
const uFormat2Entry kBig5Entries[] = {
    {0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
    {1, 2, 0xA1, 0xFE, 0xA1, 0x40, 0xFE, 0xFE},
};
const uTableFormat kFormatBig5 = {2, 2, kBig5Entries};

// ASCII bytes, and half-width katakana as the single shift 0x8E + byte.
const uFormat2Entry kEUCJPKanaEntries[] = {
    {0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
    {3, 2, 0x8E, 0x8E, 0x00, 0xA1, 0x00, 0xDF},
};
// The shift byte is not part of the code: 0x8E 0xB1 stands for 0x00B1. That is why the second
// entry has a code high byte of 0 although its sequences are two bytes long.
const uTableFormat kFormatEUCJPKana = {2, 2, kEUCJPKanaEntries};

// High and low bytes are bounded separately: 0x20AC has high byte 0x20, within 0x08 to 0xFF, and
// takes three bytes. Code 0x0041 lies within both the first and the second entry, so the order
// matters to any first-match search.
const uFormat2Entry kUTF8Entries[] = {
    {0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
    {4, 2, 0xC0, 0xDF, 0x00, 0x00, 0x07, 0xFF},
    {5, 3, 0xE0, 0xEF, 0x08, 0x00, 0xFF, 0xFF},
};
const uTableFormat kFormatUTF8 = {3, 2, kUTF8Entries};

// Indexed by the low six bits of a table id: 0x11E AND 63 is 30. Ids that differ only in higher
// bits share a row, so a new table id must land on a row with the right format.
const uTableFormat* const kByteFormats[64] = {
    /* 0 */ &kFormatSingle, &kFormatSingle, &kFormatSingle, nullptr,
    /* 4 */ &kFormatShiftJIS, nullptr, &kFormatSingle, &kFormatBig5,
    /* 8 */ &kFormatEUC1, nullptr, &kFormatSingle, &kFormatSingle,
    /* 12 */ &kFormatEUC1, nullptr, &kFormatSingle, &kFormatSingle,
    /* 16 */ &kFormatSingle, &kFormatSingle, &kFormatSingle, &kFormatSingle,
    /* 20 */ &kFormatSingle, &kFormatSingle, &kFormatSingle, &kFormatSingle,
    /* 24 */ &kFormatEUC1, &kFormatCNS2, &kFormatEUC1, &kFormatEUCJPKana,
    /* 28 */ &kFormatEUC1, &kFormatSingle, &kFormatEUC3, &kFormatEUC1,
    /* 32 */ nullptr, nullptr, &kFormatUTF8, nullptr,
    /* 36 */ nullptr, &kFormatBig5, nullptr, &kFormatSingle,
    /* 40 */ &kFormatSingle, &kFormatSingle, &kFormatSingle, &kFormatSingle,
    /* 44 */ &kFormatSingle, &kFormatSingle, &kFormatSingle, nullptr,
    /* 48 */ nullptr, nullptr, nullptr, nullptr,
    /* 52 */ nullptr, nullptr, nullptr, nullptr,
    /* 56 */ nullptr, nullptr, nullptr, nullptr,
    /* 60 */ nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

// Needs no index and allocates nothing, but its cost grows with the number of cells before the
// match. A null table behaves like one with no cells.
extern "C" int UTableLookup(const UTable* table, uint16_t code, uint16_t* result) {
  uint16_t answer = kUTableNoMapping;
  if (table) {
    const unsigned n = CellCount(table);
    for (unsigned i = 0; i < n; ++i) {
      const UTable* cell = Cell(table, i);
      unsigned kind = CellKind(table, i);
      if (kind == kUTableKindLinear) {
        if (cell[0] <= code && code <= cell[1]) {
          answer = static_cast<uint16_t>(cell[2] + (code - cell[0]));
          break;
        }
      } else if (kind == kUTableKindArray) {
        if (cell[0] <= code && code <= cell[1]) {
          // The scan stops here even when the value read is 0xFFFD, so a hole in an array range is
          // not filled by a later cell.
          answer = Values(table)[cell[2] + (code - cell[0])];
          break;
        }
      } else if (kind == kUTableKindSingle) {
        if (code == cell[0]) {
          answer = cell[2];
          break;
        }
      } else {
        // The scan moves on to the next cell, so the diagnostic repeats on each lookup that gets
        // this far, while PaintIndex reports the cell once per build.
        NLS_DIAGNOSTIC(kUnit);
      }
    }
  }
  // Stored on failure as well, so the caller's variable then holds 0xFFFD rather than its old
  // value.
  if (result) *result = answer;
  // Decided by the answer, not by whether a cell matched: a cell that yields 0xFFFD counts as
  // unmapped.
  return answer != kUTableNoMapping;
}

// Finds the index by the table's address, painting and caching it on the first request. The table
// must therefore outlive the process's use of it and must not change afterwards, since a cached
// index is never repainted.
extern "C" const uint16_t* UTableDirectIndex(const UTable* table) {
  if (!table) return nullptr;
  std::lock_guard<std::mutex> hold(gIndexLock);
  try {
    if (!gIndexes) gIndexes = new std::vector<IndexEntry>();
    for (const IndexEntry& e : *gIndexes)
      if (e.table == table) return e.index;
    uint16_t* index = new uint16_t[0x10000];
    PaintIndex(table, index);
    gIndexes->push_back({table, index});
    return index;
  } catch (const std::bad_alloc&) {
    // Keeps the allocation failure from passing through the C interface. Nothing is cached for
    // this table, so a later call tries again.
    return nullptr;
  }
}

// Id 0 is the terminator and so can never be found. The result points at the table itself, not at
// a copy.
extern "C" const UTable* FindUTable(uint16_t id, const UnicodeTableList* list) {
  if (!list) return nullptr;
  for (; list->id != 0; ++list)
    if (list->id == id) return list->table;
  return nullptr;
}

// The returned name lies inside the map entry, so the caller must not free it.
extern "C" const char* FindUTableName(uint16_t id, const resourceMapTable* map,
                                      int fromFlag) {
  if (!map) return nullptr;
  for (; map->id != 0; ++map)
    if (map->id == id) return fromFlag ? map->fromName : map->toName;
  return nullptr;
}

// The mask keeps the row within 0 to 63 for any id, so no range check is needed, but an empty row
// gives null: 0x203 AND 63 is 3, which has no format.
extern "C" const uTableFormat* uGetTableFormat(uint16_t tableId) {
  return kByteFormats[tableId & 63];
}

// Decodes into locals first, so either output pointer may be null and neither output is touched on
// failure.
extern "C" int uReadCode(const uTableFormat* format, const unsigned char* s,
                         uint32_t length, uint16_t* code, uint32_t* used) {
  if (!format || !s) return 0;
  uint16_t c = 0;
  uint32_t n = 0;
  if (!uReadCodeInline(format, s, length, &c, &n)) return 0;
  if (code) *code = c;
  if (used) *used = n;
  return 1;
}

// Only a result of 1 from the inline writer counts as success; any other value becomes 0 here and
// leaves *used as it was.
extern "C" int uWriteCode(const uTableFormat* format, uint16_t code, unsigned char* t,
                          uint32_t room, uint32_t* used) {
  if (!format || !t) return 0;
  uint32_t n = 0;
  if (uWriteCodeInline(format, code, t, room, &n) != 1) return 0;
  if (used) *used = n;
  return 1;
}

// ---- table sets --------------------------------------------------------

#define NLS_SINGLE_BYTE_SET(name, id) \
  extern "C" const UnicodeTableSet name = {id, {{id, 0x00, 0xFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}

// In these sets one number serves as both set id and table id, and the single plane accepts every
// first byte.
NLS_SINGLE_BYTE_SET(latin1unicodetableset, 2);
NLS_SINGLE_BYTE_SET(macromanunicodetableset, 6);
NLS_SINGLE_BYTE_SET(latin2tableset, 10);
NLS_SINGLE_BYTE_SET(latin3tableset, 14);
NLS_SINGLE_BYTE_SET(latin4tableset, 15);
NLS_SINGLE_BYTE_SET(latin5tableset, 16);
NLS_SINGLE_BYTE_SET(latin6tableset, 17);
NLS_SINGLE_BYTE_SET(latin7tableset, 18);
NLS_SINGLE_BYTE_SET(latin8tableset, 19);
NLS_SINGLE_BYTE_SET(latin9tableset, 20);
NLS_SINGLE_BYTE_SET(symbolunicodetableset, 21);
NLS_SINGLE_BYTE_SET(dingbatunicodetableset, 22);
#undef NLS_SINGLE_BYTE_SET

// EUC-JP: JIS X 0208 in code set 1, the JIS X 0201 Roman half as single
// bytes, its katakana after 0x8E, and JIS X 0212 after 0x8F.
extern "C" const UnicodeTableSet eucunicodetableset = {
    261, {{0x11A, 0xA1, 0xFE}, {0x1B, 0x20, 0x7E}, {0x1B, 0x8E, 0x8E}, {0x11E, 0x8F, 0x8F}}};
// One plane takes every first byte; the entries of its format, row 4, tell single bytes from
// pairs.
extern "C" const UnicodeTableSet sjisunicodetableset = {
    260, {{0x104, 0x00, 0xFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
// ISO-2022-JP is converted algorithmically; no list holds table 0x203.
extern "C" const UnicodeTableSet jisunicodetableset = {
    515, {{0x203, 0x00, 0xFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
// The first-byte ranges do not overlap, so the first byte alone settles the plane: 0x41 goes to
// table 0x2 and 0xA4 to table 0x107.
extern "C" const UnicodeTableSet big5unicodetableset = {
    263, {{0x107, 0x81, 0xFC}, {0x2, 0x00, 0x7E}, {0, 0, 0}, {0, 0, 0}}};
// Plane 0x119 needs its own first byte because its codes use the same kind of byte pairs as 0x118;
// 0x8E lies outside 0xA1 to 0xFE, which keeps the two apart.
extern "C" const UnicodeTableSet cnsunicodetableset = {
    265, {{0x118, 0xA1, 0xFE}, {0x119, 0x8E, 0x8E}, {0x2, 0x00, 0x7E}, {0, 0, 0}}};
// The set id 264 is not the table id: the double-byte plane is table 0x11F, which is 287.
extern "C" const UnicodeTableSet gbunicodetableset = {
    264, {{0x11F, 0xA1, 0xFE}, {0x2, 0x00, 0x7E}, {0, 0, 0}, {0, 0, 0}}};
extern "C" const UnicodeTableSet ksc5061unicodetableset = {
    284, {{0x11C, 0xA1, 0xFE}, {0x2, 0x00, 0x7E}, {0, 0, 0}, {0, 0, 0}}};

namespace {
// FindUnicodeTableSet sees only the sets listed here, so a new set must be added and its id must
// differ from the others. The order has no effect while the ids are distinct.
const UnicodeTableSet* const kAllTableSets[] = {
    &latin1unicodetableset, &macromanunicodetableset, &latin2tableset,
    &latin3tableset,        &latin4tableset,          &latin5tableset,
    &latin6tableset,        &latin7tableset,          &latin8tableset,
    &latin9tableset,        &symbolunicodetableset,   &dingbatunicodetableset,
    &eucunicodetableset,    &sjisunicodetableset,     &jisunicodetableset,
    &big5unicodetableset,   &cnsunicodetableset,      &gbunicodetableset,
    &ksc5061unicodetableset,
};
}  // namespace

// Unused plane slots hold id 0 but no set does, so 0 gives null.
extern "C" const UnicodeTableSet* FindUnicodeTableSet(uint16_t id) {
  for (const UnicodeTableSet* set : kAllTableSets)
    if (set->id == id) return set;
  return nullptr;
}

// ---- table lists and resource maps -------------------------------------

extern "C" const UnicodeTableList gStaticUnicodeFromTableList[] = {
    {kTableIdLatin1, gLatin1FromTable}, {kTableIdMacRoman, gMacRomanFromTable}, {0, nullptr}};
// Lists the same ids as the From list, so a plane found for one direction is found for the other.
// The zero entry must stay last, because FindUTable has no other way to stop.
extern "C" const UnicodeTableList gStaticUnicodeToTableList[] = {
    {kTableIdLatin1, gLatin1ToTable}, {kTableIdMacRoman, gMacRomanToTable}, {0, nullptr}};

// Holds every table named by the planes of sets 261 and 260.
extern "C" const UnicodeTableList gJPNUnicodeFromTableList[] = {
    {kTableIdJISX0208, gJISX0208FromTable},
    {kTableIdJISX0201, gJISX0201FromTable},
    {kTableIdJISX0212, gJISX0212FromTable},
    {kTableIdShiftJIS, gShiftJISFromTable},
    {0, nullptr}};
extern "C" const UnicodeTableList gJPNUnicodeToTableList[] = {
    {kTableIdJISX0208, gJISX0208ToTable},
    {kTableIdJISX0201, gJISX0201ToTable},
    {kTableIdJISX0212, gJISX0212ToTable},
    {kTableIdShiftJIS, gShiftJISToTable},
    {0, nullptr}};

// Latin-1 is repeated from the static group because the sets 263, 264, 265 and 284 use table 0x2
// for their single bytes, and FindUTable searches just the list it is given.
extern "C" const UnicodeTableList gCCKUnicodeFromTableList[] = {
    {kTableIdBig5, gBig5FromTable},
    {kTableIdLatin1, gLatin1FromTable},
    {kTableIdCNSPlane1, gCNS11643Plane1FromTable},
    {kTableIdCNSPlane2, gCNS11643Plane2FromTable},
    {kTableIdGB2312, gGB2312FromTable},
    {kTableIdKSC5601, gKSC5601FromTable},
    {0, nullptr}};
extern "C" const UnicodeTableList gCCKUnicodeToTableList[] = {
    {kTableIdBig5, gBig5ToTable},
    {kTableIdLatin1, gLatin1ToTable},
    {kTableIdCNSPlane1, gCNS11643Plane1ToTable},
    {kTableIdCNSPlane2, gCNS11643Plane2ToTable},
    {kTableIdGB2312, gGB2312ToTable},
    {kTableIdKSC5601, gKSC5601ToTable},
    {0, nullptr}};

// These ten ids are also the ids of the single-byte sets from latin2tableset to
// dingbatunicodetableset.
extern "C" const UnicodeTableList gSBUnicodeFromTableList[] = {
    {kTableIdISO8859_2, gISO8859_2FromTable}, {kTableIdISO8859_3, gISO8859_3FromTable},
    {kTableIdISO8859_4, gISO8859_4FromTable}, {kTableIdISO8859_5, gISO8859_5FromTable},
    {kTableIdISO8859_6, gISO8859_6FromTable}, {kTableIdISO8859_7, gISO8859_7FromTable},
    {kTableIdISO8859_8, gISO8859_8FromTable}, {kTableIdISO8859_9, gISO8859_9FromTable},
    {kTableIdSymbol, gAppleSymbolFromTable},  {kTableIdDingbats, gAppleDingbatsFromTable},
    {0, nullptr}};
extern "C" const UnicodeTableList gSBUnicodeToTableList[] = {
    {kTableIdISO8859_2, gISO8859_2ToTable}, {kTableIdISO8859_3, gISO8859_3ToTable},
    {kTableIdISO8859_4, gISO8859_4ToTable}, {kTableIdISO8859_5, gISO8859_5ToTable},
    {kTableIdISO8859_6, gISO8859_6ToTable}, {kTableIdISO8859_7, gISO8859_7ToTable},
    {kTableIdISO8859_8, gISO8859_8ToTable}, {kTableIdISO8859_9, gISO8859_9ToTable},
    {kTableIdSymbol, gAppleSymbolToTable},  {kTableIdDingbats, gAppleDingbatsToTable},
    {0, nullptr}};

// One entry per table id of the group's lists; the names are empty because
// every table is built in.
extern "C" const resourceMapTable resourceTableStatic[] = {
    {kTableIdLatin1, "", ""}, {kTableIdMacRoman, "", ""}, {0, "", ""}};
extern "C" const resourceMapTable resourceTableJPN[] = {
    {kTableIdJISX0208, "", ""}, {kTableIdJISX0201, "", ""}, {kTableIdJISX0212, "", ""},
    {kTableIdShiftJIS, "", ""}, {0, "", ""}};
// Carries the same ids as the two CCK lists, the shared Latin-1 table included; a table added
// there needs an entry here, before the zero id that ends the search.
extern "C" const resourceMapTable resourceTableCCK[] = {
    {kTableIdBig5, "", ""},      {kTableIdLatin1, "", ""},  {kTableIdCNSPlane1, "", ""},
    {kTableIdCNSPlane2, "", ""}, {kTableIdGB2312, "", ""}, {kTableIdKSC5601, "", ""},
    {0, "", ""}};
extern "C" const resourceMapTable resourceTableSB[] = {
    {kTableIdISO8859_2, "", ""}, {kTableIdISO8859_3, "", ""}, {kTableIdISO8859_4, "", ""},
    {kTableIdISO8859_5, "", ""}, {kTableIdISO8859_6, "", ""}, {kTableIdISO8859_7, "", ""},
    {kTableIdISO8859_8, "", ""}, {kTableIdISO8859_9, "", ""}, {kTableIdSymbol, "", ""},
    {kTableIdDingbats, "", ""},  {0, "", ""}};
