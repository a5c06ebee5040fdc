/*
 * The encoding registry: which encodings exist, under which names, and
 * which factory of which converter library makes the converter of each
 * (source, target) pair.
 *
 * TRegistry is the storage: a chained hash table of a fixed number of
 * buckets holding TRegistryEntry objects keyed by one or two names compared
 * without regard to case. New entries go to the head of their chain and
 * nothing is ever removed, so the most recent of several equal entries wins
 * a lookup. TEncodingRegistry keeps four such tables (converters, aliases,
 * Java names both ways) and a TDLLLinker that finds the factories.
 *
 * The content every registry starts with (the built-in converters and
 * aliases) and the content of the program's own static converter tables is
 * the same in every registry of the process. It is built once into frozen
 * tables whose chains a registry links in as a whole ("shared segments")
 * instead of adding the same entries one by one each time the library is
 * initialised; lookups, counts and enumeration order are exactly those of
 * adding the entries one at a time. A registry that holds nothing else
 * when the library is terminated is kept for the next initialisation
 * (see Reuse).
 *
 * Lookups may run while another thread adds an entry: a node is complete
 * before it is published at the head of its chain.
 */
#ifndef NLS_REG_H
#define NLS_REG_H

#include <stdio.h>

#include <atomic>

#include "encdetect.h"
#include "enccn.h"
#include "linker.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* Longest name a registry field holds, without its terminating 0. */
#define NLS_REGISTRY_NAME_MAX 63

/* Library name under which the program's own converters are registered. */
#define NLS_STATIC_LIBRARY_NAME "@@staticconvertersINTERNAL@@"

/* Base of everything a TRegistry holds. */
class TRegistryEntry {
 public:
  TRegistryEntry() = default;
  TRegistryEntry(const TRegistryEntry&) = delete;
  TRegistryEntry& operator=(const TRegistryEntry&) = delete;
  virtual ~TRegistryEntry();
  virtual const char* GetPrimaryKey() const = 0;
  /* Null for entries with one key. */
  virtual const char* GetSecondaryKey() const = 0;
};

/* Any name -> normalised name (also Java name <-> library name). Both texts
   are cut to 63 characters. */
class TAliasEntry : public TRegistryEntry {
 public:
  TAliasEntry(const char* name, const char* target);
  const char* GetPrimaryKey() const override { return fName; }
  const char* GetSecondaryKey() const override { return nullptr; }
  const char* Target() const { return fTarget; }
  /* TRegistry::Hash of the target, for looking the target up in turn. */
  int TargetHash() const { return fTargetHash; }
  /* The target is the name itself, byte for byte. */
  bool IsOwnTarget() const { return fOwnTarget; }

 private:
  char fName[64];
  char fTarget[64];
  int fTargetHash;
  bool fOwnTarget;
};

/* One converter: keyed by (source, target); names the library and the
   converter and detector entry points. A detector name beginning with '#'
   means no detector. */
class TEncodingEntry : public TRegistryEntry {
 public:
  TEncodingEntry(const char* source, const char* target, const char* library,
                 const char* converterEntry, const char* detectorEntry);
  const char* GetPrimaryKey() const override { return fSource; }
  const char* GetSecondaryKey() const override { return fTarget; }
  const char* Source() const { return fSource; }
  const char* Target() const { return fTarget; }
  const char* Library() const { return fLibrary; }
  const char* ConverterEntry() const { return fConverterEntry; }
  const char* DetectorEntry() const { return fDetectorEntry; }
  /* TRegistry::Hash of the converter entry name, for the symbol cache. */
  int ConverterEntryHash() const { return fConverterEntryHash; }

 private:
  char fTarget[64];
  char fSource[64];
  char fLibrary[64];
  char fConverterEntry[64];
  char fDetectorEntry[64];
  int fConverterEntryHash;
};

struct NLS_RegistryEntryNode {
  NLS_RegistryEntryNode* next;
  TRegistryEntry* entry;
  int primaryHash; /* TRegistry::Hash of the entry's primary key */
  bool ownsEntry;  /* the entry is destroyed with the table */
  bool inlineNode; /* one of the table's own node slots */
};

/* A run of chains inside a TRegistry: either the table's own (whose nodes
   it owns) or those of a frozen table shared by every registry of the
   process. The newest segment comes first; a bucket's chain is the chains
   of that bucket in every segment, newest first. */
struct TRegistrySegment {
  TRegistrySegment* older;
  /* Heads of the chains. A node is complete before it is stored here, so
     a reader that loads a head sees whole nodes behind it. */
  std::atomic<NLS_RegistryEntryNode*>* buckets;
  bool ownsNodes;
  bool inlineSegment; /* one of the table's own slots, not allocated */
  int sharedCount;    /* entries of the frozen table linked in (shared only) */
  bool inlineBuckets; /* the table's own small bucket array */
};

class TRegistry {
 public:
  enum { kDefaultBucketCount = 91 };

  explicit TRegistry(int bucketCount = kDefaultBucketCount);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry();

  /* Puts the entry at the head of its chain; the table owns it from now on.
     False (and the entry destroyed) when memory runs out. */
  bool addEntry(TRegistryEntry* entry);
  /* The same for an entry that outlives the table and is not destroyed
     with it. False when memory runs out. */
  bool addUnownedEntry(TRegistryEntry* entry);
  /* The most recent entry whose primary key equals key1 and, when key2 is
     not null, whose secondary key equals key2 (both ignoring case). */
  TRegistryEntry* lookup(const char* key1, const char* key2) const;
  /* The same three operations for a caller that has hashed the keys
     already (Hash of each; 0 for a null key). */
  TRegistryEntry* lookupHashed(const char* key1, int key1Hash, const char* key2,
                               int key2Hash) const;
  bool addEntryHashed(TRegistryEntry* entry, int primaryHash, int secondaryHash);
  bool addUnownedEntryHashed(TRegistryEntry* entry, int primaryHash, int secondaryHash);

  /* Links the entries of a frozen table in as if each had been added now, in
     its order; the frozen table must outlive this one and never change
     again. False when memory runs out. */
  bool addShared(const TRegistry* frozen);
  /* Unlinks the newest segment when it is a frozen table's (as if its
     entries had never been added); false, and nothing changed, otherwise.
     No lookup may run at the same time. */
  bool removeNewestShared();
  /* The number of frozen tables linked in; -1 when the table holds entries
     of its own. */
  int SharedOnlyCount() const;

  int EntryCount() const { return fEntryCount.load(std::memory_order_acquire); }
  int BucketCount() const { return fBucketCount; }

  /* Sum of the bytes as signed characters, a-z counted as A-Z; 0 for null. */
  static int Hash(const char* name);
  /* Equal ignoring the case of a-z (the case the hash ignores); two null
     names are equal. */
  static bool SameName(const char* a, const char* b);
  /* (Hash(key1) + 3 * Hash(key2)) modulo the bucket count, never negative. */
  int BucketOf(const char* key1, const char* key2) const;
  int BucketFor(int primaryHash, int secondaryHash) const;

 private:
  friend class TRegistryEnumeration;
  TRegistrySegment* OwnSegment();
  TRegistrySegment* NewSegment();
  bool AddNode(TRegistryEntry* entry, bool owns);
  bool AddNode(TRegistryEntry* entry, bool owns, int primaryHash, int secondaryHash);
  void AddToCount(int n);

  // A table is made and destroyed every time the library is initialised,
  // so the few segments and the small bucket array a table usually needs
  // live inside it instead of being allocated.
  enum { kInlineSegments = 6, kInlineBuckets = 7, kInlineNodes = 4 };

  std::atomic<int> fEntryCount;
  int fBucketCount;
  std::atomic<TRegistrySegment*> fNewest;
  int fInlineSegmentsUsed;
  int fSharedSegments;  /* frozen tables linked in */
  bool fHasOwnSegment;
  bool fInlineBucketsUsed;
  int fInlineNodesUsed;
  TRegistrySegment fInlineSegments[kInlineSegments];
  std::atomic<NLS_RegistryEntryNode*> fInlineBuckets[kInlineBuckets];
  NLS_RegistryEntryNode fInlineNodes[kInlineNodes]; /* filled before use */
};

/* Walks every entry of a table: bucket by bucket in index order, each chain
   from its head. */
class TRegistryEnumeration {
 public:
  explicit TRegistryEnumeration(const TRegistry* table);
  TRegistryEntry* next();

 private:
  int fBucket;
  const NLS_RegistryEntryNode* fNode;
  const TRegistrySegment* fSegment;
  const TRegistry* fTable;
};

class TEncodingRegistry {
 public:
  /* Built-in content; holds an NLSMutex lock throughout. */
  TEncodingRegistry();
  TEncodingRegistry(const TEncodingRegistry&) = delete;
  TEncodingRegistry& operator=(const TEncodingRegistry&) = delete;
  virtual ~TEncodingRegistry();

  /* Reads encreg.txt, aliasreg.txt and javareg.txt from the directory
     (which ends with '/'); a missing file ends the reading with
     NLS_SUCCESS. Holds an NLSMutex lock throughout. */
  int Initialize(const char* directory);

  int ReadEncodingRegistry(FILE* file);
  int ReadAliasRegistry(FILE* file);
  int ReadJavaAliasRegistry(FILE* file);
  /* 1 when a record was read into the 64-byte buffers, 0 at end of input. */
  int ReadOneEncodingLine(FILE* file, char* source, char* target, char* library,
                          char* converterEntry, char* detectorEntry);
  int ReadOneAliasLine(FILE* file, char* name, char* target);

  /* The alias target of the name (one step), or the name itself after
     adding it as its own alias; "" for null or when memory runs out. The
     text belongs to the registry. */
  const char* NormalizeEncodingName(const char* name);

  TEncodingConverter* CreateEncodingConverter(const char* source, const char* target);
  TEncodingConverter* CreateEncodingConverter(const TEncodingEntry* entry);
  TEncodingDetector* CreateEncodingDetector(const char* name);

  unsigned int EnumerateEncodingConverters(const char* source, const char* target);
  void ListEncodingConverters(const char* source, const char* target,
                              const char** sources, const char** targets,
                              unsigned int capacity, unsigned int* count);
  /* The common work of the two above; at most capacity - 1 pairs are
     stored, and *count is added to, not reset. */
  void ApplyCompare(const char* source, const char* target, const char** sources,
                    const char** targets, unsigned int capacity, unsigned int* count);

  void RegisterStaticConverters(const NLS_StaticConverterEntry* table);

  int AliasCount() const;
  int EncodingCount() const;
  /* The converter and alias tables themselves, for a caller that walks
     them (TRegistryEnumeration); they belong to the registry. */
  const TRegistry* Encodings() const {
    Settle();
    return fEncodings;
  }
  const TRegistry* Aliases() const {
    Settle();
    return fAliases;
  }
  int GetStatus() const { return fStatus.load(std::memory_order_relaxed); }

  /* A normalised name as NormalizeEncodingName gives it, with its hash:
     converter creation looks the same names up several times. */
  struct NormalName {
    const char* text;
    int hash;
    /* The alias the text is the target of, and the alias count when it
       was found; null when it comes from elsewhere. */
    const TAliasEntry* alias;
    int aliasCount;
  };
  /* NormalizeEncodingName of a name whose hash is known; null stays "". */
  NormalName Normalize(const char* name, int hash);
  /* Normalize(name.text, name.hash), without the lookup where its answer
     is known. */
  NormalName Renormalize(NormalName name);
  /* CreateEncodingConverter(source, target) for hashed names. */
  TEncodingConverter* CreateEncodingConverter(NormalName source, NormalName target);

  /* What creating the converter of a pair of names came to: the
     normalised names and the factories of the direct converter, or of the
     two stages through UCS-2 (direct null). */
  struct Resolution {
    const char* source;
    const char* target;
    NLS_ConverterFactory direct;
    NLS_ConverterFactory toUnicode;
    NLS_ConverterFactory fromUnicode;
  };
  /* True while everything the registry holds comes from the process's
     frozen content: the built-in converters and aliases and the program's
     own static tables. Any two such registries that registered the same
     tables in the same order answer every creation alike, so a creation
     resolved in one of them holds in the other. */
  bool HoldsOnlyFrozenContent() const { return fFrozenOnly.load(std::memory_order_relaxed); }
  enum { kMaxFrozenTables = 6 };
  /* The identity of the content while the registry holds frozen content
     only: the program's static tables registered, in their order. Two
     registries of equal keys answer every creation alike (see above), so a
     converter made in one converts as one made in the other. False, the
     key untouched, when the registry holds content of its own. */
  struct ContentKey {
    int tableCount;
    const NLS_StaticConverterEntry* tables[kMaxFrozenTables];
    bool operator==(const ContentKey& other) const {
      if (tableCount != other.tableCount) return false;
      for (int i = 0; i < tableCount; ++i)
        if (tables[i] != other.tables[i]) return false;
      return true;
    }
  };
  bool GetContentKey(ContentKey* key) const {
    if (!key || !HoldsOnlyFrozenContent()) return false;
    const int count = fFrozenTableCount.load(std::memory_order_acquire);
    key->tableCount = count;
    for (int i = 0; i < count; ++i) key->tables[i] = fFrozenTables[i];
    return true;
  }
  /* A creation of the pair (the caller's names, byte for byte) remembered
     for a registry of this one's content; false when there is none. */
  bool RecallResolution(const char* source, const char* target, Resolution* resolution) const;
  /* Remembers a creation resolved while the registry held frozen content
     only (and still does). Names longer than a registry field are not
     remembered. */
  void RememberResolution(const char* source, const char* target,
                          const Resolution& resolution) const;
  /* The status a failed direct creation leaves, for a creation that skips
     the lookup because its outcome is known. */
  void NoteNoDirectConverter() { SetStatus(NLS_CONVERTER_NOT_FOUND); }
  /* The factory of the entry's converter, null (with the status set) when
     it cannot be found. */
  NLS_ConverterFactory FindFactory(const TEncodingEntry* entry);
  /* Calls a factory; a foreign factory's exception ends as null. */
  static TEncodingConverter* CallFactory(NLS_ConverterFactory factory);
  /* CreateEncodingConverter(source, target) telling the factory it used. */
  TEncodingConverter* CreateEncodingConverter(NormalName source, NormalName target,
                                              NLS_ConverterFactory* used);

  /* Entries by key, for the front end. */
  const TEncodingEntry* FindEncoding(const char* source, const char* target) const;
  const TEncodingEntry* FindEncoding(NormalName source, NormalName target) const;
  const TAliasEntry* FindJavaAlias(const char* javaName) const;
  const TAliasEntry* FindJavaReverseAlias(const char* name) const;
  TDLLLinker* Linker() const {
    Settle();
    return fLinker;
  }

  /* Reuse of a registry after the library is terminated. Converting one
     configuration value initialises and terminates the whole library, so
     the registry of one initialisation is kept for the next when it holds
     nothing but frozen content and its linker nothing but the built-in
     library (CanBeKept). Reuse then makes it answer exactly as a new
     registry does: the static tables registered before stay linked in
     but count as not registered, and are unlinked by the first operation
     that could see them (Settle) unless the same tables are registered
     again in the same order, which is what every conversion does. */
  bool CanBeKept() const;
  /* False, and nothing changed, when the registry cannot pass for a new
     one made while `path` is the data directory. */
  bool Reuse(const char* path);

  static const NLS_StaticConverterEntry fStaticEntryList[];
  static const unsigned int fStaticEntryListLength;
  static const char* const fStaticAliasList[][2];
  static const unsigned int fStaticAliasListLength;

 private:
  void SetStatus(int status) { fStatus.store(status, std::memory_order_relaxed); }
  /* Unlinks the tables still linked in from before Reuse that have not
     been registered again; a cheap test while there are none. */
  void Settle() const {
    if (fTablesPending.load(std::memory_order_acquire))
      const_cast<TEncodingRegistry*>(this)->UnlinkPendingTables();
  }
  void UnlinkPendingTables();
  void DropPendingTables(); /* with fPendingLock held */
  void NoteOwnContent() { fFrozenOnly.store(false, std::memory_order_relaxed); }
  bool AddAlias(TRegistry* table, const char* name, const char* target);
  void Destroy();

  TRegistry* fEncodings;
  TRegistry* fAliases;
  TRegistry* fJavaAliases;
  TRegistry* fJavaReverseAliases;
  TDLLLinker* fLinker;
  char* fDataDirectory;
  std::atomic<int> fStatus;
  std::atomic<bool> fFrozenOnly;
  // The program's static tables registered while the content was frozen
  // only, in their order: with fFrozenOnly, the identity of the content.
  const NLS_StaticConverterEntry* fFrozenTables[kMaxFrozenTables];
  std::atomic<int> fFrozenTableCount; /* published after its table */
  // The tables whose shared segments are linked into the tables and the
  // linker's cache: fFrozenTableCount, or more while some linked in before
  // Reuse are neither registered again nor unlinked (fTablesPending).
  int fLinkedTableCount;
  std::atomic<bool> fTablesPending;
  // Held while the pending tables change. Taken on every registration
  // while tables are pending, so a flag rather than a mutex, which would
  // cost a call into the thread library each time; it is only ever held
  // for a few steps.
  std::atomic<bool> fPendingLock;
  void LockPending();
  void UnlockPending() { fPendingLock.store(false, std::memory_order_release); }

  // A registry is built and destroyed on every initialisation of the
  // library, so its tables and linker live inside it rather than in
  // allocations of their own; the pointers above point here.
  TRegistry fEncodingTable;
  TRegistry fAliasTable;
  TRegistry fJavaAliasTable;
  TRegistry fJavaReverseAliasTable;
  alignas(TDLLLinker) unsigned char fLinkerStorage[sizeof(TDLLLinker)];
  char fDirectoryStorage[128];
};

OST_EXPORT_END

#endif /* NLS_REG_H */
