// The library loader: the built-in library, the symbol caches, static
// tables, and a real converter library opened with the dynamic loader.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <memory>
#include <string>

#include "nls/enconv.h"
#include "nls/linker.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls_tempdir.h"

#ifndef NLS_TEST_LIBRARY
#error "NLS_TEST_LIBRARY names the built test converter library"
#endif

namespace {

using nlstest::TempDir;

// Exercises the loader at two levels. The first tests drive a TDLLLinker directly and watch its
// list of libraries, the reference counts and the symbol cache of each library; the fixture at the
// end goes through the public conversion calls, with registry files that name a real shared
// library. A lookup is judged by the returned factory and by GetStatus, which reflects the latest
// operation. Tests that need the real library copy it into a temporary directory first and load it
// from there by its short name.
const char kBuiltin[] = NLS_STATIC_LIBRARY_NAME;

// The path is a prefix that callers end with a slash. A linker begins with the static entry list,
// so even one pointed at a directory that does not exist can serve built-in entries.
std::unique_ptr<TDLLLinker> MakeLinker(const std::string& path) {
  std::unique_ptr<TDLLLinker> linker(new TDLLLinker(
      TEncodingRegistry::fStaticEntryList, TEncodingRegistry::fStaticEntryListLength, path.c_str()));
  EXPECT_EQ(NLS_SUCCESS, linker->GetStatus());
  return linker;
}

// Gives -1 for a library that is not listed, to keep it apart from a listed one with an empty
// cache.
int CacheSize(TDLLLinker& linker, const char* library) {
  NLS_Library* l = linker.NLS_FindLibrary(library);
  return l ? l->symbolCache->EntryCount() : -1;
}

// Counts the built-in library too, so a fresh linker gives 1.
int LibraryCount(TDLLLinker& linker) {
  int n = 0;
  for (NLS_Library* l = linker.FirstLibrary(); l; l = l->next) ++n;
  return n;
}

// Copies the built test library into a data directory as libnlstest30.so.
void InstallTestLibrary(const TempDir& data, const std::string& subdir = "") {
  // The loader is asked for "nlstest" and finds this file: the short name is wrapped as lib + name
  // + 30.so.
  std::filesystem::path target = std::filesystem::path(data.path()) / subdir / "libnlstest30.so";
  // copy_file does not create directories, so this has to come first.
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(NLS_TEST_LIBRARY, target,
                             std::filesystem::copy_options::overwrite_existing);
}

TEST(TDLLLinkerTest, BuiltInEntriesNeedNoFileAndAreCachedOnce) {
  auto linker = MakeLinker("/nonexistent/conv30/");
  EXPECT_EQ(1, LibraryCount(*linker));
  NLS_Library* builtin = linker->FirstLibrary();
  EXPECT_STREQ(kBuiltin, builtin->name);
  EXPECT_EQ(1, builtin->referenceCount);
  // Nothing was opened for the built-in library, hence no handle.
  EXPECT_EQ(nullptr, builtin->handle);

  NLS_ConverterFactory f =
      linker->NLS_FindSymbolInLibrary(kBuiltin, "NewLatin1ToUnicodeEncodingConverter");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(1, CacheSize(*linker, kBuiltin));
  // The same pointer with an unchanged cache size shows that the second lookup reused the cached
  // entry instead of adding another.
  EXPECT_EQ(f, linker->NLS_FindSymbolInLibrary(kBuiltin, "NewLatin1ToUnicodeEncodingConverter"));
  EXPECT_EQ(1, CacheSize(*linker, kBuiltin));
  // Once cached, the name is found whatever its case.
  EXPECT_EQ(f, linker->NLS_FindSymbolInLibrary(kBuiltin, "NEWLATIN1TOUNICODEENCODINGCONVERTER"));
  TEncodingConverter* c = f();
  ASSERT_NE(nullptr, c);
  EXPECT_STREQ("ISO_8859-1:1987", c->SourceName());
  // The caller owns what a factory returns and gives it back through this call.
  c->ReleaseEncodingConverter();
  EXPECT_EQ(1, LibraryCount(*linker));
}

// Needs a fresh linker, since a name already in the cache matches in any case. The second lookup
// also shows that a success clears the status left by a failure.
TEST(TDLLLinkerTest, UncachedBuiltInEntriesMatchOnlyWhenSpelledExactly) {
  auto linker = MakeLinker("/nonexistent/conv30/");
  EXPECT_EQ(nullptr, linker->NLS_FindSymbolInLibrary(kBuiltin, "newutf8tounicodeencodingconverter"));
  EXPECT_EQ(NLS_SYMBOL_NOT_FOUND, linker->GetStatus());
  EXPECT_NE(nullptr, linker->NLS_FindSymbolInLibrary(kBuiltin, "NewUTF8ToUnicodeEncodingConverter"));
  EXPECT_EQ(NLS_SUCCESS, linker->GetStatus());
}

// Registering a table puts its rows straight into the built-in library's cache, six here, which is
// why lower-case names are found without an earlier exact lookup.
TEST(TDLLLinkerTest, RegisteredStaticTableEntriesAreFoundWhateverTheirCase) {
  auto linker = MakeLinker("/nonexistent/conv30/");
  linker->RegisterStaticConverters(_STATICLINK_QXJPN_);
  EXPECT_EQ(6, CacheSize(*linker, kBuiltin));
  // The table ends with a row whose entryName is null.
  for (const NLS_StaticConverterEntry* row = _STATICLINK_QXJPN_; row->entryName; ++row) {
    std::string lower = row->entryName;
    // tolower is undefined for negative values, which a plain char can have; hence the cast to
    // unsigned char.
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(row->factory, linker->NLS_FindSymbolInLibrary(kBuiltin, lower.c_str())) << lower;
  }
  // A null table is accepted and adds nothing.
  linker->RegisterStaticConverters(nullptr);
  EXPECT_EQ(6, CacheSize(*linker, kBuiltin));
  EXPECT_EQ(1, LibraryCount(*linker));
}

TEST(TDLLLinkerTest, MissingLibraryIsReportedAndNotListed) {
  auto linker = MakeLinker("/opt/x/conv30/");
  EXPECT_EQ(NLS_LIBRARY_LOAD_ERROR, linker->NLS_LoadLibrary("xyz"));
  EXPECT_EQ(1, LibraryCount(*linker));
  // A lookup in an absent library reports the load error, not NLS_SYMBOL_NOT_FOUND, which is kept
  // for a library that was found but lacks the entry.
  EXPECT_EQ(nullptr, linker->NLS_FindSymbolInLibrary("xyz", "NewXToUnicode"));
  EXPECT_EQ(NLS_LIBRARY_LOAD_ERROR, linker->GetStatus());
  EXPECT_EQ(1, LibraryCount(*linker));
  EXPECT_EQ(NLS_LIBRARY_LOAD_ERROR, linker->NLS_UnloadLibrary("xyz"));
  // A short name whose file name would not fit in 63 characters.
  EXPECT_EQ(NLS_LIBRARY_LOAD_ERROR, linker->NLS_LoadLibrary(std::string(56, 'n').c_str()));
  // The file name would take 3 + 56 + 5 = 64 characters, one over the limit. A refused name leaves
  // no entry behind either.
  EXPECT_EQ(1, LibraryCount(*linker));
}

TEST(TDLLLinkerTest, RealLibraryIsLoadedByFileNameAndReferenceCounted) {
  TempDir data;
  InstallTestLibrary(data, "conv30");
  auto linker = MakeLinker(data.dir() + "conv30/");
  ASSERT_EQ(NLS_SUCCESS, linker->NLS_LoadLibrary("nlstest"));
  ASSERT_EQ(NLS_SUCCESS, linker->NLS_LoadLibrary("nlstest"));
  // Two loads share one entry with a count of 2. Fatal, because the next lines follow next to
  // reach that entry.
  ASSERT_EQ(2, LibraryCount(*linker));
  NLS_Library* loaded = linker->FirstLibrary()->next;
  EXPECT_STREQ("nlstest", loaded->name);
  EXPECT_EQ(2, loaded->referenceCount);
  EXPECT_NE(nullptr, loaded->handle);
  EXPECT_EQ(nullptr, linker->NLS_FindLibrary("NLSTEST"));  // library names are exact

  EXPECT_EQ(NLS_SUCCESS, linker->NLS_UnloadLibrary("nlstest"));
  // The entry survives the first unload, so loaded still points to a live object here.
  ASSERT_EQ(loaded, linker->NLS_FindLibrary("nlstest"));
  EXPECT_EQ(1, loaded->referenceCount);

  NLS_ConverterFactory f =
      linker->NLS_FindSymbolInLibrary("nlstest", "NEWLATIN0TOUNICODEENCODINGCONVERTER");
  ASSERT_NE(nullptr, f);
  // The lookup fills the cache but takes no reference: the single unload at the end of the test is
  // enough to drop the library.
  EXPECT_EQ(1, CacheSize(*linker, "nlstest"));
  EXPECT_EQ(nullptr, linker->NLS_FindSymbolInLibrary("nlstest", "NoSuchEntry"));
  EXPECT_EQ(NLS_SYMBOL_NOT_FOUND, linker->GetStatus());

  TEncodingConverter* c = f();
  ASSERT_NE(nullptr, c);
  EXPECT_STREQ("ISO-8859-15", c->SourceName());
  // Must come before the last unload, because the converter's code lives in the library.
  c->ReleaseEncodingConverter();

  EXPECT_EQ(NLS_SUCCESS, linker->NLS_UnloadLibrary("nlstest"));
  EXPECT_EQ(nullptr, linker->NLS_FindLibrary("nlstest"));
  EXPECT_EQ(1, LibraryCount(*linker));
}

// A linker destroyed while it still holds references to a library (here
// two) closes the library all the same.
TEST(TDLLLinkerTest, DestroyingTheLinkerClosesALibraryStillReferenced) {
  TempDir data;
  InstallTestLibrary(data, "conv30");
  std::string file = data.dir() + "conv30/libnlstest30.so";
  auto linker = MakeLinker(data.dir() + "conv30/");
  ASSERT_EQ(NLS_SUCCESS, linker->NLS_LoadLibrary("nlstest"));
  ASSERT_EQ(NLS_SUCCESS, linker->NLS_LoadLibrary("nlstest"));
  // RTLD_NOLOAD only asks whether the library is already open and never loads it. A successful
  // answer adds a reference, so it is closed at once; otherwise the check after the reset would
  // find the library held open by the test itself.
  void* open = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, open) << file;
  dlclose(open);
  linker.reset();
  open = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(nullptr, open);
  if (open) dlclose(open);
}

// Through the whole library: an encreg.txt names the library's factories.
class ConverterLibraryTest : public ::testing::Test {
 protected:
  // The library and both registry files are in place before the initialisation, which gets the
  // directory that contains conv30, not conv30 itself.
  void SetUp() override {
    InstallTestLibrary(data_, "conv30");
    // The last two rows fail in different ways: X-BROKEN names an entry the real library lacks,
    // X-ABSENT a library that does not exist.
    ASSERT_TRUE(data_.write("conv30/encreg.txt",
                            "// ISO 8859-15 from the test library\n"
                            "ISO-8859-15 ISO-10646-UCS-2 nlstest NEWLATIN0TOUNICODEENCODINGCONVERTER #\n"
                            "ISO-10646-UCS-2 ISO-8859-15 nlstest NEWUNICODETOLATIN0ENCODINGCONVERTER #\n"
                            "X-BROKEN ISO-10646-UCS-2 nlstest NoSuchEntry #\n"
                            "X-ABSENT ISO-10646-UCS-2 nosuchlib NewAbsent #\n"));
    ASSERT_TRUE(data_.write("conv30/aliasreg.txt", "latin-9 ISO-8859-15\nlatin0 ISO-8859-15\n"));
    NLS_EncInitialize(nullptr, data_.path().c_str());
  }
  void TearDown() override { NLS_EncTerminate(); }

  // Destroyed after TearDown, so the directory outlasts NLS_EncTerminate.
  TempDir data_;
};

TEST_F(ConverterLibraryTest, ConvertsThroughTheLoadedLibrary) {
  // Euro sign, S caron, e acute: A4 A6 E9 in ISO 8859-15.
  const unsigned char latin0[] = {0xA4, 0xA6, 0xE9};
  const unsigned char utf8[] = {0xE2, 0x82, 0xAC, 0xC5, 0xA0, 0xC3, 0xA9};
  unsigned char out[32];
  unsigned int written = 0;
  // The registry files list this set only to and from ISO-10646-UCS-2, so the conversion passes
  // through Unicode. The three bytes grow to 3 + 2 + 2 = 7 in UTF-8.
  ASSERT_EQ(NLS_SUCCESS, NLS_ConvertBuffer("latin-9", "utf-8", latin0, 3, out, sizeof out, &written));
  ASSERT_EQ(sizeof utf8, written);
  EXPECT_EQ(0, memcmp(utf8, out, written));
  // The alias file spells it latin0, so this also shows that aliases match in any case.
  ASSERT_EQ(NLS_SUCCESS, NLS_ConvertBuffer("utf-8", "LATIN0", utf8, sizeof utf8, out, sizeof out, &written));
  ASSERT_EQ(3u, written);
  EXPECT_EQ(0, memcmp(latin0, out, 3));
  // No row of the registry file joins these two sets; the pair exists by way of Unicode.
  EXPECT_EQ(1, NLS_EncodingConverterExists("latin-9", "x-mac-roman"));
}

TEST_F(ConverterLibraryTest, MissingEntryOrFileIsReported) {
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  ASSERT_NE(nullptr, registry);
  // Asking the registry directly keeps the two causes apart: a missing entry and a missing library
  // give different statuses.
  EXPECT_EQ(nullptr, registry->CreateEncodingConverter("X-BROKEN", "ISO-10646-UCS-2"));
  EXPECT_EQ(NLS_SYMBOL_NOT_FOUND, registry->GetStatus());
  EXPECT_EQ(nullptr, registry->CreateEncodingConverter("X-ABSENT", "ISO-10646-UCS-2"));
  EXPECT_EQ(NLS_LIBRARY_LOAD_ERROR, registry->GetStatus());
  // Through the front end the failed first stage of the pair is reported.
  NLS_ConverterHandle handle = nullptr;
  EXPECT_EQ(NLS_BAD_FROM_ENCODING, NLS_NewEncodingConverter("X-BROKEN", "UTF-8", &handle));
  EXPECT_EQ(nullptr, handle);
}

}  // namespace
