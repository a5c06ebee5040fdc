// UTable lookup, the direct index, table and name lookup in lists and
// resource maps, the byte formats and plane loading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/enccn.h"
#include "nls/nlscnv/utblfunc.h"
#include "nls/nlsstatus.h"
#include "nls/tblfact.h"

namespace {

// A table whose cells overlap, so that only first-match lookup gives the
// answers below:
//   0 linear 0x20-0x7E -> 0x20..   (identity; shadows cell 1)
//   1 single 0x5C -> 0x00A5
//   2 array  0x80-0x83 -> 0x0100, 0xFFFD, 0x0102, 0x0103
//   3 kind 3 (undefined) 0x90-0x9F, never matches
//   4 single 0x95 -> 0x1234
//   5 linear 0xFFF0-0xFFFF -> 0xFFF8.. (wraps past 0xFFFF; 0xFFF5 gives
//     0xFFFD, which is "no mapping" even though cell 6 would match)
//   6 single 0xFFF5 -> 0x4242
const std::vector<uint16_t> kOverlapTable = {
    7, 4, 6, 6 + 21,
    // kinds: cells 0-3 in word 4, cells 4-6 in word 5
    0x3120, 0x0202,
    0x0020, 0x007E, 0x0020,  //
    0x005C, 0x0000, 0x00A5,  //
    0x0080, 0x0083, 0x0000,  //
    0x0090, 0x009F, 0x0000,  //
    0x0095, 0x0000, 0x1234,  //
    0xFFF0, 0xFFFF, 0xFFF8,  //
    0xFFF5, 0x0000, 0x4242,  //
    0x0100, 0xFFFD, 0x0102, 0x0103};

// The expected return value and the unit that must be stored. Where mapped is 0 the stored unit is
// still checked and has to be 0xFFFD.
struct LookupCase {
  uint16_t code;
  int mapped;
  uint16_t result;
};

TEST(UTableLookup, FirstMatchingCellDecides) {
  // 0x5C stays 0x5C because cell 0 matches before cell 1 is reached. In cell 5 a code maps to
  // 0xFFF8 plus its distance from 0xFFF0, cut to 16 bits: 0xFFF7 gives 0xFFFF, 0xFFF8 gives 0x0000
  // and 0xFFFF gives 0x0007. 0x81 does match the array cell, but the value found there is 0xFFFD
  // and so counts as unmapped.
  const LookupCase cases[] = {
      {0x20, 1, 0x20},     {0x5C, 1, 0x5C},     {0x7E, 1, 0x7E},     {0x7F, 0, 0xFFFD},
      {0x80, 1, 0x0100},   {0x81, 0, 0xFFFD},   {0x83, 1, 0x0103},   {0x84, 0, 0xFFFD},
      {0x95, 1, 0x1234},   {0x96, 0, 0xFFFD},   {0xFFF0, 1, 0xFFF8}, {0xFFF5, 0, 0xFFFD},
      {0xFFF7, 1, 0xFFFF}, {0xFFF8, 1, 0x0000}, {0xFFFF, 1, 0x0007}, {0x0000, 0, 0xFFFD},
  };
  testing::internal::CaptureStderr();  // the undefined cell reports itself
  for (const LookupCase& c : cases) {
    // Starts from 0 so that an expected 0xFFFD can come only from the lookup writing it.
    uint16_t result = 0;
    EXPECT_EQ(c.mapped, UTableLookup(kOverlapTable.data(), c.code, &result)) << std::hex << c.code;
    EXPECT_EQ(c.result, result) << std::hex << c.code;
  }
  testing::internal::GetCapturedStderr();
}

// 0x95 lies inside the undefined cell 3 and is also the code of cell 4. The walk has to report
// cell 3, pass over it and still find 0x1234 behind it.
TEST(UTableLookup, UndefinedCellKindWritesDiagnosticAndNeverMatches) {
  testing::internal::CaptureStderr();
  uint16_t result = 0;
  EXPECT_EQ(1, UTableLookup(kOverlapTable.data(), 0x95, &result));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0x1234, result);
  // Only the tail of the line is compared, so the line number in the diagnostic may change without
  // breaking the test.
  EXPECT_NE(std::string::npos, err.find("file utblfunc\a\n")) << err;
}

// A missing table is treated as one without mappings: the lookup returns 0 and still stores
// 0xFFFD, so a caller can use the result without testing the return value.
TEST(UTableLookup, NullTableMapsNothing) {
  uint16_t result = 0;
  EXPECT_EQ(0, UTableLookup(nullptr, 0x41, &result));
  EXPECT_EQ(0xFFFD, result);
}

TEST(UTableDirectIndex, AgreesWithCellWalkOnOverlappingFixture) {
  // Every lookup that walks past the undefined cell may write a diagnostic, and this test makes
  // 65536 lookups. The captured text is thrown away at the end.
  testing::internal::CaptureStderr();
  const uint16_t* index = UTableDirectIndex(kOverlapTable.data());
  ASSERT_NE(nullptr, index);
  for (unsigned c = 0; c < 0x10000; ++c) {
    // Left unset on purpose of the contract: UTableLookup stores a result on a miss as well, so
    // the comparison below always reads a written value.
    uint16_t result;
    UTableLookup(kOverlapTable.data(), static_cast<uint16_t>(c), &result);
    ASSERT_EQ(result, index[c]) << std::hex << c;
  }
  testing::internal::GetCapturedStderr();
  // The same pointer on the second call means that the index is kept for the table and shared
  // between callers, who therefore must not free it.
  EXPECT_EQ(index, UTableDirectIndex(kOverlapTable.data()));  // built once
  EXPECT_EQ(nullptr, UTableDirectIndex(nullptr));
}

// The index replaces the cell walk in conversion, so it must give the cell
// walk's answer for every code of every generated table.
TEST(UTableDirectIndex, AgreesWithCellWalkOnEveryGeneratedTable) {
  const UnicodeTableList* lists[] = {
      gStaticUnicodeFromTableList, gStaticUnicodeToTableList, gJPNUnicodeFromTableList,
      gJPNUnicodeToTableList,      gCCKUnicodeFromTableList,  gCCKUnicodeToTableList,
      gSBUnicodeFromTableList,     gSBUnicodeToTableList};
  // Counts the tables of all lists, so that the final check can tell a real pass from one in which
  // every list was empty.
  int tables = 0;
  for (const UnicodeTableList* list : lists) {
    for (; list->id != 0; ++list, ++tables) {
      // One index per table covers the whole 16-bit range, with 0xFFFD standing at unmapped codes.
      // This is why the stored result alone is compared and the return value of the walk is
      // ignored.
      const uint16_t* index = UTableDirectIndex(list->table);
      ASSERT_NE(nullptr, index);
      for (unsigned c = 0; c < 0x10000; ++c) {
        uint16_t result;
        UTableLookup(list->table, static_cast<uint16_t>(c), &result);
        ASSERT_EQ(result, index[c]) << "table 0x" << std::hex << list->id << " code " << c;
      }
    }
  }
  EXPECT_GT(tables, 0);
}

// An id that is not in the list and a null list both give null, so the caller has one failure to
// test for.
TEST(FindUTable, WalksListToTheId) {
  EXPECT_EQ(gJPNUnicodeToTableList[2].table, FindUTable(kTableIdJISX0212, gJPNUnicodeToTableList));
  EXPECT_EQ(nullptr, FindUTable(kTableIdBig5, gJPNUnicodeToTableList));
  EXPECT_EQ(nullptr, FindUTable(0x2, nullptr));
  // The CCK group carries its own reference to the ISO 8859-1 tables.
  EXPECT_EQ(FindUTable(kTableIdLatin1, gStaticUnicodeToTableList),
            FindUTable(kTableIdLatin1, gCCKUnicodeToTableList));
}

// The last argument picks the side: 1 gives the From name and 0 the To name. An unknown id, a map
// holding only its end mark and a null map all give null, which differs from the empty name of a
// listed table.
TEST(FindUTableName, AnswersFromOrToNameOrNothing) {
  const resourceMapTable map[] = {{0x11A, "jis0208.from", "jis0208.to"},
                                  {0x1B, "jis0201.from", "jis0201.to"},
                                  {0, "", ""}};
  EXPECT_STREQ("jis0201.from", FindUTableName(0x1B, map, 1));
  EXPECT_STREQ("jis0208.to", FindUTableName(0x11A, map, 0));
  EXPECT_EQ(nullptr, FindUTableName(0x11E, map, 1));
  const resourceMapTable empty[] = {{0, "", ""}};
  EXPECT_EQ(nullptr, FindUTableName(0x11A, empty, 0));
  EXPECT_EQ(nullptr, FindUTableName(0x11A, nullptr, 0));
}

// Every resource map has one entry, with empty names, per table of its
// group's lists (all tables are built in).
TEST(FindUTableName, GroupMapsNameEveryListedTableEmpty) {
  const struct {
    const resourceMapTable* map;
    const UnicodeTableList* from;
    const UnicodeTableList* to;
  } groups[] = {{resourceTableStatic, gStaticUnicodeFromTableList, gStaticUnicodeToTableList},
                {resourceTableJPN, gJPNUnicodeFromTableList, gJPNUnicodeToTableList},
                {resourceTableCCK, gCCKUnicodeFromTableList, gCCKUnicodeToTableList},
                {resourceTableSB, gSBUnicodeFromTableList, gSBUnicodeToTableList}};
  for (const auto& g : groups) {
    // The map has no stored length, so its entries are counted up to the one with id 0.
    size_t entries = 0;
    while (g.map[entries].id != 0) ++entries;
    size_t tables = 0;
    for (const UnicodeTableList* l = g.from; l->id != 0; ++l, ++tables) {
      // The null check comes first because an empty name and a missing entry mean different
      // things: empty says that the table is listed, null that the map does not know it.
      ASSERT_NE(nullptr, FindUTableName(l->id, g.map, 1)) << std::hex << l->id;
      EXPECT_STREQ("", FindUTableName(l->id, g.map, 1));
      EXPECT_STREQ("", FindUTableName(l->id, g.map, 0));
      // The From list drives the loop; each of its ids must have a partner in the To list, since a
      // charset is converted both ways.
      EXPECT_NE(nullptr, FindUTable(l->id, g.to)) << std::hex << l->id;
    }
    // The loop shows that no listed table lacks an entry. Equal counts add the other half and
    // catch an entry left in the map after its table was removed.
    EXPECT_EQ(tables, entries);
  }
}

// ---- byte formats --------------------------------------------------------

TEST(ByteFormatTable, RowsHoldTheirFormats) {
  // The rows in use, grouped by the format they must hold. Each row left out of these lists is
  // expected to have no format at all.
  const struct {
    std::vector<int> rows;
    int format;
  } used[] = {
      {{0, 1, 2, 6, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 29, 39, 40, 41, 42, 43, 44,
        45, 46},
       0},
      {{4, 7, 27, 34, 37}, 2},
      {{8, 12, 24, 26, 28, 31}, 3},
      {{30}, 4},
      {{25}, 5},
  };
  // Marks the rows checked above, so that the loop after it can demand null for the rest of the
  // 64. A new format row thus fails here until it is added to the groups.
  std::vector<bool> seen(64, false);
  for (const auto& u : used) {
    for (int row : u.rows) {
      const uTableFormat* f = uGetTableFormat(static_cast<uint16_t>(row));
      ASSERT_NE(nullptr, f) << row;
      EXPECT_EQ(u.format, f->format) << row;
      seen[row] = true;
    }
  }
  for (int row = 0; row < 64; ++row)
    if (!seen[row]) {
      EXPECT_EQ(nullptr, uGetTableFormat(static_cast<uint16_t>(row))) << row;
    }
  // The row is the table id AND 63.
  EXPECT_EQ(uGetTableFormat(26), uGetTableFormat(kTableIdJISX0208));
  // 290 is 4 * 64 + 34, so both ids select row 34.
  EXPECT_EQ(uGetTableFormat(34), uGetTableFormat(290));
}

// One read: the row, the source bytes and what must come back. For cases with ok 0 the code and
// used fields are not compared.
struct ReadCase {
  uint16_t row;
  std::vector<unsigned char> bytes;
  int ok;
  uint16_t code;
  uint32_t used;
};

TEST(ByteFormat, ReadsCodes) {
  // EUC formats strip the high bits, so 0xB0 0xA1 reads as 0x3021, and a 0x8F in front raises only
  // the used count to 3. Shift_JIS and Big5 keep both bytes: 0x88 0x9F is 0x889F. UTF-8 joins
  // payload bits: 0xC3 0xA9 is 3 << 6 | 0x29 = 0x00E9. Cut-off sequences fail as a whole and do
  // not yield a partial code.
  const ReadCase cases[] = {
      {2, {0xE9}, 1, 0x00E9, 1},
      {2, {}, 0, 0, 0},
      {26, {0xB0, 0xA1}, 1, 0x3021, 2},              // EUC code set 1
      {26, {0xB0}, 0, 0, 0},                         // cut off
      {30, {0x8F, 0xB0, 0xA1}, 1, 0x3021, 3},        // EUC code set 3
      {30, {0x8E, 0xB0, 0xA1}, 0, 0, 0},             // lead byte must be 0x8F
      {30, {0x8F, 0xB0}, 0, 0, 0},                   //
      {25, {0x8E, 0xA2, 0xA1, 0xA1}, 1, 0x2121, 4},  // CNS plane 2
      {25, {0x8E, 0xA1, 0xA1, 0xA1}, 0, 0, 0},       // second byte must be 0xA2
      {4, {0x41}, 1, 0x41, 1},                       // Shift_JIS
      {4, {0xB1}, 1, 0xB1, 1},
      {4, {0x88, 0x9F}, 1, 0x889F, 2},
      {4, {0xE0, 0x40}, 1, 0xE040, 2},
      {4, {0x88}, 0, 0, 0},
      {4, {0x80}, 0, 0, 0},  // no entry holds the first byte
      {4, {0xA0}, 0, 0, 0},
      {7, {0xA4, 0x40}, 1, 0xA440, 2},  // Big5
      {7, {0x81, 0x40}, 0, 0, 0},
      {27, {0x8E, 0xB1}, 1, 0x00B1, 2},  // single shift: the byte after it
      {27, {0x5C}, 1, 0x5C, 1},
      {27, {0x8E}, 0, 0, 0},
      {34, {0xC3, 0xA9}, 1, 0x00E9, 2},  // UTF-8 sub-formats 4 and 5
      {34, {0xE3, 0x81, 0x82}, 1, 0x3042, 3},
      {34, {0xE3, 0x81}, 0, 0, 0},
      {34, {0xF0, 0x90}, 0, 0, 0},
  };
  for (const ReadCase& c : cases) {
    uint16_t code = 0;
    uint32_t used = 0;
    // The length passed is exactly the number of bytes in the case, so a reader that looked past a
    // cut-off sequence would leave the vector. The empty case passes length 0.
    EXPECT_EQ(c.ok, uReadCode(uGetTableFormat(c.row), c.bytes.data(),
                              static_cast<uint32_t>(c.bytes.size()), &code, &used))
        << "row " << c.row << " first byte " << (c.bytes.empty() ? -1 : c.bytes[0]);
    if (c.ok) {
      EXPECT_EQ(c.code, code) << c.row;
      EXPECT_EQ(c.used, used) << c.row;
    }
  }
}

// The opposite of a read case. The room is the number of bytes the writer may use; a case with ok
// 0 has too little room or a code that no entry covers.
struct WriteCase {
  uint16_t row;
  uint16_t code;
  uint32_t room;
  int ok;
  std::vector<unsigned char> bytes;
};

TEST(ByteFormat, WritesCodes) {
  // The sequences mirror the read cases: 0x3021 becomes 0xB0 0xA1 in row 26 and 0x8F 0xB0 0xA1 in
  // row 30. Most formats appear with exactly enough room and with one byte less, which pins the
  // limit. 0x8830 fails although 0x889F works, so the second byte has to fit as well as the first.
  const WriteCase cases[] = {
      {2, 0x00E9, 1, 1, {0xE9}},
      {2, 0x00E9, 0, 0, {}},
      {26, 0x3021, 2, 1, {0xB0, 0xA1}},
      {26, 0x3021, 1, 0, {}},
      {30, 0x3021, 3, 1, {0x8F, 0xB0, 0xA1}},
      {30, 0x3021, 2, 0, {}},
      {25, 0x2121, 4, 1, {0x8E, 0xA2, 0xA1, 0xA1}},
      {25, 0x2121, 3, 0, {}},
      {4, 0x005C, 1, 1, {0x5C}},
      {4, 0x00B1, 1, 1, {0xB1}},
      {4, 0x889F, 2, 1, {0x88, 0x9F}},
      {4, 0x889F, 1, 0, {}},
      {4, 0x00A0, 4, 0, {}},  // no entry holds the code
      {4, 0x8830, 4, 0, {}},
      {7, 0xA440, 2, 1, {0xA4, 0x40}},
      {7, 0x0080, 4, 0, {}},
      {27, 0x00B1, 2, 1, {0x8E, 0xB1}},
      {27, 0x00B1, 1, 0, {}},
      {34, 0x00E9, 2, 1, {0xC3, 0xA9}},
      {34, 0x3042, 3, 1, {0xE3, 0x81, 0x82}},
      {34, 0x0041, 1, 1, {0x41}},
  };
  for (const WriteCase& c : cases) {
    unsigned char out[8];
    // The fill value shows which bytes were written. The buffer is larger than the biggest room of
    // 4, so the guard byte after a full sequence is still inside it.
    memset(out, 0xEE, sizeof out);
    uint32_t used = 0;
    EXPECT_EQ(c.ok, uWriteCode(uGetTableFormat(c.row), c.code, out, c.room, &used))
        << "row " << c.row << " code " << std::hex << c.code;
    if (c.ok) {
      // The sizes must agree before memcmp, which would otherwise read past the shorter expected
      // sequence.
      ASSERT_EQ(c.bytes.size(), used) << c.row;
      EXPECT_EQ(0, memcmp(c.bytes.data(), out, used)) << c.row;
    }
    // After a success this looks at the first byte behind the sequence, after a failure at the
    // first byte of the buffer. A write that does not fit must therefore leave the start of the
    // destination untouched.
    EXPECT_EQ(0xEE, out[c.ok ? used : 0]) << "nothing beyond the sequence, row " << c.row;
  }
}

// Two ways to be undefined: the first format is unknown as such and has no entries to search, the
// second has a known format but an entry that cannot be handled. Both must fail in either
// direction and must not produce a code.
TEST(ByteFormat, UndefinedFormatsFailWithDiagnostic) {
  const uTableFormat badFormat = {0, 9, nullptr};
  const uFormat2Entry badEntry[] = {{7, 1, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}};
  const uTableFormat badSubFormat = {1, 2, badEntry};
  const unsigned char bytes[] = {0x41, 0x42};
  unsigned char out[4];
  uint16_t code;
  uint32_t used;
  for (const uTableFormat* f : {&badFormat, &badSubFormat}) {
    // The capture is opened anew for each format, so the second cannot pass on the diagnostic of
    // the first.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, uReadCode(f, bytes, 2, &code, &used));
    EXPECT_EQ(0, uWriteCode(f, 0x41, out, 4, &used));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("assert: line ")) << err;
    EXPECT_NE(std::string::npos, err.find(", file utblfunc\a\n")) << err;
  }
}

// The line ends in BEL and then newline, and a null file name prints as nothing, leaving the space
// after "file" in place. Other tests search for this exact ending.
TEST(Diagnostic, LineEndsWithBellBeforeNewline) {
  testing::internal::CaptureStderr();
  NLS_WriteDiagnostic(412, "enconv");
  NLS_WriteDiagnostic(7, nullptr);
  EXPECT_EQ("assert: line 412, file enconv\a\nassert: line 7, file \a\n",
            testing::internal::GetCapturedStderr());
}

// ---- plane loading ---------------------------------------------------------

TEST(LoadUCS2TableSet, FillsPlanesInOrderOfTheTableSet) {
  TEncodingConverter c("Extended_UNIX_Code_Packed_Format_for_Japanese", NLS_UCS2_NAME,
                       &eucunicodetableset, gJPNUnicodeFromTableList, gJPNUnicodeToTableList,
                       261, 2, resourceTableJPN, 1, TEncodingConverter::kToUnicode);
  ASSERT_EQ(NLS_SUCCESS, c.GetStatus());
  EXPECT_EQ(4u, c.TableCount());
  const uTableSet& p = c.ToPlanes();
  // Planes 1 and 2 share table 0x1B: one takes the single bytes 0x20-0x7E, the other the bytes
  // behind the shift 0x8E. Tables are thus told apart by first byte, not by id.
  const uint16_t ids[] = {0x11A, 0x1B, 0x1B, 0x11E};
  const uint8_t low[] = {0xA1, 0x20, 0x8E, 0x8F}, high[] = {0xFE, 0x7E, 0x8E, 0x8F};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ids[k], p.info[k].tableId) << k;
    EXPECT_EQ(low[k], p.info[k].firstLow) << k;
    EXPECT_EQ(high[k], p.info[k].firstHigh) << k;
    EXPECT_EQ(FindUTable(ids[k], gJPNUnicodeToTableList), p.tables[k]) << k;
    // The format follows from the id AND 63: 0x11A gives row 26, 0x1B row 27 and 0x11E row 30.
    EXPECT_EQ(uGetTableFormat(ids[k]), p.formats[k]) << k;
  }
  // The other direction stays empty.
  EXPECT_EQ(nullptr, c.FromPlanes().tables[0]);
  // An unused plane has a low bound above its high bound, 0xFF against 0, so no first byte can
  // fall into its range. Code that scans the ranges needs no extra test for empty planes.
  EXPECT_EQ(0xFF, c.FromPlanes().info[0].firstLow);
  EXPECT_EQ(0, c.FromPlanes().info[0].firstHigh);
}

// A failed load is reported through the status and not undone: planes loaded before the failure
// keep their tables, and only the failing one has a null table. A caller has to check the status
// before it uses the planes.
TEST(LoadUCS2TableSet, MissingTableLeavesStatusTableLoadError) {
  // A To list without JIS X 0212: the fourth plane cannot be loaded.
  const UnicodeTableList partial[] = {gJPNUnicodeToTableList[0], gJPNUnicodeToTableList[1],
                                      {0, nullptr}};
  TEncodingConverter c("Extended_UNIX_Code_Packed_Format_for_Japanese", NLS_UCS2_NAME,
                       &eucunicodetableset, gJPNUnicodeFromTableList, partial, 261, 2,
                       resourceTableJPN, 1, TEncodingConverter::kToUnicode);
  EXPECT_EQ(NLS_TABLE_LOAD_ERROR, c.GetStatus());
  const uTableSet& p = c.ToPlanes();
  EXPECT_NE(nullptr, p.tables[0]);
  EXPECT_NE(nullptr, p.tables[2]);
  EXPECT_EQ(nullptr, p.tables[3]);
  EXPECT_EQ(0x11E, p.info[3].tableId);  // the failing entry was copied

  // Loading again with the full list succeeds and resets the status.
  TEncodingConverter again("Shift_JIS", NLS_UCS2_NAME, &sjisunicodetableset,
                           gJPNUnicodeFromTableList, gCCKUnicodeToTableList, 260, 2,
                           resourceTableJPN, 1, TEncodingConverter::kToUnicode);
  // The constructor fails because the To list of the CCK group is passed for a Japanese charset.
  // The From list is the right one, and the load below succeeds with it on the same object.
  EXPECT_EQ(NLS_TABLE_LOAD_ERROR, again.GetStatus());
  // These planes belong to the test, not to the converter, which is why they are unloaded by hand
  // afterwards. Unloading sets the table pointer back to null.
  uTableSet planes;
  EXPECT_EQ(NLS_SUCCESS, again.LoadUCS2TableSet(260, &planes, 1));
  EXPECT_EQ(NLS_SUCCESS, again.GetStatus());
  EXPECT_EQ(FindUTable(0x104, gJPNUnicodeFromTableList), planes.tables[0]);
  again.UnloadUCS2TableSet(&planes, 1);
  EXPECT_EQ(nullptr, planes.tables[0]);
}

// Having nothing to load is not an error. Without a resource map the status stays NLS_SUCCESS with
// zero tables, unlike the case above where a listed table could not be found.
TEST(LoadUCS2TableSet, ConverterWithoutResourceMapLoadsNothing) {
  TEncodingConverter c("x", NLS_UCS2_NAME, &eucunicodetableset, nullptr, nullptr, 261, 2,
                       nullptr, 0, TEncodingConverter::kToUnicode);
  EXPECT_EQ(NLS_SUCCESS, c.GetStatus());
  EXPECT_EQ(0u, c.TableCount());
  EXPECT_EQ(nullptr, c.ToPlanes().tables[0]);
}

}  // namespace
