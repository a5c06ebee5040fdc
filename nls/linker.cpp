// The library loader: the built-in library of the program's own factories,
// shared converter libraries opened by short name, the per-library caches
// of entry points, and the program's three static converter tables.

#include "nls/linker.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "nls/algofact.h"
#include "nls/enccn.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls/tblfact.h"

// Resolves converter factories from a library name and an entry name. A search walks the linker's
// library list, opening a shared library if the name is not on it, then asks that library's symbol
// cache and, on a miss, its static entry table or dlsym, and caches what it finds. The constructor
// puts the built-in library at the head of the list; if it runs out of memory the list stays
// empty, which loading, finding and registering test for. Tables registered later go into the
// built-in cache, so their names need not be in its entry table. Results are reported through one
// status per linker.
#define LINKER_UNIT "linker"

namespace {

// An array rather than a pointer, so that sizeof counts the characters and the closing null; the
// constructor's size check and memcpy rely on that.
const char kBuiltinLibraryName[] = NLS_STATIC_LIBRARY_NAME;

// A cached entry point: found by its name without regard to case. The
// name is kept in the same allocation, right behind the object.
class TEntryPoint : public TRegistryEntry {
 public:
  // Copies the name, so the caller's string need not outlive the entry. Returns null when memory
  // runs out.
  static TEntryPoint* Make(NLS_ConverterFactory function, const char* name) {
    size_t length = strlen(name);
    // Room for the object, the characters and the closing null: a 12-character name takes
    // sizeof(TEntryPoint) + 13 bytes.
    void* memory = ::operator new(sizeof(TEntryPoint) + length + 1, std::nothrow);
    if (!memory) return nullptr;
    TEntryPoint* entry = new (memory) TEntryPoint(function);
    memcpy(entry->Name(), name, length + 1);
    return entry;
  }
  // Pairs with Make: the object and its name are one block.
  static void operator delete(void* memory) { ::operator delete(memory); }

  const char* GetPrimaryKey() const override { return Name(); }
  // There is no second key; lookups in these caches pass null for it and 0 for its hash.
  const char* GetSecondaryKey() const override { return nullptr; }
  NLS_ConverterFactory Function() const { return fFunction; }

 private:
  // Private, so that entries come from Make alone: Name() reads the bytes behind the object, which
  // a plain new would not allocate.
  explicit TEntryPoint(NLS_ConverterFactory function) : fFunction(function) {}
  // this + 1 is the first byte past the object, where Make put the name. Characters need no
  // alignment, so no padding is needed. A derived class with fields of its own would overlap the
  // name.
  char* Name() { return reinterpret_cast<char*>(this + 1); }
  const char* Name() const { return reinterpret_cast<const char*>(this + 1); }

  NLS_ConverterFactory fFunction;
};

// Copies the name into a new entry and hands it to the cache. False means that either the
// allocation or the insertion failed.
bool AddEntryPoint(TRegistry* cache, NLS_ConverterFactory function, const char* name) {
  TEntryPoint* entry = TEntryPoint::Make(function, name);
  return entry && cache->addEntry(entry);
}

// The same for a name whose hash the caller has computed already.
bool AddEntryPoint(TRegistry* cache, NLS_ConverterFactory function, const char* name,
                   int hash) {
  TEntryPoint* entry = TEntryPoint::Make(function, name);
  // The hash must be TRegistry::Hash of this very name, or later lookups would search for the
  // entry under a different value.
  return entry && cache->addEntryHashed(entry, hash, 0);
}

NLS_Library* NewLibrary(const char* name) {
  // The parentheses zero every field: no handle, no static entries, no successor and a count of 0.
  // Unloading and symbol search depend on those nulls.
  NLS_Library* library = new (std::nothrow) NLS_Library();
  if (!library) return nullptr;
  library->symbolCache = new (std::nothrow) TRegistry(TDLLLinker::kSymbolCacheBuckets);
  if (!library->symbolCache) {
    delete library;
    return nullptr;
  }
  // Keeps at most 63 characters. A name cut here is still too long for the file name buffer in
  // Platform_LoadDynamicLibrary, so a library with a cut name does not get onto the list.
  snprintf(library->name, sizeof library->name, "%s", name ? name : "");
  return library;
}

// The entry table and cache entries of the registry's built-in list, which
// every linker of the process is built from: made once and never freed.
struct BuiltinShared {
  // The three arrays run in step: index i is the same row in each. This one has an extra last
  // element with a null name to end searches. All three pointers are null if building failed.
  NLS_StaticEntryPoint* entries = nullptr;
  TRegistryEntry** entryPoints = nullptr;
  int* hashes = nullptr;  // TRegistry::Hash of each entry name
};

// Made on first use; a function-local static rather than call_once, which
// costs a call into the thread library every time a linker is built.
const BuiltinShared& SharedBuiltin() {
  // The initialiser runs once per process, even if several threads get here together. A failed
  // build is not tried again; linkers then make a private entry table instead.
  static const BuiltinShared shared = [] {
    BuiltinShared made;
    const NLS_StaticConverterEntry* rows = TEncodingRegistry::fStaticEntryList;
    unsigned int n = TEncodingRegistry::fStaticEntryListLength;
    NLS_StaticEntryPoint* entries = new (std::nothrow) NLS_StaticEntryPoint[n + 1];
    // Zeroed by the parentheses, so that the cleanup below can delete each slot, including those
    // the loop did not reach.
    TRegistryEntry** points = new (std::nothrow) TRegistryEntry*[n]();
    int* hashes = new (std::nothrow) int[n];
    bool ok = entries && points && hashes;
    for (unsigned int i = 0; ok && i < n; ++i) {
      entries[i].name = rows[i].entryName;
      entries[i].factory = rows[i].factory;
      // Stored so that a search can pass over most rows by comparing integers before it compares
      // strings.
      hashes[i] = TRegistry::Hash(rows[i].entryName);
      points[i] = TEntryPoint::Make(rows[i].factory, rows[i].entryName);
      ok = points[i] != nullptr;
    }
    // One failure gives up everything, since a partly filled set would break the matching of
    // indexes between the arrays.
    if (!ok) {
      for (unsigned int i = 0; points && i < n; ++i) delete points[i];
      delete[] points;
      delete[] entries;
      delete[] hashes;
      return made;
    }
    entries[n].name = nullptr;
    entries[n].factory = nullptr;
    made.entries = entries;
    made.entryPoints = points;
    made.hashes = hashes;
    return made;
  }();
  return shared;
}

}  // namespace

// ---- the program's static converter tables ----

extern "C" {

// Each encoding has one row to UCS-2 and one from it. The code here reads only the entry name and
// the factory; the name is the search key. The row of nulls must stay last, because the loops over
// a table stop at a null entry name and have no count.
const NLS_StaticConverterEntry _EXPORT_STATICLINK_QXJPN_[] = {
    {"Shift_JIS", NLS_UCS2_NAME, "NewSJISToUnicodeEncodingConverter",
     NEWSJISTOUNICODEENCODINGCONVERTER},
    {"Extended_UNIX_Code_Packed_Format_for_Japanese", NLS_UCS2_NAME,
     "NewEUCJPToUnicodeConverter", NEWEUCJPTOUNICODEENCODINGCONVERTER},
    {"ISO-2022-JP", NLS_UCS2_NAME, "NewISO2022JPToUnicodeConverter",
     NEWISO2022JPTOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "Shift_JIS", "NewUnicodeToSJISEncodingConverter",
     NEWUNICODETOSJISENCODINGCONVERTER},
    {NLS_UCS2_NAME, "Extended_UNIX_Code_Packed_Format_for_Japanese",
     "NewUnicodeToEUCJPConverter", NEWUNICODETOEUCJPENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO-2022-JP", "NewUnicodeToISO2022JPConverter",
     NEWUNICODETOISO2022JPENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr}};

// The two Korean rows come after the Chinese ones. Order does not matter to registration, which
// caches each row under its own entry name.
const NLS_StaticConverterEntry _EXPORT_STATICLINK_QXCCK_[] = {
    {"Big5", NLS_UCS2_NAME, "NewBIG5ToUnicodeEncodingConverter",
     NEWBIG5TOUNICODEENCODINGCONVERTER},
    {"GB2312", NLS_UCS2_NAME, "NewGB2312ToUnicodeEncodingConverter",
     NEWGB23121TOUNICODEENCODINGCONVERTER},
    {"cns11643_1", NLS_UCS2_NAME, "NewCNS116431ToUnicodeEncodingConverter",
     NEWCNS116431TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "Big5", "NewUnicodeToBIG5EncodingConverter",
     NEWUNICODETOBIG5ENCODINGCONVERTER},
    {NLS_UCS2_NAME, "GB2312", "NewUnicodeToGB2312EncodingConverter",
     NEWUNICODETOGB23121ENCODINGCONVERTER},
    {NLS_UCS2_NAME, "cns11643_1", "NewUnicodeToCNS116431EncodingConverter",
     NEWUNICODETOCNS116431ENCODINGCONVERTER},
    {"KS_C_5601-1987", NLS_UCS2_NAME, "NewKSC5601ToUnicodeEncodingConverter",
     NEWKSC5601TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "KS_C_5601-1987", "NewUnicodeToKSC5601EncodingConverter",
     NEWUNICODETOKSC5601ENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr}};

// The number in an entry name is the part of ISO 8859, not the number of the Latin alphabet:
// NewLatin5 is ISO 8859-5, which is Cyrillic, while ISO 8859-9, known elsewhere as Latin-5, is
// NewLatin9 here.
const NLS_StaticConverterEntry _EXPORT_STATICLINK_QXSB_[] = {
    {"ISO_8859-2:1987", NLS_UCS2_NAME, "NewLatin2ToUnicodeEncodingConverter",
     NEWLATIN2TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-2:1987", "NewUnicodeToLatin2EncodingConverter",
     NEWUNICODETOLATIN2ENCODINGCONVERTER},
    {"ISO_8859-3:1988", NLS_UCS2_NAME, "NewLatin3ToUnicodeEncodingConverter",
     NEWLATIN3TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-3:1988", "NewUnicodeToLatin3EncodingConverter",
     NEWUNICODETOLATIN3ENCODINGCONVERTER},
    {"ISO_8859-4:1988", NLS_UCS2_NAME, "NewLatin4ToUnicodeEncodingConverter",
     NEWLATIN4TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-4:1988", "NewUnicodeToLatin4EncodingConverter",
     NEWUNICODETOLATIN4ENCODINGCONVERTER},
    {"ISO_8859-5:1988", NLS_UCS2_NAME, "NewLatin5ToUnicodeEncodingConverter",
     NEWLATIN5TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-5:1988", "NewUnicodeToLatin5EncodingConverter",
     NEWUNICODETOLATIN5ENCODINGCONVERTER},
    {"ISO_8859-6:1987", NLS_UCS2_NAME, "NewLatin6ToUnicodeEncodingConverter",
     NEWLATIN6TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-6:1987", "NewUnicodeToLatin6EncodingConverter",
     NEWUNICODETOLATIN6ENCODINGCONVERTER},
    {"ISO_8859-7:1987", NLS_UCS2_NAME, "NewLatin7ToUnicodeEncodingConverter",
     NEWLATIN7TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-7:1987", "NewUnicodeToLatin7EncodingConverter",
     NEWUNICODETOLATIN7ENCODINGCONVERTER},
    {"ISO_8859-8:1988", NLS_UCS2_NAME, "NewLatin8ToUnicodeEncodingConverter",
     NEWLATIN8TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-8:1988", "NewUnicodeToLatin8EncodingConverter",
     NEWUNICODETOLATIN8ENCODINGCONVERTER},
    {"ISO_8859-9:1989", NLS_UCS2_NAME, "NewLatin9ToUnicodeEncodingConverter",
     NEWLATIN9TOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "ISO_8859-9:1989", "NewUnicodeToLatin9EncodingConverter",
     NEWUNICODETOLATIN9ENCODINGCONVERTER},
    {"x-mac-dingbats", NLS_UCS2_NAME, "NewDingbatToUnicodeEncodingConverter",
     NEWDINGBATTOUNICODEENCODINGCONVERTER},
    {"x-mac-symbol", NLS_UCS2_NAME, "NewSymbolToUnicodeEncodingConverter",
     NEWSYMBOLTOUNICODEENCODINGCONVERTER},
    {NLS_UCS2_NAME, "x-mac-dingbats", "NewUnicodeToDingbatEncodingConverter",
     NEWUNICODETODINGBATENCODINGCONVERTER},
    {NLS_UCS2_NAME, "x-mac-symbol", "NewUnicodeToSymbolEncodingConverter",
     NEWUNICODETOSYMBOLENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr}};

// Each pointer holds the address of the array itself. SharedSymbolCache recognises a table by that
// address, so a copy of the rows would not be matched to the shared cache.
const NLS_StaticConverterEntry* _STATICLINK_QXJPN_ = _EXPORT_STATICLINK_QXJPN_;
const NLS_StaticConverterEntry* _STATICLINK_QXCCK_ = _EXPORT_STATICLINK_QXCCK_;
const NLS_StaticConverterEntry* _STATICLINK_QXSB_ = _EXPORT_STATICLINK_QXSB_;

}  // extern "C"

// ---- TDLLLinker ----

TDLLLinker::TDLLLinker(const NLS_StaticConverterEntry* rows, unsigned int rowCount,
                       const char* path)
    : fStatus(NLS_LINKER_NOT_READY), fDefaultLibraryPath(nullptr), fLibraries(nullptr),
      fBuiltinLibrary(), fBuiltinCache(nullptr), fSharedEntryPoints(nullptr),
      fSharedEntryHashes(nullptr),
      fSharedStaticEntries(false) {
  static_assert(sizeof(TRegistry) <= sizeof fBuiltinCacheStorage, "cache storage too small");
  // Built before the first early return, so that the destructor can destroy it whether or not the
  // rest of the constructor succeeded.
  fBuiltinCache = new (fBuiltinCacheStorage) TRegistry(kSymbolCacheBuckets);
  if (path) {
    fDefaultLibraryPath = CopyPath(path);
    if (!fDefaultLibraryPath) {
      NLS_DIAGNOSTIC(LINKER_UNIT);
      SetStatus(NLS_NOMEMORY);
      return;
    }
  }
  NLS_StaticEntryPoint* entries = nullptr;
  // Both the address and the count must match. The shared arrays cover the full list, so a linker
  // asked for only its first rows would otherwise find names it was not given.
  if (rows == TEncodingRegistry::fStaticEntryList &&
      rowCount == TEncodingRegistry::fStaticEntryListLength) {
    const BuiltinShared& shared = SharedBuiltin();
    entries = shared.entries;
    fSharedEntryPoints = shared.entryPoints;
    fSharedEntryHashes = shared.hashes;
    // Records who owns the entry table: when true, DestroyLibrary must leave it alone, as other
    // linkers use it too.
    fSharedStaticEntries = entries != nullptr;
  }
  // Reached for any other list, and also when the shared arrays could not be made. This table
  // belongs to the linker; 3 rows need 4 elements, the last one marking the end.
  if (!entries) {
    entries = new (std::nothrow) NLS_StaticEntryPoint[rowCount + 1];
    if (!entries) {
      NLS_DIAGNOSTIC(LINKER_UNIT);
      SetStatus(NLS_NOMEMORY);
      return;
    }
    for (unsigned int i = 0; i < rowCount; ++i) {
      // Only the pointer is copied, so the strings of the rows must outlive the linker.
      entries[i].name = rows[i].entryName;
      entries[i].factory = rows[i].factory;
    }
    entries[rowCount].name = nullptr;
    entries[rowCount].factory = nullptr;
  }
  NLS_Library* builtin = &fBuiltinLibrary;
  static_assert(sizeof kBuiltinLibraryName <= sizeof builtin->name, "built-in name too long");
  memcpy(builtin->name, kBuiltinLibraryName, sizeof kBuiltinLibraryName);
  builtin->symbolCache = fBuiltinCache;
  builtin->staticEntries = entries;
  builtin->referenceCount = 1;
  // Set last: a null list marks a linker whose constructor failed, and a library on the list has
  // its name, cache and entries in place.
  fLibraries = builtin;
  SetStatus(NLS_SUCCESS);
}

// Drops every reference still held, whatever the callers left: a library with a count of 3 is
// released three times and then closed. The built-in library is a member, so it is unlinked but
// not deleted.
TDLLLinker::~TDLLLinker() {
  while (fLibraries) {
    NLS_Library* first = fLibraries;
    // Each unload takes one reference; the library leaves the list at 0.
    // The library is at hand, so it is not looked up by name again.
    while (fLibraries == first) ReleaseLibrary(first);
  }
  FreePath(fDefaultLibraryPath);
  // The cache was made by placement new inside the linker, so its destructor is called by hand and
  // no memory is freed.
  fBuiltinCache->~TRegistry();
}

// Relaxed order is enough because the status guards no other data; being atomic only lets threads
// read and write it at the same time.
void TDLLLinker::SetStatus(int status) { fStatus.store(status, std::memory_order_relaxed); }
void TDLLLinker::NoteSymbolFound() { SetStatus(NLS_SUCCESS); }
int TDLLLinker::GetStatus() const { return fStatus.load(std::memory_order_relaxed); }

void TDLLLinker::DestroyLibrary(NLS_Library* library) {
  if (!library) return;
  // Libraries opened from files have null here, for which delete[] does nothing.
  if (!(library == &fBuiltinLibrary && fSharedStaticEntries)) delete[] library->staticEntries;
  library->staticEntries = nullptr;
  // The built-in library's cache goes with the linker: entry points found
  // through it stay valid as long as the linker does.
  if (library == &fBuiltinLibrary) return;
  delete library->symbolCache;
  delete library;
}

// A linker is built on every initialisation of the library with the data
// directory as its path, which is short as a rule: it is kept inside the
// linker then.
char* TDLLLinker::CopyPath(const char* path) {
  size_t size = strlen(path) + 1;
  // The size includes the closing null: a path of 127 characters fits the 128-byte array, one of
  // 128 goes to malloc.
  char* copy = size <= sizeof fPathStorage ? fPathStorage : static_cast<char*>(malloc(size));
  if (copy) memcpy(copy, path, size);
  return copy;
}

void TDLLLinker::FreePath(char* path) {
  // Must be asked of the pointer, not of the length, since SetDefaultLibraryPath puts even short
  // paths in an allocation. A null path is fine, as free ignores it.
  if (path != fPathStorage) free(path);
}

bool TDLLLinker::IsFreshWithTables(int tables) const {
  // A linker with a private entry table fails this test even if nothing was loaded or looked up.
  return fLibraries == &fBuiltinLibrary && !fBuiltinLibrary.next &&
         fBuiltinLibrary.referenceCount == 1 && fBuiltinLibrary.symbolCache == fBuiltinCache &&
         fSharedStaticEntries && fBuiltinCache->SharedOnlyCount() == tables;
}

bool TDLLLinker::HasDefaultLibraryPath(const char* path) const {
  // With at least one side null, the pointers are equal only if both are.
  if (!path || !fDefaultLibraryPath) return path == fDefaultLibraryPath;
  return strcmp(path, fDefaultLibraryPath) == 0;
}

void TDLLLinker::UnregisterSharedTables(int tables) {
  // With 3 tables linked and `tables` at 1, two are removed, the latest first. Nothing happens if
  // the count is already at or below the target.
  for (int linked = fBuiltinCache->SharedOnlyCount(); linked > tables; --linked)
    if (!fBuiltinCache->removeNewestShared()) break;
}

int TDLLLinker::SetDefaultLibraryPath(const char* path) {
  // The new path goes beside the old one (which it may be) before the old
  // one is given up.
  char* copy = nullptr;
  if (path) {
    size_t size = strlen(path) + 1;
    // Always an allocation, even for a short path: the old path may occupy fPathStorage and may be
    // the very string passed in.
    copy = static_cast<char*>(malloc(size));
    if (copy) memcpy(copy, path, size);
  }
  // On failure the old path stays in force. A null argument is no failure; it clears the path.
  if (path && !copy) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    SetStatus(NLS_NOMEMORY);
    return NLS_NOMEMORY;
  }
  FreePath(fDefaultLibraryPath);
  fDefaultLibraryPath = copy;
  SetStatus(NLS_SUCCESS);
  return NLS_SUCCESS;
}

// The pointer stays the linker's and is good until the path is next set or the linker is
// destroyed. A missing path is noted as a diagnostic but leaves the status alone.
const char* TDLLLinker::GetDefaultLibraryPath() {
  if (!fDefaultLibraryPath) NLS_DIAGNOSTIC(LINKER_UNIT);
  return fDefaultLibraryPath;
}

// Compares with regard to case, unlike the symbol caches. A null name matches nothing.
NLS_Library* TDLLLinker::NLS_FindLibrary(const char* name) {
  if (!fLibraries) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    return nullptr;
  }
  if (!name) return nullptr;
  for (NLS_Library* library = fLibraries; library; library = library->next)
    if (strcmp(library->name, name) == 0) return library;
  return nullptr;
}

int TDLLLinker::NLS_LoadLibrary(const char* name) {
  NLS_Library* known = NLS_FindLibrary(name);
  if (known) {
    // Each successful load needs its own unload; the file is not opened a second time.
    ++known->referenceCount;
    SetStatus(NLS_SUCCESS);
    return NLS_SUCCESS;
  }
  NLS_Library* library = NewLibrary(name);
  if (!library) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    SetStatus(NLS_NOMEMORY);
    return NLS_NOMEMORY;
  }
  Platform_LoadDynamicLibrary(library);
  // The platform call returns nothing, so its result is read from the status. The list can be
  // empty even after a good open, if the constructor failed; the library then has nowhere to go
  // and is closed again.
  if (GetStatus() != NLS_SUCCESS || !fLibraries) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    if (library->handle) Platform_UnloadDynamicLibrary(library);
    DestroyLibrary(library);
    // If only the list was missing, the status still says success, so the load error is returned
    // in its place.
    return GetStatus() == NLS_SUCCESS ? NLS_LIBRARY_LOAD_ERROR : GetStatus();
  }
  library->referenceCount = 1;
  // Directly after the built-in library, which always stays first.
  library->next = fLibraries->next;
  // Loading A and then B gives built-in, B, A. Code that takes fLibraries for the built-in library
  // depends on its staying at the head.
  fLibraries->next = library;
  return NLS_SUCCESS;
}

// Gives back one reference; the library is closed and removed only when the last one goes.
int TDLLLinker::NLS_UnloadLibrary(const char* name) {
  NLS_Library* library = NLS_FindLibrary(name);
  if (!library) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    SetStatus(NLS_LIBRARY_LOAD_ERROR);
    return NLS_LIBRARY_LOAD_ERROR;
  }
  ReleaseLibrary(library);
  SetStatus(NLS_SUCCESS);
  return NLS_SUCCESS;
}

// The library must be on the list: the search for its predecessor has no end test. It is unlinked
// before it is destroyed, because its next pointer is needed for that.
void TDLLLinker::ReleaseLibrary(NLS_Library* library) {
  if (--library->referenceCount <= 0) {
    Platform_UnloadDynamicLibrary(library);
    if (fLibraries == library) {
      fLibraries = library->next;
    } else {
      NLS_Library* before = fLibraries;
      while (before->next != library) before = before->next;
      before->next = library->next;
    }
    DestroyLibrary(library);
  }
}

void TDLLLinker::Platform_LoadDynamicLibrary(NLS_Library* library) {
  char file[64];
  // The fixed parts take 8 characters, so a name may have up to 55: 55 + 8 = 63 leaves room for
  // the closing null. With 56, snprintf returns 64 and the test below refuses the name.
  int n = snprintf(file, sizeof file, "lib%s30.so", library->name);
  const char* directory = fDefaultLibraryPath ? fDefaultLibraryPath : "";
  char* path = nullptr;
  if (n > 0 && static_cast<size_t>(n) < sizeof file) {
    size_t size = strlen(directory) + static_cast<size_t>(n) + 1;
    path = static_cast<char*>(malloc(size));
    // Directory and file are joined without a separator, so the directory must end in a slash.
    // With no directory the bare file name goes to dlopen, which then uses the system's library
    // search path.
    if (path) snprintf(path, size, "%s%s", directory, file);
  }
  // A name whose file name does not fit is never opened.
  void* handle = path ? dlopen(path, RTLD_LAZY) : nullptr;
  // Clears any message dlopen left, so that a later dlerror call does not report it as its own.
  dlerror();
  free(path);
  if (!handle) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    SetStatus(NLS_LIBRARY_LOAD_ERROR);
    return;
  }
  library->handle = handle;
  SetStatus(NLS_SUCCESS);
}

// Does nothing for the built-in library, whose handle is null. Clearing the handle makes a second
// call harmless.
void TDLLLinker::Platform_UnloadDynamicLibrary(NLS_Library* library) {
  if (library && library->handle) {
    dlclose(library->handle);
    library->handle = nullptr;
  }
}

NLS_ConverterFactory TDLLLinker::NLS_FindSymbolInLibrary(const char* libraryName,
                                                         const char* entry) {
  return NLS_FindSymbolInLibrary(libraryName, entry, TRegistry::Hash(entry));
}

NLS_ConverterFactory TDLLLinker::NLS_FindSymbolInLibrary(const char* libraryName,
                                                         const char* entry, int entryHash) {
  NLS_Library* library;
  {
    // Threads that create converters at once may both find a library
    // missing; it is loaded once, under the embedding program's lock.
    NLSMutex lock;
    // Finding and loading share one lock scope. It closes before the symbol search, which takes
    // NLSMutex itself, so one thread does not hold it twice.
    library = NLS_FindLibrary(libraryName);
    if (!library) {
      if (NLS_LoadLibrary(libraryName) != NLS_SUCCESS) {
        NLS_DIAGNOSTIC(LINKER_UNIT);
        return nullptr;
      }
      // Looked up again because loading returns only a status. A library loaded here keeps its one
      // reference until it is unloaded or the linker goes; later searches add none.
      library = NLS_FindLibrary(libraryName);
    }
  }
  if (!library) return nullptr;
  return Platform_FindSymbolInLibrary(library, entry, entryHash);
}

NLS_ConverterFactory TDLLLinker::Platform_FindSymbolInLibrary(NLS_Library* library,
                                                              const char* entry) {
  return Platform_FindSymbolInLibrary(library, entry, TRegistry::Hash(entry));
}

NLS_ConverterFactory TDLLLinker::Platform_FindSymbolInLibrary(NLS_Library* library,
                                                              const char* entry,
                                                              int hash) {
  if (!library || !entry) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    SetStatus(NLS_SYMBOL_NOT_FOUND);
    return nullptr;
  }
  // The cast holds because the entries put into these caches are TEntryPoint objects. A hit
  // returns without taking the lock.
  const TEntryPoint* cached = static_cast<const TEntryPoint*>(
      library->symbolCache->lookupHashed(entry, hash, nullptr, 0));
  if (cached) {
    SetStatus(NLS_SUCCESS);
    return cached->Function();
  }
  // Held to the end of the method, so that the second look, the search and the insertion are one
  // step to other threads.
  NLSMutex lock;
  // Another thread sharing the library may have cached it meanwhile.
  if (NLSMutex::fgImplementation) {
    cached = static_cast<const TEntryPoint*>(
        library->symbolCache->lookupHashed(entry, hash, nullptr, 0));
    if (cached) {
      SetStatus(NLS_SUCCESS);
      return cached->Function();
    }
  }
  NLS_ConverterFactory function = nullptr;
  TRegistryEntry* shared = nullptr;
  if (library->staticEntries) {
    // Names of the shared built-in list are told apart by their hashes
    // first; equal names have equal hashes.
    const int* hashes = library == &fBuiltinLibrary ? fSharedEntryHashes : nullptr;
    // Names must match here in case too, though the cache ignores case: a name in other letters is
    // found only once its entry is cached. The offset of p from the start of the table is its
    // index in the shared arrays.
    for (const NLS_StaticEntryPoint* p = library->staticEntries; p->name; ++p) {
      if (hashes && hashes[p - library->staticEntries] != hash) continue;
      if (strcmp(p->name, entry) == 0) {
        function = p->factory;
        if (library == &fBuiltinLibrary && fSharedEntryPoints)
          shared = fSharedEntryPoints[p - library->staticEntries];
        break;
      }
    }
  } else if (library->handle) {
    // A missing symbol gives null, which ends in the same not-found branch as an unmatched static
    // name.
    void* symbol = dlsym(library->handle, entry);
    // POSIX guarantees that a data pointer from dlsym converts to the
    // function it names; copy it rather than cast between the two kinds.
    static_assert(sizeof symbol == sizeof function, "function and data pointers differ");
    memcpy(&function, &symbol, sizeof function);
  }
  // Failures are not cached, so asking again for an unknown name repeats the whole search.
  if (!function) {
    NLS_DIAGNOSTIC(LINKER_UNIT);
    SetStatus(NLS_SYMBOL_NOT_FOUND);
    return nullptr;
  }
  // A cache that cannot grow only costs the next lookup its search.
  bool added = shared ? library->symbolCache->addUnownedEntryHashed(shared, hash, 0)
                          : AddEntryPoint(library->symbolCache, function, entry, hash);
  if (!added) NLS_DIAGNOSTIC(LINKER_UNIT);
  // Set even if caching failed, since the factory itself was found.
  SetStatus(NLS_SUCCESS);
  return function;
}

namespace {

// The cache entries of one static table, or null when memory ran out.
const TRegistry* MakeSymbolCache(const NLS_StaticConverterEntry* table) {
  // If a row cannot be added, the whole cache is dropped, so a shared cache holds either every row
  // of its table or does not exist.
  TRegistry* cache = new (std::nothrow) TRegistry(TDLLLinker::kSymbolCacheBuckets);
  if (!cache) return nullptr;
  for (const NLS_StaticConverterEntry* row = table; row->entryName; ++row) {
    if (!AddEntryPoint(cache, row->factory, row->entryName)) {
      delete cache;
      return nullptr;
    }
  }
  return cache;
}

}  // namespace

const TRegistry* TDLLLinker::SharedSymbolCache(const NLS_StaticConverterEntry* table) {
  // Function-local statics: made once, on the first registration of each.
  if (table == _EXPORT_STATICLINK_QXJPN_) {
    // Each table needs a static of its own: a single one would be filled by whichever table came
    // first and then returned for the others. A null result is kept as well, and registration then
    // adds the rows one by one.
    static const TRegistry* const cache = MakeSymbolCache(table);
    return cache;
  }
  if (table == _EXPORT_STATICLINK_QXCCK_) {
    static const TRegistry* const cache = MakeSymbolCache(table);
    return cache;
  }
  if (table == _EXPORT_STATICLINK_QXSB_) {
    static const TRegistry* const cache = MakeSymbolCache(table);
    return cache;
  }
  return nullptr;
}

void TDLLLinker::RegisterStaticConverters(const NLS_StaticConverterEntry* table) {
  if (!table || !fLibraries) return;
  TRegistry* cache = fLibraries->symbolCache;
  const TRegistry* shared = SharedSymbolCache(table);
  NLSMutex lock;
  // Links the ready-made entries in one step instead of copying each row. The loop below serves
  // tables from elsewhere and the case where linking fails.
  if (shared && cache->addShared(shared)) return;
  for (const NLS_StaticConverterEntry* row = table; row->entryName; ++row) {
    // Stops at the first row that cannot be added; the rows before it stay cached.
    if (!AddEntryPoint(cache, row->factory, row->entryName)) {
      NLS_DIAGNOSTIC(LINKER_UNIT);
      return;
    }
  }
}
