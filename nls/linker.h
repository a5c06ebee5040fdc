/*
 * Converter libraries: the static converter tables of the program and
 * TDLLLinker, which loads shared converter libraries by short name, finds
 * factory entry points by name and caches them.
 *
 * A factory is a function without arguments that returns a new converter
 * (or detector). The program's own factories form one built-in library,
 * "@@staticconvertersINTERNAL@@", which is never opened from a file; any
 * other library N is the file "lib" N "30.so" in the linker's default
 * library path (the conversion library's data directory). Only the three
 * Platform_ operations touch the dynamic loader.
 */
#ifndef NLS_LINKER_H
#define NLS_LINKER_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
class TEncodingConverter;
typedef TEncodingConverter* (*NLS_ConverterFactory)(void);
extern "C" {
#else
typedef void* (*NLS_ConverterFactory)(void);
#endif

/* One row of a static converter table; a table ends with a row whose entry
   name is null. */
typedef struct NLS_StaticConverterEntry {
  const char* source;
  const char* target;
  const char* entryName;
  NLS_ConverterFactory factory;
} NLS_StaticConverterEntry;

/* The program's static converter tables (Japanese, Chinese and Korean,
   single-byte) and the exported pointers to them through which callers
   register them. */
extern const NLS_StaticConverterEntry _EXPORT_STATICLINK_QXJPN_[];
extern const NLS_StaticConverterEntry _EXPORT_STATICLINK_QXCCK_[];
extern const NLS_StaticConverterEntry _EXPORT_STATICLINK_QXSB_[];
extern const NLS_StaticConverterEntry* _STATICLINK_QXJPN_;
extern const NLS_StaticConverterEntry* _STATICLINK_QXCCK_;
extern const NLS_StaticConverterEntry* _STATICLINK_QXSB_;

#ifdef __cplusplus
}

#include <atomic>

class TRegistry;
class TRegistryEntry;

/* A (name, factory) pair of the built-in library's entry table. */
struct NLS_StaticEntryPoint {
  const char* name;
  NLS_ConverterFactory factory;
};

/* One known library. */
struct NLS_Library {
  char name[64];
  int referenceCount;
  NLS_Library* next;
  void* handle;                         /* null for the built-in library */
  NLS_StaticEntryPoint* staticEntries;  /* built-in library only; ends with a null name */
  TRegistry* symbolCache;               /* TEntryPoint entries, 7 buckets */
};

class TDLLLinker {
 public:
  enum { kSymbolCacheBuckets = 7 };

  /* The built-in library holds the entry names and factories of the rows;
     `path` is the directory library file names are appended to. */
  TDLLLinker(const NLS_StaticConverterEntry* rows, unsigned int rowCount, const char* path);
  TDLLLinker(const TDLLLinker&) = delete;
  TDLLLinker& operator=(const TDLLLinker&) = delete;
  /* Unloads every library. */
  virtual ~TDLLLinker();

  int SetDefaultLibraryPath(const char* path);
  const char* GetDefaultLibraryPath();

  /* Loads the library, or adds one to its reference count when it is
     known already. */
  int NLS_LoadLibrary(const char* name);
  /* The library of exactly that name, or null. */
  NLS_Library* NLS_FindLibrary(const char* name);
  int NLS_UnloadLibrary(const char* name);
  /* The entry point, loading the library first when needed; null (with the
     status NLS_LIBRARY_LOAD_ERROR or NLS_SYMBOL_NOT_FOUND) when there is
     none. */
  NLS_ConverterFactory NLS_FindSymbolInLibrary(const char* library, const char* entry);
  /* The same for an entry name whose TRegistry::Hash is known. */
  NLS_ConverterFactory NLS_FindSymbolInLibrary(const char* library, const char* entry,
                                               int entryHash);
  /* Caches the factories of the table's rows in the built-in library. */
  void RegisterStaticConverters(const NLS_StaticConverterEntry* table);
  int GetStatus() const;
  /* The status a successful symbol search leaves, for a caller that knows
     the factory already. */
  void NoteSymbolFound();

  void Platform_LoadDynamicLibrary(NLS_Library* library);
  void Platform_UnloadDynamicLibrary(NLS_Library* library);
  NLS_ConverterFactory Platform_FindSymbolInLibrary(NLS_Library* library, const char* entry);
  NLS_ConverterFactory Platform_FindSymbolInLibrary(NLS_Library* library, const char* entry,
                                                    int entryHash);

  /* True while the linker is as a new one would be once `tables` of the
     program's static tables had been registered: nothing but the built-in
     library, referenced once, whose cache holds those tables' shared
     entries and none it found itself. */
  bool IsFreshWithTables(int tables) const;
  /* The default library path equals `path` (both may be null). */
  bool HasDefaultLibraryPath(const char* path) const;
  /* Gives back the shared cache entries of the newest registered static
     tables, down to `tables` of them; no lookup may run meanwhile. */
  void UnregisterSharedTables(int tables);

  /* The first library of the list (the built-in one). */
  NLS_Library* FirstLibrary() const { return fLibraries; }

  /* The TEntryPoint entries of one of the program's own static tables,
     built once per process, or null for any other table. */
  static const TRegistry* SharedSymbolCache(const NLS_StaticConverterEntry* table);

 private:
  void SetStatus(int status);
  void DestroyLibrary(NLS_Library* library);
  /* NLS_UnloadLibrary of a library of the list. */
  void ReleaseLibrary(NLS_Library* library);

  std::atomic<int> fStatus;
  char* fDefaultLibraryPath;  /* fPathStorage when the path fits there */
  NLS_Library* fLibraries;
  // The built-in library and its cache live inside the linker, which is
  // built on every initialisation of the library.
  NLS_Library fBuiltinLibrary;
  TRegistry* fBuiltinCache;
  // For the registry's own built-in list: its entry table and the cache
  // entries of its rows, made once per process and shared by every linker
  // built from that list (null otherwise).
  TRegistryEntry* const* fSharedEntryPoints;
  const int* fSharedEntryHashes;
  bool fSharedStaticEntries;
  alignas(void*) unsigned char fBuiltinCacheStorage[512];
  char fPathStorage[128];
  /* A copy of the path in fPathStorage or, when longer, in an allocation;
     null when memory runs out. */
  char* CopyPath(const char* path);
  void FreePath(char* path);
};

#endif /* __cplusplus */

OST_EXPORT_END

#endif /* NLS_LINKER_H */
