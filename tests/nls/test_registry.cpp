// The encoding registry: its hash table, the built-in content, the
// registry files, name normalisation, static tables and enumeration.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nls/enconv.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls/tblfact.h"
#include "nls_tempdir.h"

namespace {

using nlstest::TempDir;

// The spellings that normalisation returns for UCS-2 and Latin-1: "iso-10646" and "LATIN1" come
// back as exactly these strings, so the tests compare results with them case for case.
const char kUCS2[] = "ISO-10646-UCS-2";
const char kLatin1[] = "ISO_8859-1:1987";

// A registry over a data directory (which may hold no files at all).
std::unique_ptr<TEncodingRegistry> MakeRegistry(const std::string& directory) {
  std::unique_ptr<TEncodingRegistry> registry(new TEncodingRegistry());
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns the registry. Initialize must report success even when the
  // directory holds no registry files, as most callers here pass an empty one.
  EXPECT_EQ(NLS_SUCCESS, registry->GetStatus());
  EXPECT_EQ(NLS_SUCCESS, registry->Initialize(directory.c_str()));
  return registry;
}

// An entry that carries a number beside its keys, so a test can tell which of several entries with
// equal keys a lookup returned.
class KeyEntry : public TRegistryEntry {
 public:
  // The second key is copied into a string of its own because callers pass the c_str() of
  // temporary strings. The comma operator keeps both assignments under the one if, so a null key
  // leaves hasB_ false.
  KeyEntry(std::string a, const char* b, int tag) : a_(std::move(a)), tag_(tag) {
    if (b) b_ = b, hasB_ = true;
  }
  const char* GetPrimaryKey() const override { return a_.c_str(); }
  // Null means the entry has one key only, which an empty string could not express; hasB_ keeps
  // the two cases apart.
  const char* GetSecondaryKey() const override { return hasB_ ? b_.c_str() : nullptr; }
  int tag() const { return tag_; }

 private:
  std::string a_, b_;
  bool hasB_ = false;
  int tag_;
};

// Gives -1 for a lookup that found nothing, which no entry here uses as its tag. The downcast is
// valid only for tables filled with KeyEntry objects alone.
int TagOf(const TRegistryEntry* e) { return e ? static_cast<const KeyEntry*>(e)->tag() : -1; }

TEST(TRegistryTest, HashCountsLettersAsUpperCaseAndHighBytesAsNegative) {
  EXPECT_EQ(0, TRegistry::Hash(nullptr));
  EXPECT_EQ(0, TRegistry::Hash(""));
  // Lower-case letters count as capitals and other characters as they are: 65 + 66 + 45 = 176.
  EXPECT_EQ('A' + 'B' + '-', TRegistry::Hash("aB-"));
  EXPECT_EQ(TRegistry::Hash("latin1"), TRegistry::Hash("LATIN1"));
  // The bytes 0xFF and 0xFE count as -1 and -2, so the sum is 65 - 3 = 62 whether or not plain
  // char is signed on the platform.
  EXPECT_EQ('A' - 1 - 2, TRegistry::Hash("a\xff\xfe"));

  TRegistry table(7);
  // The second key weighs three times the first: 65 + 3 * 66 = 263, and 263 % 7 is bucket 4.
  EXPECT_EQ(('A' + 3 * 'B') % 7, table.BucketOf("a", "b"));
  // Sums of bytes above 127 are negative; the bucket must stay in range.
  const char* highKeys[] = {"\xff", "\x80\x80\x80\x80", "\xe9t\xe9", "\xfe\xfe\xfe\xfe\xfe"};
  // In C++ the remainder takes the sign of the dividend. Four bytes of 0x80 sum to -512, and -512
  // % 7 is -1, which would index before the first bucket if used as it is.
  for (const char* key : highKeys) {
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list without a common type to deduce.
    for (const char* second : {static_cast<const char*>(nullptr), "\x81\x82"}) {
      int bucket = table.BucketOf(key, second);
      EXPECT_GE(bucket, 0) << key;
      EXPECT_LT(bucket, 7) << key;
    }
  }
}

TEST(TRegistryTest, HashOfLongNamesAgreesWithTheBytewiseSum) {
  // Every byte class (a-z, the neighbours of a and z, bytes above 127) at
  // every position and length counts as a signed, upper-cased byte.
  auto reference = [](const std::string& name) {
    int h = 0;
    for (char ch : name) {
      // The cast to signed char fixes the sign of bytes above 127; plain char is unsigned on some
      // platforms and would add 233 instead of -23 for 0xE9.
      int c = static_cast<signed char>(ch);
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      h += c;
    }
    return h;
  };
  const char alphabet[] = "`az{@AZ[09-_\x7f\x80\xe9\xff";
  // Leaves out the terminating zero, which would otherwise end some of the generated names early.
  const size_t kinds = sizeof alphabet - 1;
  for (size_t length = 0; length < 40; ++length) {
    for (size_t shift = 0; shift < kinds; ++shift) {
      std::string name;
      // There are 16 kinds of byte and 7 shares no factor with 16, so 16 positions in a row visit
      // each kind once. Running shift over all 16 values then puts each kind at each position.
      for (size_t i = 0; i < length; ++i) name += alphabet[(i * 7 + shift) % kinds];
      EXPECT_EQ(reference(name), TRegistry::Hash(name.c_str())) << length << "/" << shift;
    }
  }
}

TEST(TRegistryTest, LookupIgnoresCaseAndTheNewestEqualEntryWins) {
  TRegistry table;
  ASSERT_TRUE(table.addEntry(new KeyEntry("Foo", nullptr, 1)));
  ASSERT_TRUE(table.addEntry(new KeyEntry("src", "dst", 2)));
  ASSERT_TRUE(table.addEntry(new KeyEntry("\xe9t\xe9", nullptr, 3)));
  EXPECT_EQ(1, TagOf(table.lookup("FOO", nullptr)));
  EXPECT_EQ(2, TagOf(table.lookup("SRC", "Dst")));
  // A matching first key is not enough: the second key has to match as well.
  EXPECT_EQ(-1, TagOf(table.lookup("src", "other")));
  EXPECT_EQ(3, TagOf(table.lookup("\xe9t\xe9", nullptr)));
  ASSERT_TRUE(table.addEntry(new KeyEntry("foo", nullptr, 4)));
  // The entry added as "foo" now hides the older "Foo" for any spelling of the name, but does not
  // replace it, which is why the count below is 4 and not 3.
  EXPECT_EQ(4, TagOf(table.lookup("Foo", nullptr)));
  EXPECT_EQ(4, table.EntryCount());  // duplicates count
}

TEST(TRegistryTest, LookupFoldsEveryLetterAndNothingElse) {
  // Per letter an entry of one key and one of two, registered in one case
  // and looked up in the other; the bytes next to a-z and A-Z never fold.
  TRegistry lower, upper;
  auto small = [](int i) { return std::string("x") + static_cast<char>('a' + i); };
  auto capital = [](int i) { return std::string("X") + static_cast<char>('A' + i); };
  // Entries with one key get tags 0 to 25 and those with two get 100 to 125, so a lookup that
  // mixes up the two kinds shows as a wrong tag.
  for (int i = 0; i < 26; ++i) {
    ASSERT_TRUE(lower.addEntry(new KeyEntry(small(i), nullptr, i)));
    ASSERT_TRUE(lower.addEntry(new KeyEntry("y", small(i).c_str(), 100 + i)));
    ASSERT_TRUE(upper.addEntry(new KeyEntry(capital(i), nullptr, i)));
    ASSERT_TRUE(upper.addEntry(new KeyEntry("y", capital(i).c_str(), 100 + i)));
  }
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(i, TagOf(lower.lookup(capital(i).c_str(), nullptr))) << capital(i);
    EXPECT_EQ(100 + i, TagOf(lower.lookup("Y", capital(i).c_str()))) << capital(i);
    EXPECT_EQ(i, TagOf(upper.lookup(small(i).c_str(), nullptr))) << small(i);
    EXPECT_EQ(100 + i, TagOf(upper.lookup("y", small(i).c_str()))) << small(i);
    EXPECT_TRUE(TRegistry::SameName(small(i).c_str(), capital(i).c_str())) << small(i);
    EXPECT_TRUE(TRegistry::SameName(capital(i).c_str(), small(i).c_str())) << small(i);
  }
  // The two names of each pair differ only by 0x20 in their last byte, as a small letter differs
  // from its capital: 0x60 and 0x40, 0x7B and 0x5B, 0xE9 and 0xC9. Folding by that bit without a
  // check for the letter range would make them equal.
  const char* neighbours[][2] = {{"x`", "x@"}, {"x{", "x["}, {"x\xe9", "x\xc9"}};
  for (const auto& pair : neighbours) {
    EXPECT_FALSE(TRegistry::SameName(pair[0], pair[1])) << pair[0];
    EXPECT_FALSE(TRegistry::SameName(pair[1], pair[0])) << pair[0];
  }
}

TEST(TRegistryTest, SharedChainsBehaveAsEntriesAddedAtThatPoint) {
  // The same entries added one by one, and partly through a frozen table
  // linked in, must give the same lookups, count and enumeration order.
  TRegistry frozen(7);
  for (int i = 0; i < 5; ++i) frozen.addEntry(new KeyEntry("k" + std::to_string(i), nullptr, 10 + i));
  frozen.addEntry(new KeyEntry("dup", nullptr, 20));

  TRegistry layered(7), flat(7);
  // This entry is older than everything in the frozen table and must lose to the "dup" linked in
  // next.
  for (TRegistry* t : {&layered, &flat}) t->addEntry(new KeyEntry("dup", nullptr, 1));
  layered.addShared(&frozen);
  for (int i = 0; i < 5; ++i) flat.addEntry(new KeyEntry("k" + std::to_string(i), nullptr, 10 + i));
  flat.addEntry(new KeyEntry("dup", nullptr, 20));
  // Added after the link, this entry must win over the frozen "k3", which has tag 13.
  for (TRegistry* t : {&layered, &flat}) t->addEntry(new KeyEntry("k3", nullptr, 30));

  EXPECT_EQ(flat.EntryCount(), layered.EntryCount());
  // Age is counted from the moment of linking: the shared "dup" with tag 20 hides the table's own
  // with tag 1, while the later "k3" with tag 30 hides the shared one.
  EXPECT_EQ(20, TagOf(layered.lookup("DUP", nullptr)));
  EXPECT_EQ(30, TagOf(layered.lookup("k3", nullptr)));
  std::vector<int> a, b;
  TRegistryEnumeration ea(&layered), eb(&flat);
  while (TRegistryEntry* e = ea.next()) a.push_back(TagOf(e));
  while (TRegistryEntry* e = eb.next()) b.push_back(TagOf(e));
  EXPECT_EQ(b, a);
  // One entry before the link, six through it and one after it: the enumeration also returns
  // entries that a lookup no longer reaches.
  EXPECT_EQ(8u, a.size());
}

TEST(TEncodingRegistryTest, BuiltInContentHasExactCounts) {
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  // With no registry files in the directory, these counts come from the built-in tables alone; the
  // other tests add their own entries to 14 and 67.
  EXPECT_EQ(14, registry->EncodingCount());
  EXPECT_EQ(67, registry->AliasCount());
  // Every built-in row is reachable by its keys.
  for (unsigned int i = 0; i < TEncodingRegistry::fStaticEntryListLength; ++i) {
    const NLS_StaticConverterEntry& row = TEncodingRegistry::fStaticEntryList[i];
    const TEncodingEntry* e = registry->FindEncoding(row.source, row.target);
    ASSERT_NE(nullptr, e) << row.entryName;
    EXPECT_STREQ(NLS_STATIC_LIBRARY_NAME, e->Library());
    EXPECT_STREQ(row.entryName, e->ConverterEntry());
    // A static row has no field for a detector, so the entry reports "#", the same text the
    // registry files carry as their fifth token.
    EXPECT_STREQ("#", e->DetectorEntry());
  }
}

TEST(TEncodingRegistryTest, NormalizeFollowsAliasesAndAddsUnknownNames) {
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"LATIN1", kLatin1},       {"us-ascii", kLatin1},  {"ASCII", kLatin1},
               {"utf_8", "UTF-8"},        {"UTF-8", "UTF-8"},     {"utf-7", "UNICODE-1-1-UTF-7"},
               {"imap_utf_7", "IMAP-MODIFIED-UTF-7"},             {"iso-10646", kUCS2},
               {"EUC-JP", "Extended_UNIX_Code_Packed_Format_for_Japanese"}};
  for (const Case& c : cases) EXPECT_STREQ(c.expected, registry->NormalizeEncodingName(c.name)) << c.name;
  // Names that are already known, in whatever case, add nothing to the alias table.
  EXPECT_EQ(67, registry->AliasCount());

  // A null name yields an empty string rather than null, and the count that follows shows that it
  // adds no alias.
  EXPECT_STREQ("", registry->NormalizeEncodingName(nullptr));
  // An unknown name is registered as an alias of itself, so asking for it changes the registry:
  // the count goes from 67 to 68.
  EXPECT_STREQ("Foo", registry->NormalizeEncodingName("Foo"));
  EXPECT_EQ(68, registry->AliasCount());
  EXPECT_STREQ("Foo", registry->NormalizeEncodingName("FOO"));  // spelled as first asked
  EXPECT_EQ(68, registry->AliasCount());
  // A name with bytes above 127 is kept like any other.
  EXPECT_STREQ("\xe9t\xe9", registry->NormalizeEncodingName("\xe9t\xe9"));
  EXPECT_EQ(69, registry->AliasCount());
}

TEST(TEncodingRegistryTest, RegistryFilesAreTokenStreamsWithComments) {
  TempDir data;
  // A record is five tokens: source, target, library, converter entry and detector entry. Any
  // white space separates them, line ends included, so X-TWO spreads over three lines. A single
  // slash at the start of a line is enough to skip that line.
  ASSERT_TRUE(data.write("encreg.txt",
                         "// converters of the test library\n"
                         "X-ONE ISO-10646-UCS-2 one NewOneToUnicode #\n"
                         "/X-SKIPPED ISO-10646-UCS-2 skip NewSkipped #\n"
                         "   X-TWO\n  ISO-10646-UCS-2\tone\n NewTwoToUnicode   NewTwoDetector\n"
                         "ISO-10646-UCS-2 X-ONE one NewUnicodeToOne #"));
  ASSERT_TRUE(data.write("aliasreg.txt", "// aliases\nlatin1 X-LATIN\n one X-ONE\n"));
  ASSERT_TRUE(data.write("javareg.txt", "ISO8859_1 ISO_8859-1:1987\nUTF8 UTF-8\n"));
  auto registry = MakeRegistry(data.dir());

  // The 14 built-in entries and the three records that are not commented out.
  EXPECT_EQ(17, registry->EncodingCount());
  // Each record adds its source as an alias (not its target), each alias
  // record one more.
  EXPECT_EQ(67 + 3 + 2, registry->AliasCount());
  const TEncodingEntry* two = registry->FindEncoding("x-two", kUCS2);
  ASSERT_NE(nullptr, two);
  EXPECT_STREQ("one", two->Library());
  EXPECT_STREQ("NewTwoToUnicode", two->ConverterEntry());
  EXPECT_STREQ("NewTwoDetector", two->DetectorEntry());
  EXPECT_NE(nullptr, registry->FindEncoding(kUCS2, "X-ONE"));  // last line without line end
  EXPECT_EQ(nullptr, registry->FindEncoding("X-SKIPPED", kUCS2));
  EXPECT_EQ(nullptr, registry->FindEncoding("/X-SKIPPED", kUCS2));

  // The file's alias is newer than the built-in one for the same name and so wins over it,
  // although no converter for X-LATIN is registered.
  EXPECT_STREQ("X-LATIN", registry->NormalizeEncodingName("latin1"));
  EXPECT_STREQ("X-ONE", registry->NormalizeEncodingName("ONE"));
  ASSERT_NE(nullptr, registry->FindJavaAlias("iso8859_1"));
  EXPECT_STREQ(kLatin1, registry->FindJavaAlias("ISO8859_1")->Target());
  // One line of the Java file serves both directions, from the Java name to the encoding and back.
  // These records are kept apart from the ordinary aliases and do not enter AliasCount.
  ASSERT_NE(nullptr, registry->FindJavaReverseAlias("UTF-8"));
  EXPECT_STREQ("UTF8", registry->FindJavaReverseAlias("UTF-8")->Target());
}

TEST(TEncodingRegistryTest, OverlongTokensAreCutAndIncompleteRecordsDropped) {
  TempDir data;
  std::string longName(100, 'N');
  // The second record ends after two of its five tokens, so only the first one counts and the
  // total is 14 + 1.
  ASSERT_TRUE(data.write("encreg.txt", longName + " ISO-10646-UCS-2 lib Entry #\nX-HALF ISO-10646-UCS-2"));
  auto registry = MakeRegistry(data.dir());
  EXPECT_EQ(15, registry->EncodingCount());
  // A token keeps its first 63 characters; the other 37 of the 100 are read and thrown away.
  const TEncodingEntry* e = registry->FindEncoding(std::string(63, 'N').c_str(), kUCS2);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("lib", e->Library());  // the tail of the long token did not shift the record
  EXPECT_EQ(nullptr, registry->FindEncoding("X-HALF", kUCS2));
}

TEST(TEncodingRegistryTest, MissingFileStopsTheReading) {
  TempDir noEncodings;
  // The alias file is present but the converter file, which is read first, is not. The alias is
  // therefore ignored, though Initialize still succeeds.
  ASSERT_TRUE(noEncodings.write("aliasreg.txt", "latin1 X-LATIN\n"));
  auto first = MakeRegistry(noEncodings.dir());
  EXPECT_STREQ(kLatin1, first->NormalizeEncodingName("latin1"));
  EXPECT_EQ(67, first->AliasCount());

  TempDir noAliases;
  // A converter file without records still counts as present, so it is the missing alias file that
  // keeps the Java file from being read.
  ASSERT_TRUE(noAliases.write("encreg.txt", "// nothing\n"));
  ASSERT_TRUE(noAliases.write("javareg.txt", "UTF8 UTF-8\n"));
  auto second = MakeRegistry(noAliases.dir());
  EXPECT_EQ(nullptr, second->FindJavaAlias("UTF8"));
}

TEST(TEncodingRegistryTest, FileEntriesOverrideBuiltInsAndStaticTablesOverrideFiles) {
  TempDir data;
  ASSERT_TRUE(data.write("encreg.txt",
                         "ISO_8859-1:1987 ISO-10646-UCS-2 nosuchlib NewLatin1 #\n"
                         "Shift_JIS ISO-10646-UCS-2 nosuchlib NewSJIS #\n"));
  auto registry = MakeRegistry(data.dir());
  EXPECT_STREQ("nosuchlib", registry->FindEncoding(kLatin1, kUCS2)->Library());
  // The file's entry hides the built-in Latin-1 converter, and when its library cannot be loaded
  // there is no falling back to the hidden entry.
  EXPECT_EQ(nullptr, registry->CreateEncodingConverter("latin1", kUCS2));
  EXPECT_EQ(NLS_LIBRARY_LOAD_ERROR, registry->GetStatus());

  registry->RegisterStaticConverters(_STATICLINK_QXJPN_);
  // 14 built-in entries and 2 from the file make 16; the table adds 6 rows, counted even where
  // their keys are already present.
  EXPECT_EQ(16 + 6, registry->EncodingCount());
  // A file record adds one alias, for its source, but a static row adds two, for source and
  // target: 67 + 2 * 1 + 6 * 2 = 81.
  EXPECT_EQ(67 + 2 + 12, registry->AliasCount());
  TEncodingConverter* sjis = registry->CreateEncodingConverter("shift_jis", kUCS2);
  ASSERT_NE(nullptr, sjis);
  EXPECT_EQ(NLS_SUCCESS, sjis->GetStatus());
  EXPECT_STREQ("Shift_JIS", sjis->SourceName());
  sjis->ReleaseEncodingConverter();
}

TEST(TEncodingRegistryTest, AnyStaticTableRegistersRowByRow) {
  // A caller's own table (not one of the program's) takes the plain path.
  static const NLS_StaticConverterEntry table[] = {
      {"X-LOCAL", kUCS2, "NewLocalToUnicode", NEWLATIN1TOUNICODEENCODINGCONVERTER},
      {kUCS2, "X-LOCAL", "NewUnicodeToLocal", NEWUNICODETOLATIN1ENCODINGCONVERTER},
      {nullptr, nullptr, nullptr, nullptr}};
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  registry->RegisterStaticConverters(table);
  EXPECT_EQ(16, registry->EncodingCount());
  EXPECT_EQ(71, registry->AliasCount());
  // The factories are found through the built-in library's cache.
  TEncodingConverter* c = registry->CreateEncodingConverter("x-local", kUCS2);
  ASSERT_NE(nullptr, c);
  c->ReleaseEncodingConverter();
  // A null table is accepted and changes nothing.
  registry->RegisterStaticConverters(nullptr);
  EXPECT_EQ(16, registry->EncodingCount());
}

TEST(TEncodingRegistryTest, EveryProgramFactoryMakesAUsableConverter) {
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  for (const NLS_StaticConverterEntry* table : {_STATICLINK_QXJPN_, _STATICLINK_QXCCK_, _STATICLINK_QXSB_})
    registry->RegisterStaticConverters(table);
  // The three tables hold 34 rows together, and at two aliases a row they add the 68 expected
  // next.
  EXPECT_EQ(14 + 34, registry->EncodingCount());
  EXPECT_EQ(67 + 68, registry->AliasCount());
  std::vector<const NLS_StaticConverterEntry*> rows;
  for (unsigned int i = 0; i < 14; ++i) rows.push_back(&TEncodingRegistry::fStaticEntryList[i]);
  // A null entryName marks the end of each table, so the closing row is not collected.
  for (const NLS_StaticConverterEntry* table : {_STATICLINK_QXJPN_, _STATICLINK_QXCCK_, _STATICLINK_QXSB_})
    for (const NLS_StaticConverterEntry* r = table; r->entryName; ++r) rows.push_back(r);
  EXPECT_EQ(48u, rows.size());
  for (const NLS_StaticConverterEntry* row : rows) {
    TEncodingConverter* c = registry->CreateEncodingConverter(row->source, row->target);
    ASSERT_NE(nullptr, c) << row->entryName;
    EXPECT_EQ(NLS_SUCCESS, c->GetStatus()) << row->entryName;
    // The converter must report the row's own spelling, so each name used in the tables has to
    // come through normalisation unchanged.
    EXPECT_STREQ(row->source, c->SourceName()) << row->entryName;
    EXPECT_STREQ(row->target, c->TargetName()) << row->entryName;
    c->ReleaseEncodingConverter();
  }
}

TEST(TEncodingRegistryTest, EnumerationStoresAtMostCapacityLessOneInBucketOrder) {
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  struct Case {
    unsigned int capacity;
    // Seven built-in pairs have UCS-2 as target. Capacity 8 stores all 7 and capacity 7 only 6, as
    // one place stays unused. Capacity 0 must store nothing, so the unsigned subtraction of 1 must
    // not wrap round.
    unsigned int stored;
  } cases[] = {{14, 7}, {8, 7}, {7, 6}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    // One element more than the capacity keeps data() usable when the capacity is 0.
    std::vector<const char*> sources(c.capacity + 1), targets(c.capacity + 1);
    unsigned int count = 0;
    registry->ListEncodingConverters("*", kUCS2, sources.data(), targets.data(), c.capacity, &count);
    EXPECT_EQ(c.stored, count) << c.capacity;
    // This table stays empty and serves only to compute bucket numbers; the comparison relies on a
    // default table having as many buckets as the registry's encoding table.
    TRegistry order;
    for (unsigned int i = 0; i < count; ++i) {
      EXPECT_STREQ(kUCS2, targets[i]);
      if (i > 0) {
        EXPECT_LE(order.BucketOf(sources[i - 1], targets[i - 1]), order.BucketOf(sources[i], targets[i]));
      }
    }
  }
  // The count is added to, not reset.
  std::vector<const char*> s(20), t(20);
  unsigned int count = 5;
  // The incoming count is also the index of the first free place: with 5 passed in, the single
  // matching pair goes to index 5 and the count becomes 6.
  registry->ListEncodingConverters("UTF-8", kUCS2, s.data(), t.data(), 20, &count);
  EXPECT_EQ(6u, count);
  EXPECT_STREQ("UTF-8", s[5]);
}

TEST(TEncodingRegistryTest, EnumerateCountsDirectAndTwoStagePairs) {
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  struct Case {
    const char* source;
    const char* target;
    unsigned int expected;
  } cases[] = {{"latin1", kUCS2, 1},   {"latin1", "utf-8", 1}, {"x-mac-roman", "utf_7", 1},
               {"nosuch", "utf-8", 0}, {"utf-8", "nosuch", 0}, {"*", kUCS2, 0},
               {"UTF-8", "*", 0},      {"*", "*", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, registry->EnumerateEncodingConverters(c.source, c.target))
        << c.source << " -> " << c.target;
}

TEST(TEncodingRegistryTest, DetectorsAreNotFoundByName) {
  TempDir empty;
  auto registry = MakeRegistry(empty.dir());
  // UTF-8 has converters registered, yet asking for a detector by that name gives null.
  EXPECT_EQ(nullptr, registry->CreateEncodingDetector("UTF-8"));
  EXPECT_EQ(nullptr, registry->CreateEncodingConverter("nosuch", kUCS2));
  // An unknown pair has a status of its own, distinct from the load error of a pair that is
  // registered but whose library cannot be opened.
  EXPECT_EQ(NLS_CONVERTER_NOT_FOUND, registry->GetStatus());
}

}  // namespace
