// The encoding registry: its hash table, the built-in converters and
// aliases, the three registry files, name normalisation, converter creation
// and enumeration.

#include "nls/reg.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <thread>

#include "nls/algofact.h"
#include "nls/enconv.h"
#include "nls/nlsenc.h"
#include "nls/tblfact.h"

#define REG_UNIT "reg"

namespace {

// Copies at most 63 characters and terminates; a null text becomes "".
void CopyName(char* field, const char* text) {
  size_t n = 0;
  if (text) {
    while (n < NLS_REGISTRY_NAME_MAX && text[n] != '\0') ++n;
    memcpy(field, text, n);
  }
  field[n] = '\0';
}

bool SameName(const char* a, const char* b) { return TRegistry::SameName(a, b); }

bool IsWildcard(const char* pattern) { return pattern && pattern[0] == '*'; }

}  // namespace

TRegistryEntry::~TRegistryEntry() = default;

TAliasEntry::TAliasEntry(const char* name, const char* target) {
  CopyName(fName, name);
  CopyName(fTarget, target);
  fTargetHash = TRegistry::Hash(fTarget);
  fOwnTarget = strcmp(fName, fTarget) == 0;
}

TEncodingEntry::TEncodingEntry(const char* source, const char* target, const char* library,
                               const char* converterEntry, const char* detectorEntry) {
  CopyName(fTarget, target);
  CopyName(fSource, source);
  CopyName(fLibrary, library);
  CopyName(fConverterEntry, converterEntry);
  CopyName(fDetectorEntry, detectorEntry);
  fConverterEntryHash = TRegistry::Hash(fConverterEntry);
}

// ---- TRegistry ----

TRegistry::TRegistry(int bucketCount)
    : fEntryCount(0), fBucketCount(bucketCount > 0 ? bucketCount : kDefaultBucketCount),
      fNewest(nullptr), fInlineSegmentsUsed(0), fSharedSegments(0), fHasOwnSegment(false),
      fInlineBucketsUsed(false),
      fInlineNodesUsed(0) {
  // The inline segments, buckets and nodes are filled when they are taken
  // into use, not here: most tables of a registry never use them.
}

TRegistry::~TRegistry() {
  TRegistrySegment* segment = fNewest.load(std::memory_order_acquire);
  while (segment) {
    TRegistrySegment* older = segment->older;
    if (segment->ownsNodes) {
      for (int b = 0; b < fBucketCount; ++b) {
        NLS_RegistryEntryNode* node = segment->buckets[b].load(std::memory_order_relaxed);
        while (node) {
          NLS_RegistryEntryNode* next = node->next;
          if (node->ownsEntry) delete node->entry;
          if (!node->inlineNode) delete node;
          node = next;
        }
      }
      if (!segment->inlineBuckets) delete[] segment->buckets;
    }
    if (!segment->inlineSegment) delete segment;
    segment = older;
  }
}

namespace {

// The value each byte adds to a name's hash: the byte as a signed
// character, with a-z counted as A-Z.
struct HashValues {
  signed char value[256];
  HashValues() {
    for (int c = 0; c < 256; ++c) {
      int v = static_cast<signed char>(c);
      if (v >= 'a' && v <= 'z') v -= 'a' - 'A';
      value[c] = static_cast<signed char>(v);
    }
  }
};
const HashValues kHashValues;

}  // namespace

int TRegistry::Hash(const char* name) {
  int hash = 0;
  if (!name) return 0;
  // Bytes above 127 count as negative values, as signed characters do.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    hash += kHashValues.value[*p];
  return hash;
}

bool TRegistry::SameName(const char* a, const char* b) {
  if (!a || !b) return a == b;
  // Names are mostly asked for as they were registered.
  if (strcmp(a, b) == 0) return true;
  // Only a-z and A-Z are folded, as in the hash, so that names equal here
  // always share a bucket, whatever the process's locale.
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) {
      if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - ('a' - 'A'));
      if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - ('a' - 'A'));
      if (x != y) return false;
    }
    if (x == 0) return true;
  }
}

int TRegistry::BucketOf(const char* key1, const char* key2) const {
  return BucketFor(Hash(key1), Hash(key2));
}

int TRegistry::BucketFor(int primaryHash, int secondaryHash) const {
  long long sum = static_cast<long long>(primaryHash) + 3LL * secondaryHash;
  // One division per lookup, and a 32-bit one whenever the sum allows
  // (always, for names of registry length): it is the dearest step of a
  // lookup. Negative sums (names with bytes above 127) must still land
  // inside the bucket array.
  int bucket;
  if (sum >= INT_MIN && sum <= INT_MAX) {
    int small = static_cast<int>(sum);
    // The registry's tables and the symbol caches have fixed bucket
    // counts, for which the compiler replaces the division by a multiply.
    if (fBucketCount == kDefaultBucketCount)
      bucket = small % kDefaultBucketCount;
    else if (fBucketCount == TDLLLinker::kSymbolCacheBuckets)
      bucket = small % TDLLLinker::kSymbolCacheBuckets;
    else
      bucket = small % fBucketCount;
  } else {
    bucket = static_cast<int>(sum % fBucketCount);
  }
  if (bucket < 0) bucket += fBucketCount;
  return bucket;
}

TRegistrySegment* TRegistry::NewSegment() {
  if (fInlineSegmentsUsed < kInlineSegments) {
    TRegistrySegment* segment = &fInlineSegments[fInlineSegmentsUsed++];
    segment->inlineSegment = true;
    return segment;
  }
  TRegistrySegment* segment = new (std::nothrow) TRegistrySegment();
  if (segment) segment->inlineSegment = false;
  return segment;
}

TRegistrySegment* TRegistry::OwnSegment() {
  TRegistrySegment* newest = fNewest.load(std::memory_order_acquire);
  if (newest && newest->ownsNodes) return newest;
  std::atomic<NLS_RegistryEntryNode*>* buckets;
  bool inlineBuckets = !fInlineBucketsUsed && fBucketCount <= kInlineBuckets;
  if (inlineBuckets) {
    buckets = fInlineBuckets;
    for (int b = 0; b < fBucketCount; ++b) buckets[b].store(nullptr, std::memory_order_relaxed);
  } else {
    buckets = new (std::nothrow) std::atomic<NLS_RegistryEntryNode*>[fBucketCount]();
  }
  if (!buckets) return nullptr;
  TRegistrySegment* segment = NewSegment();
  if (!segment) {
    if (!inlineBuckets) delete[] buckets;
    return nullptr;
  }
  if (inlineBuckets) fInlineBucketsUsed = true;
  segment->buckets = buckets;
  segment->inlineBuckets = inlineBuckets;
  segment->ownsNodes = true;
  fHasOwnSegment = true;
  segment->older = newest;
  fNewest.store(segment, std::memory_order_release);
  return segment;
}

bool TRegistry::addEntry(TRegistryEntry* entry) {
  if (!entry) return false;
  if (AddNode(entry, true)) return true;
  delete entry;
  return false;
}

bool TRegistry::addUnownedEntry(TRegistryEntry* entry) {
  return entry && AddNode(entry, false);
}

bool TRegistry::addEntryHashed(TRegistryEntry* entry, int primaryHash, int secondaryHash) {
  if (!entry) return false;
  if (AddNode(entry, true, primaryHash, secondaryHash)) return true;
  delete entry;
  return false;
}

bool TRegistry::addUnownedEntryHashed(TRegistryEntry* entry, int primaryHash,
                                      int secondaryHash) {
  return entry && AddNode(entry, false, primaryHash, secondaryHash);
}

bool TRegistry::AddNode(TRegistryEntry* entry, bool owns) {
  return AddNode(entry, owns, Hash(entry->GetPrimaryKey()), Hash(entry->GetSecondaryKey()));
}

bool TRegistry::AddNode(TRegistryEntry* entry, bool owns, int primary, int secondary) {
  TRegistrySegment* segment = OwnSegment();
  if (!segment) return false;
  NLS_RegistryEntryNode* node;
  bool inlineNode = fInlineNodesUsed < kInlineNodes;
  if (inlineNode)
    node = &fInlineNodes[fInlineNodesUsed++];
  else
    node = new (std::nothrow) NLS_RegistryEntryNode;
  if (!node) return false;
  node->ownsEntry = owns;
  node->inlineNode = inlineNode;
  int bucket = BucketFor(primary, secondary);
  std::atomic<NLS_RegistryEntryNode*>& head = segment->buckets[bucket];
  node->entry = entry;
  node->primaryHash = primary;
  node->next = head.load(std::memory_order_relaxed);
  head.store(node, std::memory_order_release);
  AddToCount(1);
  return true;
}

// Additions to one table never run at once (they are made under the
// embedding program's lock where threads share the library), so the count
// is read and stored rather than updated with a locked instruction, which
// would cost more than the rest of the adding.
void TRegistry::AddToCount(int n) {
  fEntryCount.store(fEntryCount.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

bool TRegistry::addShared(const TRegistry* frozen) {
  if (!frozen || frozen->fBucketCount != fBucketCount) return false;
  TRegistrySegment* chains = frozen->fNewest.load(std::memory_order_acquire);
  if (!chains) return true;  // nothing to link in
  TRegistrySegment* segment = NewSegment();
  if (!segment) return false;
  segment->buckets = chains->buckets;
  segment->ownsNodes = false;
  segment->inlineBuckets = false;
  segment->sharedCount = frozen->EntryCount();
  ++fSharedSegments;
  segment->older = fNewest.load(std::memory_order_acquire);
  fNewest.store(segment, std::memory_order_release);
  AddToCount(segment->sharedCount);
  return true;
}

bool TRegistry::removeNewestShared() {
  TRegistrySegment* newest = fNewest.load(std::memory_order_acquire);
  if (!newest || newest->ownsNodes) return false;
  fNewest.store(newest->older, std::memory_order_release);
  AddToCount(-newest->sharedCount);
  --fSharedSegments;
  // Segments are taken in order and only the newest is ever given back, so
  // an inline one is the last inline slot taken.
  if (newest->inlineSegment)
    --fInlineSegmentsUsed;
  else
    delete newest;
  return true;
}

int TRegistry::SharedOnlyCount() const { return fHasOwnSegment ? -1 : fSharedSegments; }

TRegistryEntry* TRegistry::lookup(const char* key1, const char* key2) const {
  return lookupHashed(key1, Hash(key1), key2, Hash(key2));
}

TRegistryEntry* TRegistry::lookupHashed(const char* key1, int primary, const char* key2,
                                        int secondary) const {
  int bucket = BucketFor(primary, secondary);
  for (const TRegistrySegment* segment = fNewest.load(std::memory_order_acquire); segment;
       segment = segment->older) {
    for (const NLS_RegistryEntryNode* node =
             segment->buckets[bucket].load(std::memory_order_acquire);
         node; node = node->next) {
      // Names that match have equal hashes; most others are told apart here.
      if (node->primaryHash != primary) continue;
      TRegistryEntry* entry = node->entry;
      if (!SameName(entry->GetPrimaryKey(), key1)) continue;
      if (key2 && !SameName(entry->GetSecondaryKey(), key2)) continue;
      return entry;
    }
  }
  return nullptr;
}

TRegistryEnumeration::TRegistryEnumeration(const TRegistry* table)
    : fBucket(0), fNode(nullptr), fSegment(nullptr), fTable(table) {}

TRegistryEntry* TRegistryEnumeration::next() {
  if (!fTable) return nullptr;
  for (;;) {
    if (fNode) {
      TRegistryEntry* entry = fNode->entry;
      fNode = fNode->next;
      return entry;
    }
    // The chain of one bucket is the chains of its segments, newest first.
    if (fSegment) {
      fSegment = fSegment->older;
    } else {
      if (fBucket >= fTable->fBucketCount) return nullptr;
      fSegment = fTable->fNewest.load(std::memory_order_acquire);
    }
    if (!fSegment) {
      ++fBucket;
      if (fBucket >= fTable->fBucketCount) return nullptr;
      continue;
    }
    fNode = fSegment->buckets[fBucket].load(std::memory_order_acquire);
  }
}

// ---- built-in content ----

const NLS_StaticConverterEntry TEncodingRegistry::fStaticEntryList[] = {
    {"ISO_8859-1:1987", NLS_UCS2_NAME, "NewLatin1ToUnicodeEncodingConverter",
     NEWLATIN1TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-1:1987", "NewUnicodeToLatin1EncodingConverter",
     NEWUNICODETOLATIN1ENCODINGCONVERTER},
    {"x-mac-roman", NLS_UCS2_NAME, "NewMacRomanToUnicodeEncodingConverter",
     NEWMACROMANTOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "x-mac-roman", "NewUnicodeToMacRomanEncodingConverter",
     NEWUNICODETOMACROMANENCODINGCONVERTER},
    {"ISO-10646-UCS-4", NLS_UCS2_NAME, "NewUCS4ToUnicodeEncodingConverter",
     NEWUCS4TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO-10646-UCS-4", "NewUnicodeToUCS4EncodingConverter",
     NEWUNICODETOUCS4ENCODINGCONVERTER},
    {"ESCAPED_UNICODE", NLS_UCS2_NAME, "NewEUCSToUnicodeEncodingConverter",
     NEWEUCSTOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ESCAPED_UNICODE", "NewUnicodeToEUCSEncodingConverter",
     NEWUNICODETOEUCSENCODINGCONVERTER},
    {"UTF-8", NLS_UCS2_NAME, "NewUTF8ToUnicodeEncodingConverter",
     NEWUTF8TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "UTF-8", "NewUnicodeToUTF8EncodingConverter",
     NEWUNICODETOUTF8ENCODINGCONVERTER},
    {"UNICODE-1-1-UTF-7", NLS_UCS2_NAME, "NewUTF7ToUnicodeEncodingConverter",
     NEWUTF7TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "UNICODE-1-1-UTF-7", "NewUnicodeToUTF7EncodingConverter",
     NEWUNICODETOUTF7ENCODINGCONVERTER},
    {"IMAP-MODIFIED-UTF-7", NLS_UCS2_NAME, "NewModifiedUTF7ToUnicodeEncodingConverter",
     NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "IMAP-MODIFIED-UTF-7", "NewUnicodeToModifiedUTF7EncodingConverter",
     NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr}};

const unsigned int TEncodingRegistry::fStaticEntryListLength = 14;

const char* const TEncodingRegistry::fStaticAliasList[][2] = {
    {"us-ascii", "ISO_8859-1:1987"},
    {"ansi_x3.4-1968", "ISO_8859-1:1987"},
    {"iso-ir-6", "ISO_8859-1:1987"},
    {"ansi_x3.4-1986", "ISO_8859-1:1987"},
    {"iso_646.irv:1991", "ISO_8859-1:1987"},
    {"ascii", "ISO_8859-1:1987"},
    {"iso646-us", "ISO_8859-1:1987"},
    {"us", "ISO_8859-1:1987"},
    {"ibm367", "ISO_8859-1:1987"},
    {"cp367", "ISO_8859-1:1987"},
    {"csascii", "ISO_8859-1:1987"},
    {"latin1", "ISO_8859-1:1987"},
    {"iso-ir-100", "ISO_8859-1:1987"},
    {"l1", "ISO_8859-1:1987"},
    {"ibm819", "ISO_8859-1:1987"},
    {"cp819", "ISO_8859-1:1987"},
    {"ISO-8859-1-Windows-3.0-Latin-1", "ISO_8859-1:1987"},
    {"ISO-8859-1-Windows-3.1-Latin-1", "ISO_8859-1:1987"},
    {"iso_8859-1", "ISO_8859-1:1987"},
    {"iso-8859-1", "ISO_8859-1:1987"},
    {"UTF_8", "UTF-8"},
    {"UNICODE-1-1-UTF-8", "UTF-8"},
    {"UTF_7", "UNICODE-1-1-UTF-7"},
    {"UTF-7", "UNICODE-1-1-UTF-7"},
    {"csUnicode11UTF7", "UNICODE-1-1-UTF-7"},
    {"IMAP-UTF-7", "IMAP-MODIFIED-UTF-7"},
    {"IMAP_UTF_7", "IMAP-MODIFIED-UTF-7"},
    {"ISO-10646-UCS-4", "ISO-10646-UCS-4"},
    {"ESCAPED_UNICODE", "ESCAPED_UNICODE"},
    {"ISO-10646-UCS-2", NLS_UCS2_NAME},
    {"csUnicode11", NLS_UCS2_NAME},
    {"ISO-10646-UCS-BASIC", NLS_UCS2_NAME},
    {"csUnicodeASCII", NLS_UCS2_NAME},
    {"ISO-10646-Unicode-Latin1", NLS_UCS2_NAME},
    {"csUnicodeLatin1", NLS_UCS2_NAME},
    {"ISO-10646", NLS_UCS2_NAME},
    {"ISO-10646-J-1", NLS_UCS2_NAME},
    {"euc-jp", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
    {"euc_jp", "Extended_UNIX_Code_Packed_Format_for_Japanese"}};

const unsigned int TEncodingRegistry::fStaticAliasListLength =
    sizeof(TEncodingRegistry::fStaticAliasList) / sizeof(TEncodingRegistry::fStaticAliasList[0]);

namespace {

bool AddAliasTo(TRegistry* table, const char* name, const char* target) {
  TAliasEntry* alias = new (std::nothrow) TAliasEntry(name, target);
  return alias && table->addEntry(alias);
}

// The converter rows of a table, until the first row without entry name (or
// `limit` rows), as encoding entries of the built-in library.
bool FillEncodings(TRegistry* table, const NLS_StaticConverterEntry* rows, unsigned int limit) {
  for (unsigned int i = 0; i < limit && rows[i].entryName; ++i) {
    TEncodingEntry* entry = new (std::nothrow) TEncodingEntry(
        rows[i].source, rows[i].target, NLS_STATIC_LIBRARY_NAME, rows[i].entryName, "#");
    if (!entry || !table->addEntry(entry)) return false;
  }
  return true;
}

// Each row's source and target as aliases of themselves, row by row.
bool FillRowAliases(TRegistry* table, const NLS_StaticConverterEntry* rows, unsigned int limit) {
  for (unsigned int i = 0; i < limit && rows[i].entryName; ++i) {
    if (!AddAliasTo(table, rows[i].source, rows[i].source)) return false;
    if (!AddAliasTo(table, rows[i].target, rows[i].target)) return false;
  }
  return true;
}

bool FillBuiltinAliases(TRegistry* table) {
  if (!FillRowAliases(table, TEncodingRegistry::fStaticEntryList,
                      TEncodingRegistry::fStaticEntryListLength))
    return false;
  for (unsigned int i = 0; i < TEncodingRegistry::fStaticAliasListLength; ++i) {
    if (!AddAliasTo(table, TEncodingRegistry::fStaticAliasList[i][0],
                    TEncodingRegistry::fStaticAliasList[i][1]))
      return false;
  }
  return true;
}

// Frozen copies of content that every registry of the process holds, built
// on first use and kept until the process ends. Null when memory ran out,
// in which case callers add the entries one by one.
struct FrozenContent {
  const TRegistry* encodings = nullptr;
  const TRegistry* aliases = nullptr;
};

template <typename FillEnc, typename FillAli>
FrozenContent Freeze(FillEnc fillEncodings, FillAli fillAliases) {
  FrozenContent content;
  TRegistry* encodings = new (std::nothrow) TRegistry();
  TRegistry* aliases = new (std::nothrow) TRegistry();
  if (encodings && aliases && fillEncodings(encodings) && fillAliases(aliases)) {
    content.encodings = encodings;
    content.aliases = aliases;
    return content;
  }
  delete encodings;
  delete aliases;
  return content;
}

// The frozen tables are function-local statics (made once, thread-safe)
// rather than call_once, which costs a call into the thread library on
// every registry built.
const FrozenContent& BuiltinContent() {
  static const FrozenContent content = Freeze(
      [](TRegistry* t) {
        return FillEncodings(t, TEncodingRegistry::fStaticEntryList,
                             TEncodingRegistry::fStaticEntryListLength);
      },
      FillBuiltinAliases);
  return content;
}

FrozenContent FreezeTable(const NLS_StaticConverterEntry* table) {
  return Freeze([table](TRegistry* t) { return FillEncodings(t, table, ~0u); },
                [table](TRegistry* t) { return FillRowAliases(t, table, ~0u); });
}

// Only the program's own tables are frozen: they are constant, whereas a
// table handed in by a caller may change between two registrations.
const FrozenContent* StaticTableContent(const NLS_StaticConverterEntry* table) {
  if (table == _EXPORT_STATICLINK_QXJPN_) {
    static const FrozenContent content = FreezeTable(table);
    return &content;
  }
  if (table == _EXPORT_STATICLINK_QXCCK_) {
    static const FrozenContent content = FreezeTable(table);
    return &content;
  }
  if (table == _EXPORT_STATICLINK_QXSB_) {
    static const FrozenContent content = FreezeTable(table);
    return &content;
  }
  return nullptr;
}

// Reads the first character that is not white space; EOF at the end.
int SkipBlanks(FILE* file) {
  int c;
  do {
    c = getc(file);
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
  return c;
}

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads one token into a 64-byte field, starting with `first` (a non-blank
// character already read). Characters beyond the 63rd are read and dropped,
// so an over-long token can neither overrun the field nor shift the
// following tokens of its record.
void ReadTokenFrom(FILE* file, int first, char* field) {
  size_t n = 0;
  int c = first;
  while (c != EOF && !IsBlank(c)) {
    if (n < NLS_REGISTRY_NAME_MAX) field[n++] = static_cast<char>(c);
    c = getc(file);
  }
  field[n] = '\0';
}

// Reads a record of `count` tokens. Comments (a record starting with '/')
// are skipped up to and including their line end. 1 when a whole record was
// read; 0 at the end of input, also when the input ends inside a record
// (the incomplete record is dropped).
int ReadRecord(FILE* file, char** fields, int count) {
  int c;
  for (;;) {
    c = SkipBlanks(file);
    if (c == EOF) return 0;
    if (c != '/') break;
    do {
      c = getc(file);
    } while (c != EOF && c != '\n');
  }
  ReadTokenFrom(file, c, fields[0]);
  for (int i = 1; i < count; ++i) {
    c = SkipBlanks(file);
    if (c == EOF) {
      for (int j = i; j < count; ++j) fields[j][0] = '\0';
      return 0;
    }
    ReadTokenFrom(file, c, fields[i]);
  }
  return 1;
}

}  // namespace

// ---- TEncodingRegistry ----

TEncodingRegistry::TEncodingRegistry()
    : fEncodings(nullptr), fAliases(nullptr), fJavaAliases(nullptr),
      fJavaReverseAliases(nullptr), fLinker(nullptr), fDataDirectory(nullptr),
      fStatus(NLS_LINKER_NOT_READY), fFrozenOnly(false), fFrozenTables(), fFrozenTableCount(0),
      fLinkedTableCount(0), fTablesPending(false), fPendingLock(false) {
  NLSMutex lock;
  fEncodings = &fEncodingTable;
  fAliases = &fAliasTable;
  fJavaAliases = &fJavaAliasTable;
  fJavaReverseAliases = &fJavaReverseAliasTable;
  fLinker = new (fLinkerStorage)
      TDLLLinker(fStaticEntryList, fStaticEntryListLength, EncodingConverter::getDataDirectory());
  if (fLinker->GetStatus() != NLS_SUCCESS) {
    NLS_DIAGNOSTIC(REG_UNIT);
    Destroy();
    SetStatus(NLS_NOMEMORY);
    return;
  }
  const FrozenContent& builtin = BuiltinContent();
  bool filled;
  if (builtin.encodings) {
    filled = fEncodings->addShared(builtin.encodings) && fAliases->addShared(builtin.aliases);
    fFrozenOnly.store(filled, std::memory_order_relaxed);
  } else {
    filled = FillEncodings(fEncodings, fStaticEntryList, fStaticEntryListLength) &&
             FillBuiltinAliases(fAliases);
  }
  if (!filled) {
    NLS_DIAGNOSTIC(REG_UNIT);
    Destroy();
    SetStatus(NLS_NOMEMORY);
    return;
  }
  SetStatus(NLS_SUCCESS);
}

// After a failed construction the registry answers as an empty one: the
// tables are out of reach (they go with the object) and the linker is
// destroyed at once, unloading what it had loaded.
void TEncodingRegistry::Destroy() {
  if (fLinker) fLinker->~TDLLLinker();
  fAliases = fEncodings = fJavaAliases = fJavaReverseAliases = nullptr;
  fLinker = nullptr;
}

TEncodingRegistry::~TEncodingRegistry() {
  Destroy();
  if (fDataDirectory != fDirectoryStorage) free(fDataDirectory);
  fDataDirectory = nullptr;
  SetStatus(NLS_SUCCESS);
}

int TEncodingRegistry::Initialize(const char* directory) {
  NLSMutex lock;
  static const char* const kFiles[3] = {"encreg.txt", "aliasreg.txt", "javareg.txt"};
  if (!fEncodings) return GetStatus();  // construction failed
  SetStatus(NLS_SUCCESS);
  if (!directory) {
    if (fDataDirectory != fDirectoryStorage) free(fDataDirectory);
    fDataDirectory = nullptr;
    return NLS_SUCCESS;  // no directory: built-in content only
  }
  size_t length = strlen(directory);
  // The copy of a short directory is kept inside the registry (which is
  // built on every initialisation of the library).
  char* copy = length < sizeof fDirectoryStorage
                   ? fDirectoryStorage
                   : static_cast<char*>(malloc(length + 1));
  if (!copy) {
    NLS_DIAGNOSTIC(REG_UNIT);
    return GetStatus();
  }
  memmove(copy, directory, length + 1);
  if (fDataDirectory != fDirectoryStorage && fDataDirectory != copy) free(fDataDirectory);
  fDataDirectory = copy;
  for (int i = 0; i < 3; ++i) {
    // The usual short path is built on the stack; a long one is allocated.
    char local[256];
    size_t size = length + strlen(kFiles[i]) + 1;
    char* path = size <= sizeof local ? local : static_cast<char*>(malloc(size));
    if (!path) {
      NLS_DIAGNOSTIC(REG_UNIT);
      return GetStatus();
    }
    memcpy(path, directory, length);
    memcpy(path + length, kFiles[i], size - length);
    FILE* file = fopen(path, "r");
    if (path != local) free(path);
    // A missing file ends the reading: the files after it are not read.
    if (!file) return GetStatus();
    Settle();
    NoteOwnContent();
    int status = i == 0 ? ReadEncodingRegistry(file)
                        : i == 1 ? ReadAliasRegistry(file) : ReadJavaAliasRegistry(file);
    fclose(file);
    SetStatus(status);
    if (status != NLS_SUCCESS) {
      NLS_DIAGNOSTIC(REG_UNIT);
      return status;
    }
  }
  return GetStatus();
}

int TEncodingRegistry::ReadOneEncodingLine(FILE* file, char* source, char* target,
                                           char* library, char* converterEntry,
                                           char* detectorEntry) {
  char* fields[5] = {source, target, library, converterEntry, detectorEntry};
  return ReadRecord(file, fields, 5);
}

int TEncodingRegistry::ReadOneAliasLine(FILE* file, char* name, char* target) {
  char* fields[2] = {name, target};
  return ReadRecord(file, fields, 2);
}

int TEncodingRegistry::ReadEncodingRegistry(FILE* file) {
  Settle();
  NoteOwnContent();
  char source[64], target[64], library[64], converter[64], detector[64];
  while (ReadOneEncodingLine(file, source, target, library, converter, detector)) {
    TEncodingEntry* entry =
        new (std::nothrow) TEncodingEntry(source, target, library, converter, detector);
    if (!entry || !fEncodings->addEntry(entry) || !AddAlias(fAliases, source, source)) {
      NLS_DIAGNOSTIC(REG_UNIT);
      return NLS_NOMEMORY;
    }
  }
  return NLS_SUCCESS;
}

int TEncodingRegistry::ReadAliasRegistry(FILE* file) {
  Settle();
  NoteOwnContent();
  char name[64], target[64];
  while (ReadOneAliasLine(file, name, target)) {
    if (!AddAlias(fAliases, name, target)) {
      NLS_DIAGNOSTIC(REG_UNIT);
      return NLS_NOMEMORY;
    }
  }
  return NLS_SUCCESS;
}

int TEncodingRegistry::ReadJavaAliasRegistry(FILE* file) {
  Settle();
  NoteOwnContent();
  char java[64], name[64];
  while (ReadOneAliasLine(file, java, name)) {
    if (!AddAlias(fJavaAliases, java, name) || !AddAlias(fJavaReverseAliases, name, java)) {
      NLS_DIAGNOSTIC(REG_UNIT);
      return NLS_NOMEMORY;
    }
  }
  return NLS_SUCCESS;
}

bool TEncodingRegistry::AddAlias(TRegistry* table, const char* name, const char* target) {
  return AddAliasTo(table, name, target);
}

const char* TEncodingRegistry::NormalizeEncodingName(const char* name) {
  if (!name) return "";
  return Normalize(name, TRegistry::Hash(name)).text;
}

TEncodingRegistry::NormalName TEncodingRegistry::Normalize(const char* name, int hash) {
  NormalName none = {"", 0, nullptr, 0};
  Settle();
  if (!name || !fAliases) return none;
  // Read before the lookup: an alias added meanwhile makes the count stale,
  // never the other way round.
  int count = fAliases->EntryCount();
  const TAliasEntry* alias =
      static_cast<const TAliasEntry*>(fAliases->lookupHashed(name, hash, nullptr, 0));
  if (alias) return NormalName{alias->Target(), alias->TargetHash(), alias, count};
  NLSMutex lock;
  // Another thread may have added the name since the lookup above (only
  // possible when the embedding program shares the library, and so gave a
  // mutex).
  if (NLSMutex::fgImplementation) {
    alias = static_cast<const TAliasEntry*>(fAliases->lookupHashed(name, hash, nullptr, 0));
    if (alias) return NormalName{alias->Target(), alias->TargetHash(), nullptr, 0};
  }
  NoteOwnContent();
  TAliasEntry* entry = new (std::nothrow) TAliasEntry(name, name);
  if (!entry || !fAliases->addEntry(entry)) {
    NLS_DIAGNOSTIC(REG_UNIT);
    return none;
  }
  return NormalName{entry->Target(), entry->TargetHash(), nullptr, 0};
}

const TEncodingEntry* TEncodingRegistry::FindEncoding(const char* source,
                                                      const char* target) const {
  Settle();
  if (!fEncodings) return nullptr;
  return static_cast<const TEncodingEntry*>(fEncodings->lookup(source, target));
}

const TEncodingEntry* TEncodingRegistry::FindEncoding(NormalName source,
                                                      NormalName target) const {
  Settle();
  if (!fEncodings) return nullptr;
  return static_cast<const TEncodingEntry*>(
      fEncodings->lookupHashed(source.text, source.hash, target.text, target.hash));
}

const TAliasEntry* TEncodingRegistry::FindJavaAlias(const char* javaName) const {
  Settle();
  if (!fJavaAliases) return nullptr;
  return static_cast<const TAliasEntry*>(fJavaAliases->lookup(javaName, nullptr));
}

const TAliasEntry* TEncodingRegistry::FindJavaReverseAlias(const char* name) const {
  Settle();
  if (!fJavaReverseAliases) return nullptr;
  return static_cast<const TAliasEntry*>(fJavaReverseAliases->lookup(name, nullptr));
}

TEncodingConverter* TEncodingRegistry::CreateEncodingConverter(const char* source,
                                                               const char* target) {
  return CreateEncodingConverter(NormalName{source, TRegistry::Hash(source), nullptr, 0},
                                 NormalName{target, TRegistry::Hash(target), nullptr, 0});
}

// Normalising a normalised name again: the target of an alias that is its
// own name, byte for byte, normalises to that alias again (the most recent
// alias of the name) as long as no alias has been added since it was found;
// every other name is looked up.
TEncodingRegistry::NormalName TEncodingRegistry::Renormalize(NormalName name) {
  Settle();
  if (name.alias && name.alias->IsOwnTarget() && fAliases &&
      fAliases->EntryCount() == name.aliasCount)
    return name;
  return Normalize(name.text, name.hash);
}

TEncodingConverter* TEncodingRegistry::CreateEncodingConverter(NormalName source,
                                                               NormalName target) {
  return CreateEncodingConverter(source, target, nullptr);
}

TEncodingConverter* TEncodingRegistry::CreateEncodingConverter(NormalName source,
                                                               NormalName target,
                                                               NLS_ConverterFactory* used) {
  if (used) *used = nullptr;
  const TEncodingEntry* entry = FindEncoding(Renormalize(source), Renormalize(target));
  if (!entry) {
    SetStatus(NLS_CONVERTER_NOT_FOUND);
    return nullptr;
  }
  NLS_ConverterFactory factory = FindFactory(entry);
  if (used) *used = factory;
  return factory ? CallFactory(factory) : nullptr;
}

TEncodingConverter* TEncodingRegistry::CreateEncodingConverter(const TEncodingEntry* entry) {
  NLS_ConverterFactory factory = FindFactory(entry);
  return factory ? CallFactory(factory) : nullptr;
}

NLS_ConverterFactory TEncodingRegistry::FindFactory(const TEncodingEntry* entry) {
  NLS_ConverterFactory factory = nullptr;
  Settle();
  if (entry && fLinker)
    factory = fLinker->NLS_FindSymbolInLibrary(entry->Library(), entry->ConverterEntry(),
                                               entry->ConverterEntryHash());
  if (!factory) {
    NLS_DIAGNOSTIC(REG_UNIT);
    SetStatus(fLinker ? fLinker->GetStatus() : NLS_LINKER_NOT_READY);
  }
  return factory;
}

TEncodingConverter* TEncodingRegistry::CallFactory(NLS_ConverterFactory factory) {
  try {
    return factory();
  } catch (...) {
    // A factory of a foreign library must not throw through the library.
    NLS_DIAGNOSTIC(REG_UNIT);
    return nullptr;
  }
}

// ---- remembered creations ----
//
// The library is initialised, used for a conversion or two and terminated
// again for every configuration value converted, so the same pairs are
// created over and over in registries of the same content. A creation is
// remembered only while its registry holds nothing but the process's
// frozen content, and recalled only in a registry of the same content
// (the same static tables registered in the same order): both registries
// would look the same names up in the same tables and find the same
// entries. The normalised names point into the frozen tables, which live
// as long as the process.

namespace {

struct RememberedCreation {
  char source[NLS_REGISTRY_NAME_MAX + 1];
  char target[NLS_REGISTRY_NAME_MAX + 1];
  const NLS_StaticConverterEntry* tables[TEncodingRegistry::kMaxFrozenTables];
  int tableCount;
  TEncodingRegistry::Resolution resolution;
};

// Slots are filled once and never changed or freed, so a recall reads them
// without a lock: a slot is complete before the count that covers it is
// published. When they are all taken, further pairs are simply created the
// long way.
enum { kRememberedCreations = 32 };

struct CreationMemory {
  std::mutex lock;  // between the threads that fill slots
  std::atomic<int> used;
  RememberedCreation slots[kRememberedCreations];
};

CreationMemory gMemory;  // constant-initialised: no guard on every use

bool FitsField(const char* name) {
  return memchr(name, '\0', NLS_REGISTRY_NAME_MAX + 1) != nullptr;
}

const RememberedCreation* FindRemembered(int used, const char* source, const char* target,
                                         const NLS_StaticConverterEntry* const* tables,
                                         int tableCount) {
  for (int i = 0; i < used; ++i) {
    const RememberedCreation& slot = gMemory.slots[i];
    // The first bytes tell most other pairs apart without a call.
    if (slot.tableCount != tableCount || slot.source[0] != source[0] ||
        slot.target[0] != target[0] || strcmp(slot.source, source) != 0 ||
        strcmp(slot.target, target) != 0)
      continue;
    int k = 0;
    while (k < tableCount && slot.tables[k] == tables[k]) ++k;
    if (k == tableCount) return &slot;
  }
  return nullptr;
}

}  // namespace

bool TEncodingRegistry::RecallResolution(const char* source, const char* target,
                                         Resolution* resolution) const {
  if (!source || !target || !HoldsOnlyFrozenContent()) return false;
  int tableCount = fFrozenTableCount.load(std::memory_order_acquire);
  const RememberedCreation* slot =
      FindRemembered(gMemory.used.load(std::memory_order_acquire), source, target,
                     fFrozenTables, tableCount);
  if (!slot) return false;
  *resolution = slot->resolution;
  return true;
}

void TEncodingRegistry::RememberResolution(const char* source, const char* target,
                                           const Resolution& resolution) const {
  if (!source || !target || !HoldsOnlyFrozenContent() || !FitsField(source) ||
      !FitsField(target))
    return;
  int tableCount = fFrozenTableCount.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> hold(gMemory.lock);
  int used = gMemory.used.load(std::memory_order_relaxed);
  // Another thread may have remembered the same creation meanwhile.
  if (used == kRememberedCreations ||
      FindRemembered(used, source, target, fFrozenTables, tableCount))
    return;
  RememberedCreation* slot = &gMemory.slots[used];
  strcpy(slot->source, source);
  strcpy(slot->target, target);
  memcpy(slot->tables, fFrozenTables, sizeof(fFrozenTables[0]) * tableCount);
  slot->tableCount = tableCount;
  slot->resolution = resolution;
  gMemory.used.store(used + 1, std::memory_order_release);
}

TEncodingDetector* TEncodingRegistry::CreateEncodingDetector(const char* name) {
  Settle();
  const char* n = NormalizeEncodingName(name);
  const TEncodingEntry* entry = FindEncoding(n, NormalizeEncodingName(nullptr));
  if (entry && entry->DetectorEntry()[0] == '#') return nullptr;
  NLS_ConverterFactory factory = nullptr;
  if (entry && fLinker) factory = fLinker->NLS_FindSymbolInLibrary(entry->Library(),
                                                                  entry->DetectorEntry());
  if (!factory) {
    NLS_DIAGNOSTIC(REG_UNIT);
    SetStatus(fLinker ? fLinker->GetStatus() : NLS_LINKER_NOT_READY);
    return nullptr;
  }
  // Detector factories are registered under the converter factory type.
  typedef TEncodingDetector* (*DetectorFactory)(void);
  try {
    return reinterpret_cast<DetectorFactory>(factory)();
  } catch (...) {
    NLS_DIAGNOSTIC(REG_UNIT);
    return nullptr;
  }
}

void TEncodingRegistry::ApplyCompare(const char* source, const char* target,
                                     const char** sources, const char** targets,
                                     unsigned int capacity, unsigned int* count) {
  Settle();
  if (!count || !fEncodings) return;
  bool lists = sources && targets;
  if (!IsWildcard(source) && !IsWildcard(target)) {
    const TEncodingEntry* entry =
        FindEncoding(NormalizeEncodingName(source), NormalizeEncodingName(target));
    if (entry) {
      if (lists && capacity > *count + 1) {
        sources[*count] = entry->Source();
        targets[*count] = entry->Target();
      }
      ++*count;
    }
    return;
  }
  TRegistryEnumeration walk(fEncodings);
  while (const TRegistryEntry* item = walk.next()) {
    const TEncodingEntry* entry = static_cast<const TEncodingEntry*>(item);
    bool sourceMatches = !source || IsWildcard(source) || SameName(source, entry->Source());
    bool targetMatches = !target || IsWildcard(target) || SameName(target, entry->Target());
    if (!sourceMatches || !targetMatches) continue;
    // Only stored matches are counted, and one slot is always left free.
    if (lists && capacity > *count + 1) {
      sources[*count] = entry->Source();
      targets[*count] = entry->Target();
      ++*count;
    }
  }
}

void TEncodingRegistry::ListEncodingConverters(const char* source, const char* target,
                                               const char** sources, const char** targets,
                                               unsigned int capacity, unsigned int* count) {
  ApplyCompare(source, target, sources, targets, capacity, count);
}

unsigned int TEncodingRegistry::EnumerateEncodingConverters(const char* source,
                                                            const char* target) {
  unsigned int count = 0;
  ApplyCompare(source, target, nullptr, nullptr, 0, &count);
  if (count == 0 && !IsWildcard(source) && !IsWildcard(target)) {
    const char* s = NormalizeEncodingName(source);
    const char* t = NormalizeEncodingName(target);
    return FindEncoding(s, NLS_UCS2_NAME) && FindEncoding(NLS_UCS2_NAME, t) ? 1 : 0;
  }
  return count;
}

void TEncodingRegistry::RegisterStaticConverters(const NLS_StaticConverterEntry* table) {
  if (!table || !fEncodings || !fLinker) return;
  if (fTablesPending.load(std::memory_order_acquire)) {
    LockPending();
    if (fTablesPending.load(std::memory_order_relaxed)) {
      // The next of the tables linked in before is registered again: it is
      // there already.
      int n = fFrozenTableCount.load(std::memory_order_relaxed);
      if (HoldsOnlyFrozenContent() && fFrozenTables[n] == table) {
        fFrozenTableCount.store(n + 1, std::memory_order_release);
        if (n + 1 == fLinkedTableCount) fTablesPending.store(false, std::memory_order_release);
        UnlockPending();
        return;
      }
      DropPendingTables();
    }
    UnlockPending();
  }
  fLinker->RegisterStaticConverters(table);
  const FrozenContent* frozen = StaticTableContent(table);
  if (frozen && frozen->encodings) {
    if (!fEncodings->addShared(frozen->encodings) || !fAliases->addShared(frozen->aliases)) {
      NLS_DIAGNOSTIC(REG_UNIT);
      NoteOwnContent();
    } else if (fFrozenTableCount.load(std::memory_order_relaxed) < kMaxFrozenTables) {
      int n = fFrozenTableCount.load(std::memory_order_relaxed);
      fFrozenTables[n] = table;
      fFrozenTableCount.store(n + 1, std::memory_order_release);
      fLinkedTableCount = n + 1;
    } else {
      NoteOwnContent();  // too many tables to tell this content apart
    }
    return;
  }
  NoteOwnContent();
  for (const NLS_StaticConverterEntry* row = table; row->entryName; ++row) {
    if (!FillEncodings(fEncodings, row, 1) || !FillRowAliases(fAliases, row, 1)) {
      NLS_DIAGNOSTIC(REG_UNIT);
      return;
    }
  }
}

int TEncodingRegistry::AliasCount() const {
  Settle();
  return fAliases ? fAliases->EntryCount() : 0;
}

int TEncodingRegistry::EncodingCount() const {
  Settle();
  return fEncodings ? fEncodings->EntryCount() : 0;
}

// ---- reuse after termination ----

bool TEncodingRegistry::CanBeKept() const {
  if (!HoldsOnlyFrozenContent() || !fEncodings || !fLinker) return false;
  int linked = fLinkedTableCount;
  // The built-in content and one shared segment per linked table, in the
  // converter and alias tables alike; the Java tables empty.
  return fEncodings->SharedOnlyCount() == linked + 1 &&
         fAliases->SharedOnlyCount() == linked + 1 && fJavaAliases->EntryCount() == 0 &&
         fJavaReverseAliases->EntryCount() == 0 && fLinker->IsFreshWithTables(linked);
}

bool TEncodingRegistry::Reuse(const char* path) {
  // A kept registry is not touched until it is reused, so what CanBeKept
  // found at the termination still holds; only the data directory may
  // have changed since.
  NLSMutex lock;
  if (!fLinker || !fLinker->HasDefaultLibraryPath(path)) return false;
  fFrozenTableCount.store(0, std::memory_order_release);
  fTablesPending.store(fLinkedTableCount > 0, std::memory_order_release);
  fLinker->NoteSymbolFound();
  SetStatus(NLS_SUCCESS);
  return true;
}

void TEncodingRegistry::LockPending() {
  while (fPendingLock.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

void TEncodingRegistry::UnlinkPendingTables() {
  LockPending();
  if (fTablesPending.load(std::memory_order_relaxed)) DropPendingTables();
  UnlockPending();
}

void TEncodingRegistry::DropPendingTables() {
  int registered = fFrozenTableCount.load(std::memory_order_relaxed);
  for (int n = fLinkedTableCount; n > registered; --n) {
    fEncodings->removeNewestShared();
    fAliases->removeNewestShared();
  }
  fLinker->UnregisterSharedTables(registered);
  fLinkedTableCount = registered;
  fTablesPending.store(false, std::memory_order_release);
}
