// The committed indexes and plans of the table converters equal what the
// library derives at run time from its tables and byte formats, every
// factory converter finds its committed plan (so none builds anything at
// first use), and planes made of other tables get an equal derived plan.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/nlscnv/uplanes.h"
#include "nls/tblfact.h"
#include "nls_convert_util.h"

namespace {

using nlstest::Bytes;
using nlstest::ConverterPtr;
using nlstest::Units;

// A factory returns a raw pointer. The test hands it at once to a ConverterPtr, which owns the
// converter from then on.
typedef TEncodingConverter* (*Factory)(void);

// One charset with the factories of both directions, so that a single pass of the plan test checks
// the read plan of one converter and the write plan of its opposite. The name only labels
// failures.
struct Pair {
  const char* name;
  Factory to, from;
  int asciiRun;  // 1 when bytes and units 0x01-0x7E convert as themselves
};

const Pair kPairs[] = {
    {"EUC-JP", NEWEUCJPTOUNICODEENCODINGCONVERTER, NEWUNICODETOEUCJPENCODINGCONVERTER, 1},
    {"Shift_JIS", NEWSJISTOUNICODEENCODINGCONVERTER, NEWUNICODETOSJISENCODINGCONVERTER, 1},
    {"Big5", NEWBIG5TOUNICODEENCODINGCONVERTER, NEWUNICODETOBIG5ENCODINGCONVERTER, 1},
    {"GB2312", NEWGB23121TOUNICODEENCODINGCONVERTER, NEWUNICODETOGB23121ENCODINGCONVERTER, 1},
    {"CNS 11643", NEWCNS116431TOUNICODEENCODINGCONVERTER, NEWUNICODETOCNS116431ENCODINGCONVERTER,
     1},
    {"KS C 5601", NEWKSC5601TOUNICODEENCODINGCONVERTER, NEWUNICODETOKSC5601ENCODINGCONVERTER, 1},
    {"Mac Roman", NEWMACROMANTOUNICODEENCODINGCONVERTER, NEWUNICODETOMACROMANENCODINGCONVERTER,
     1},
    {"ISO 8859-2", NEWLATIN2TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN2ENCODINGCONVERTER, 1},
    {"ISO 8859-3", NEWLATIN3TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN3ENCODINGCONVERTER, 1},
    {"ISO 8859-4", NEWLATIN4TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN4ENCODINGCONVERTER, 1},
    {"ISO 8859-5", NEWLATIN5TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN5ENCODINGCONVERTER, 1},
    {"ISO 8859-6", NEWLATIN6TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN6ENCODINGCONVERTER, 1},
    {"ISO 8859-7", NEWLATIN7TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN7ENCODINGCONVERTER, 1},
    {"ISO 8859-8", NEWLATIN8TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN8ENCODINGCONVERTER, 1},
    {"ISO 8859-9", NEWLATIN9TOUNICODEENCODINGCONVERTER, NEWUNICODETOLATIN9ENCODINGCONVERTER, 1},
    // Letters of these two are Greek letters and ornaments.
    {"Symbol", NEWSYMBOLTOUNICODEENCODINGCONVERTER, NEWUNICODETOSYMBOLENCODINGCONVERTER, 0},
    {"Dingbats", NEWDINGBATTOUNICODEENCODINGCONVERTER, NEWUNICODETODINGBATENCODINGCONVERTER, 0},
};

// Compares two separate routes to the same answer: the flat array worked out at run time from a
// table's cells, and the paged index stored in the library. The walk ends at the entry whose table
// is null.
TEST(CommittedIndex, EqualsTheIndexDerivedFromTheCells) {
  int tables = 0;
  for (const uCommittedIndex* c = gCommittedIndexes; c->table; ++c, ++tables) {
    const uint16_t* derived = UTableDirectIndex(c->table);
    ASSERT_NE(nullptr, derived);
    // A comparison of addresses, not contents: the lookup must hand out the stored index itself,
    // not an equal one built on demand.
    EXPECT_EQ(&c->index, UTableCodeIndex(c->table));
    // All 65536 codes are compared, unmapped ones too. ASSERT ends the test at the first
    // difference, where EXPECT could print thousands of them.
    for (unsigned code = 0; code < 0x10000; ++code)
      ASSERT_EQ(derived[code], uCodeIndexAt(&c->index, code))
          << "entry " << tables << " code " << std::hex << code;
  }
  // Every To table of the group lists has one, so no converter of the
  // library derives an index.
  const UnicodeTableList* lists[] = {gStaticUnicodeToTableList, gJPNUnicodeToTableList,
                                     gCCKUnicodeToTableList, gSBUnicodeToTableList};
  // The two arrays end differently: a table list stops at id 0, the index array at a null table.
  for (const UnicodeTableList* list : lists)
    for (; list->id != 0; ++list) {
      bool found = false;
      for (const uCommittedIndex* c = gCommittedIndexes; c->table; ++c)
        found = found || c->table == list->table;
      EXPECT_TRUE(found) << "table 0x" << std::hex << list->id;
    }
}

// The steps of a first byte, up to the end mark.
std::vector<std::string> Steps(const uReadDispatch* d, unsigned b) {
  std::vector<std::string> out;
  // A slot counts into the step lists only for this kind. For the pair kinds it selects an index
  // instead, so any other kind gives an empty list here, and two such bytes compare equal.
  if (d->first[b].kind != kFirstSteps) return out;
  // Each step becomes text, so that a mismatch prints something readable: op 2, length 3, slot 1
  // gives "2/3/1". The end mark itself is left out.
  for (const uReadStep* st = d->steps[d->first[b].slot]; st->op != kReadEnd; ++st)
    out.push_back(std::to_string(st->op) + "/" + std::to_string(st->length) + "/" +
                  std::to_string(st->slot));
  return out;
}

TEST(CommittedPlan, EveryFactoryConverterFindsOneEqualToTheDerivedPlan) {
  for (const Pair& pair : kPairs) {
    ConverterPtr to(pair.to()), from(pair.from());
    ASSERT_EQ(NLS_SUCCESS, to->GetStatus()) << pair.name;
    ASSERT_EQ(NLS_SUCCESS, from->GetStatus()) << pair.name;

    // Planes are the key to a plan. They belong to the converter, which therefore has to stay
    // alive while its plan is looked up and compared.
    const uReadPlan* committed = uCommittedReadPlan(&to->ToPlanes());
    ASSERT_NE(nullptr, committed) << pair.name;
    // The general lookup must return the very same object. An equal plan at another address would
    // mean that one had been derived on first use.
    EXPECT_EQ(committed, uReadPlanFor(&to->ToPlanes())) << pair.name;
    // This plan is built afresh for the test and belongs to it, hence the matching uFreeReadPlan
    // below. The committed plan is not freed.
    uReadPlan* derived = uDeriveReadPlan(&to->ToPlanes());
    ASSERT_NE(nullptr, derived) << pair.name;
    EXPECT_EQ(pair.asciiRun, committed->asciiRun) << pair.name;
    EXPECT_EQ(derived->asciiRun, committed->asciiRun) << pair.name;
    // Kind and unit are compared for every first byte, while the rows of pair bytes are checked by
    // what they contain. The row numbers of the two plans are not compared, since each plan may
    // lay out its blocks in its own way.
    for (unsigned b = 0; b < 256; ++b) {
      const uFirstByte& c = committed->dispatch->first[b];
      const uFirstByte& d = derived->dispatch->first[b];
      EXPECT_EQ(d.kind, c.kind) << pair.name << " byte " << b;
      EXPECT_EQ(d.unit, c.unit) << pair.name << " byte " << b;
      if (c.kind == kFirstPair || c.kind == kFirstPairEUC) {
        // The row must hold the index's answer for every second byte.
        EXPECT_EQ(d.slot, c.slot) << pair.name << " byte " << b;
        const uCodeIndex& x = committed->index[c.slot];
        // A pair row spans 256 second bytes, an EUC row only 128, because EUC codes drop the high
        // bit of both bytes. First byte 0xB0 with t 0x21 gives code 0x3021 in the EUC kind; in the
        // plain kind 0x88 with t 0x9F gives 0x889F.
        for (unsigned t = 0; t < (c.kind == kFirstPair ? 256u : 128u); ++t) {
          const unsigned code = c.kind == kFirstPair ? b << 8 | t : (b & 0x7F) << 8 | t;
          // The row is an offset into the blocks at which the answers for all second bytes of this
          // first byte lie side by side. That lets a lookup skip the page step, and it holds only
          // if blocks[row + t] equals the paged answer for each t.
          ASSERT_EQ(uCodeIndexAt(&x, code), x.blocks[c.row + t])
              << pair.name << " byte " << b << " second byte " << t;
          // The derived plan must keep the same rule within its own blocks and rows.
          ASSERT_EQ(uCodeIndexAt(&derived->index[d.slot], code),
                    derived->index[d.slot].blocks[d.row + t]);
        }
      }
      EXPECT_EQ(Steps(derived->dispatch, b), Steps(committed->dispatch, b))
          << pair.name << " byte " << b;
    }
    // A charset may use fewer than four planes; the unused ones have a null table. For the others
    // equal page pointers show that the plan refers to the table's index and holds no second copy
    // of its pages.
    for (int k = 0; k < 4; ++k) {
      if (!to->ToPlanes().tables[k]) continue;
      EXPECT_EQ(UTableCodeIndex(to->ToPlanes().tables[k])->pages, committed->index[k].pages);
    }
    uFreeReadPlan(derived);

    const uWritePlan* written = uCommittedWritePlan(&from->FromPlanes());
    ASSERT_NE(nullptr, written) << pair.name;
    EXPECT_EQ(written, uWritePlanFor(&from->FromPlanes())) << pair.name;
    uWritePlan* again = uDeriveWritePlan(&from->FromPlanes());
    ASSERT_NE(nullptr, again) << pair.name;
    EXPECT_EQ(pair.asciiRun, written->asciiRun) << pair.name;
    EXPECT_EQ(again->asciiRun, written->asciiRun) << pair.name;
    // The dense range is one array.
    const uint32_t* dense = written->sequences.blocks +
                            (static_cast<uint32_t>(written->sequences.pages[written->denseFirst])
                             << kUIndexShift);
    // Within the dense range a unit can be looked up by plain addition from the first block. This
    // needs the blocks of all densePages pages to follow each other in order; a page that pointed
    // elsewhere would make the two lookups read different places.
    for (unsigned u = 0; u < (static_cast<unsigned>(written->densePages) << kUIndexShift); ++u)
      ASSERT_EQ(uSequenceIndexAt(&written->sequences, (written->denseFirst << kUIndexShift) + u),
                dense[u])
          << pair.name << " dense unit " << u;
    int differences = 0;
    for (unsigned u = 0; u < 0x10000; ++u) {
      const uint32_t want = uSequenceIndexAt(&again->sequences, u);
      const uint32_t got = uSequenceIndexAt(&written->sequences, u);
      // The counter moves only on a mismatch, because && stops before it otherwise. At most five
      // units are reported for each charset, while the loop still runs through all 65536.
      if (want != got && ++differences <= 5)
        ADD_FAILURE() << pair.name << " U+" << std::hex << u << ": " << got << ", derived "
                      << want;
    }
    uFreeWritePlan(again);
  }
}

// A converter whose lists hold copies of the tables finds no committed plan
// and derives one that converts exactly like the committed one.
TEST(DerivedPlan, PlanesOfOtherTablesConvertLikeTheCommittedPlan) {
  // Owns the copied tables. The lists made below hold raw pointers into these vectors, so they
  // have to outlive both converters.
  std::vector<std::vector<UTable>> copies;
  auto copyList = [&copies](const UnicodeTableList* list) {
    std::vector<UnicodeTableList> out;
    for (; list->id != 0; ++list) {
      // A UTable's length: its value array ends the table, and its cells
      // say how far they reach into it.
      const UTable* t = list->table;
      // The end starts at the offset of the value array and grows with the cells. A table with
      // values at word 27 and an array cell 0x80-0x83 at value offset 0 ends at 27 + 0 + 3 + 1 =
      // 31 words.
      size_t end = t[3];
      for (unsigned i = 0; i < t[0]; ++i) {
        // Kinds are packed four to a word, lowest nibble first: cell 5 is in the second kind word,
        // shifted right by 4.
        const unsigned kind = (t[t[1] + i / 4] >> (4 * (i % 4))) & 0xF;
        const UTable* cell = t + t[2] + 3 * i;
        // Only array cells point into the value array. In other kinds the third word is no offset,
        // and counting it would push the end past the real table.
        if (kind == kUTableKindArray && t[3] + cell[2] + (cell[1] - cell[0]) + 1u > end)
          end = t[3] + cell[2] + (cell[1] - cell[0]) + 1u;
      }
      copies.emplace_back(t, t + end);
      out.push_back({list->id, copies.back().data()});
    }
    // The copied loop stops before the end mark, so it has to be put back for the library to find
    // the end of the list.
    out.push_back({0, nullptr});
    return out;
  };
  copies.reserve(16);
  const std::vector<UnicodeTableList> to = copyList(gJPNUnicodeToTableList);
  const std::vector<UnicodeTableList> from = copyList(gJPNUnicodeFromTableList);
  TEncodingConverter reader("EUC-JP", NLS_UCS2_NAME, &eucunicodetableset, from.data(), to.data(),
                            261, 2, resourceTableJPN, 1, TEncodingConverter::kToUnicode);
  TEncodingConverter writer(NLS_UCS2_NAME, "EUC-JP", &eucunicodetableset, from.data(),
                            to.data(), 261, 2, resourceTableJPN, 1,
                            TEncodingConverter::kFromUnicode);
  ASSERT_EQ(NLS_SUCCESS, reader.GetStatus());
  ASSERT_EQ(NLS_SUCCESS, writer.GetStatus());
  // The copies equal the originals word for word, so a null answer shows that a committed plan is
  // not found by contents. Without this check the comparison below could end up testing the
  // committed plan against itself.
  EXPECT_EQ(nullptr, uCommittedReadPlan(&reader.ToPlanes()));
  EXPECT_EQ(nullptr, uCommittedWritePlan(&writer.FromPlanes()));

  ConverterPtr committedTo(NEWEUCJPTOUNICODEENCODINGCONVERTER());
  ConverterPtr committedFrom(NEWUNICODETOEUCJPENCODINGCONVERTER());
  Bytes text;
  // Every non-zero first byte meets 37 second bytes (1, 8, 15 up to 253), which mixes valid,
  // broken and unassigned sequences. The "abc" after some of them makes the reader go from such
  // bytes back into plain text.
  for (unsigned b0 = 1; b0 < 256; ++b0)
    for (unsigned b1 = 1; b1 < 256; b1 += 7) {
      text.push_back(static_cast<unsigned char>(b0));
      text.push_back(static_cast<unsigned char>(b1));
      if (b1 % 3 == 0) text.insert(text.end(), {'a', 'b', 'c'});
    }
  // In the loop 0x8F is not followed by two bytes from 0xA1-0xFE, so a complete three-byte
  // character is added here, together with a single-shift pair.
  text.insert(text.end(), {0x8F, 0xB0, 0xA1, 0x8E, 0xB1});
  const Units units = nlstest::ToUnits(committedTo.get(), text);
  EXPECT_EQ(units, nlstest::ToUnits(&reader, text));
  Units all;
  // Takes in surrogates and unassigned units as well, so what the two writers do with unmappable
  // input has to agree too. Zero is left out.
  for (unsigned u = 1; u < 0x10000; ++u) all.push_back(static_cast<uint16_t>(u));
  EXPECT_EQ(nlstest::ToBytes(committedFrom.get(), all), nlstest::ToBytes(&writer, all));
}

}  // namespace
