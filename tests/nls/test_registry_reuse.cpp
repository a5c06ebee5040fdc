// A registry kept from one initialisation of the library for the next must
// answer exactly as a new registry of the same data directory and the
// same static tables does, whatever is registered the second time; and a
// registry holding anything a new one would not hold is not kept.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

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
using Tables = std::vector<const NLS_StaticConverterEntry*>;

const char kBuiltin[] = NLS_STATIC_LIBRARY_NAME;

// Everything of a registry a caller can see without changing it: counts,
// every pair in enumeration order, the linker's libraries, path and
// cache, and whether a cached entry is found regardless of case.
std::string Describe(TEncodingRegistry* registry) {
  std::string text = "encodings=" + std::to_string(registry->EncodingCount()) +
                     " aliases=" + std::to_string(registry->AliasCount());
  unsigned int capacity = static_cast<unsigned int>(registry->EncodingCount()) + 1;
  std::vector<const char*> sources(capacity), targets(capacity);
  unsigned int count = 0;
  registry->ListEncodingConverters("*", "*", sources.data(), targets.data(), capacity, &count);
  text += " pairs:";
  for (unsigned int i = 0; i < count; ++i)
    text += std::string(" ") + sources[i] + ">" + targets[i];
  TDLLLinker* linker = registry->Linker();
  int libraries = 0;
  for (NLS_Library* l = linker->FirstLibrary(); l; l = l->next) ++libraries;
  const char* path = linker->GetDefaultLibraryPath();
  text += " libraries=" + std::to_string(libraries) +
          " cache=" + std::to_string(linker->FirstLibrary()->symbolCache->EntryCount()) +
          " path=" + (path ? path : "(none)");
  // Found only through a registered table's cache entries.
  text += " sjis=";
  text += linker->NLS_FindSymbolInLibrary(kBuiltin, "newsjistounicodeencodingconverter") ? "1"
                                                                                          : "0";
  return text;
}

void Register(const Tables& tables) {
  for (const NLS_StaticConverterEntry* table : tables)
    ASSERT_EQ(NLS_SUCCESS, NLS_RegisterStaticLibrary(table));
}

// A new registry, not the library's current one, made and filled as an
// initialisation over `directory` followed by `tables` would.
std::string DescribeNew(const std::string& directory, const Tables& tables, size_t upTo) {
  TEncodingRegistry fresh;
  fresh.Initialize((directory + "/conv30/").c_str());
  for (size_t i = 0; i < upTo && i < tables.size(); ++i) fresh.RegisterStaticConverters(tables[i]);
  return Describe(&fresh);
}

bool Converts(const char* source, const char* target) {
  EncodingConverter converter(source, target);
  return converter.status() == NLS_SUCCESS;
}

class RegistryReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QX_NLS_DATADIRECTORY");
    NLS_EncInitialize(nullptr, empty_.path().c_str());
  }
  void TearDown() override { NLS_EncTerminate(); }

  // Ends the current initialisation (whose registry must be one that is
  // kept) and starts the next over the same directory.
  void Restart(const std::string& directory) {
    TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_TRUE(registry->CanBeKept());
    NLS_EncTerminate();
    NLS_EncInitialize(nullptr, directory.c_str());
  }

  TempDir empty_;
};

TEST_F(RegistryReuseTest, AnswersAsANewRegistryWhateverIsRegisteredNext) {
  const NLS_StaticConverterEntry* J = _STATICLINK_QXJPN_;
  const NLS_StaticConverterEntry* C = _STATICLINK_QXCCK_;
  const NLS_StaticConverterEntry* S = _STATICLINK_QXSB_;
  struct Case {
    const char* label;
    Tables before;
    Tables after;
    int lookAfter;  // also looked at once this many tables are registered
  } cases[] = {
      {"the same tables in the same order", {J, C, S}, {J, C, S}, -1},
      {"fewer tables", {J, C, S}, {J}, -1},
      {"no table", {J, C, S}, {}, -1},
      {"the same tables in another order", {J, C, S}, {S, C, J}, -1},
      {"another table first", {J, C, S}, {C}, -1},
      {"more tables", {J}, {J, C, S}, -1},
      {"a table twice", {J, C, S}, {J, C, S, J}, -1},
      {"looked at between two tables", {J, C, S}, {J, C, S}, 1},
      {"looked at before any table", {J, C, S}, {J, C}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A conversion as every configuration value makes, twice: the first
    // creation of a pair in a process has the linker look its factories up
    // (and cache them), which a new registry would not hold.
    for (int round = 0; round < 2; ++round) {
      NLS_EncTerminate();
      NLS_EncInitialize(nullptr, empty_.path().c_str());
      Register(c.before);
      ASSERT_TRUE(Converts("latin1", "UTF-8"));
    }
    Restart(empty_.path());
    TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
    for (size_t i = 0; i < c.after.size(); ++i) {
      if (static_cast<int>(i) == c.lookAfter) {
        EXPECT_EQ(DescribeNew(empty_.path(), c.after, i), Describe(registry)) << "after " << i;
      }
      ASSERT_EQ(NLS_SUCCESS, NLS_RegisterStaticLibrary(c.after[i]));
    }
    EXPECT_EQ(DescribeNew(empty_.path(), c.after, c.after.size()), Describe(registry));
    bool singleByte = false;
    for (const NLS_StaticConverterEntry* table : c.after) singleByte |= table == S;
    EXPECT_EQ(singleByte, Converts("UTF-8", "ISO_8859-7:1987"));
    EXPECT_TRUE(Converts("latin1", "UTF-8"));
  }
}

// What the last initialisation left that a new registry would not hold:
// the registry is not kept, and the next one is as new.
TEST_F(RegistryReuseTest, NotKeptWhenItHoldsWhatANewOneWouldNot) {
  const Tables all = {_STATICLINK_QXJPN_, _STATICLINK_QXCCK_, _STATICLINK_QXSB_};
  struct Case {
    const char* label;
    void (*use)(TEncodingRegistry*);
  } cases[] = {
      {"a name added by normalisation",
       [](TEncodingRegistry*) { NLS_GetNormalizedEncodingName("x-added-name"); }},
      {"an entry point the linker cached itself",
       [](TEncodingRegistry* r) {
         r->Linker()->NLS_FindSymbolInLibrary(kBuiltin, "NewLatin1ToUnicodeEncodingConverter");
       }},
      {"a caller's own static table",
       [](TEncodingRegistry*) {
         static const NLS_StaticConverterEntry own[] = {
             {"x-own", "ISO-10646-UCS-2", "NewLatin1ToUnicodeEncodingConverter", nullptr},
             {nullptr, nullptr, nullptr, nullptr}};
         NLS_RegisterStaticLibrary(own);
       }},
      {"a library loaded by a caller",
       [](TEncodingRegistry* r) { r->Linker()->NLS_LoadLibrary(kBuiltin); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NLS_EncTerminate();
    NLS_EncInitialize(nullptr, empty_.path().c_str());
    Register(all);
    TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
    c.use(registry);
    EXPECT_FALSE(registry->CanBeKept());
    NLS_EncTerminate();
    NLS_EncInitialize(nullptr, empty_.path().c_str());
    Register({_STATICLINK_QXSB_});
    EXPECT_EQ(DescribeNew(empty_.path(), {_STATICLINK_QXSB_}, 1),
              Describe(EncodingConverter::getEncodingRegistry()));
  }
}

TEST_F(RegistryReuseTest, AnotherDataDirectoryOrNewRegistryFilesAreTakenIntoAccount) {
  Register({_STATICLINK_QXJPN_});
  TempDir other;
  Restart(other.path());
  Register({_STATICLINK_QXJPN_});
  EXPECT_EQ(DescribeNew(other.path(), {_STATICLINK_QXJPN_}, 1),
            Describe(EncodingConverter::getEncodingRegistry()));

  // Files written meanwhile into the directory of a kept registry are read
  // into it as into a new one, before any table is registered again.
  ASSERT_TRUE(other.write("conv30/encreg.txt",
                          "x-file ISO-10646-UCS-2 @@staticconvertersINTERNAL@@ "
                          "NewLatin1ToUnicodeEncodingConverter #\n"));
  ASSERT_TRUE(other.write("conv30/aliasreg.txt", "file-alias x-file\n"));
  Restart(other.path());
  Register({_STATICLINK_QXJPN_});
  EXPECT_EQ(DescribeNew(other.path(), {_STATICLINK_QXJPN_}, 1),
            Describe(EncodingConverter::getEncodingRegistry()));
  EXPECT_TRUE(Converts("file-alias", "UTF-8"));
}

// A registry whose linker opened a converter library is not kept: the
// library is closed at the termination, as it always was.
TEST_F(RegistryReuseTest, ALoadedConverterLibraryIsClosedAtTermination) {
  TempDir data;
  std::filesystem::path file = std::filesystem::path(data.path()) / "conv30" / "libnlstest30.so";
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(NLS_TEST_LIBRARY, file);
  ASSERT_TRUE(data.write("conv30/encreg.txt",
                         "ISO-8859-15 ISO-10646-UCS-2 nlstest NEWLATIN0TOUNICODEENCODINGCONVERTER #\n"));
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, data.path().c_str());
  ASSERT_TRUE(Converts("ISO-8859-15", "UTF-8"));
  EXPECT_FALSE(EncodingConverter::getEncodingRegistry()->CanBeKept());
  NLS_EncTerminate();
  void* open = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(nullptr, open);
  if (open) dlclose(open);
  NLS_EncInitialize(nullptr, empty_.path().c_str());
}

}  // namespace
