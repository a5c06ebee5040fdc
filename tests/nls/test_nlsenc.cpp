// The C interface of the conversion library: initialisation and the data
// directory, converter handles with their remainder, one-shot conversion,
// enumeration, names and detection.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "nls/enconv.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls_tempdir.h"

namespace {

using nlstest::TempDir;
using Bytes = std::vector<unsigned char>;

const char kLatin1[] = "ISO_8859-1:1987";
const char kUCS2[] = "ISO-10646-UCS-2";

// Every test starts from a library initialised over an empty data
// directory (so no registry file of the machine is read) and ends it.
class NlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QX_NLS_DATADIRECTORY");
    NLS_EncInitialize(nullptr, empty_.path().c_str());
  }
  void TearDown() override {
    NLS_EncTerminate();
    unsetenv("QX_NLS_DATADIRECTORY");
  }
  TempDir empty_;
};

TEST_F(NlsTest, DataDirectoryForms) {
  struct Case {
    const char* argument;
    const char* environment;
    const char* expected;
  } cases[] = {{"/opt/x", nullptr, "/opt/x/conv30/"},
               {"/opt/x/", nullptr, "/opt/x/conv30/"},
               {nullptr, nullptr, "./conv30/"},
               {"", nullptr, "./conv30/"},
               {nullptr, "/env/dir", "/env/dir/conv30/"},
               {nullptr, "", "./conv30/"},
               {"/opt/x", "/env/dir", "/opt/x/conv30/"}};
  for (const Case& c : cases) {
    if (c.environment)
      setenv("QX_NLS_DATADIRECTORY", c.environment, 1);
    else
      unsetenv("QX_NLS_DATADIRECTORY");
    EXPECT_EQ(NLS_SUCCESS, NLS_EncInitialize(nullptr, c.argument));
    EXPECT_STREQ(c.expected, EncodingConverter::getDataDirectory())
        << (c.argument ? c.argument : "(null)") << " / " << (c.environment ? c.environment : "(unset)");
    EXPECT_NE(nullptr, EncodingConverter::getEncodingRegistry());
    EXPECT_EQ(NLS_SUCCESS, NLS_EncTerminate());
    EXPECT_EQ(nullptr, EncodingConverter::getEncodingRegistry());
    // Termination keeps the path for the next initialisation.
    EXPECT_STREQ(c.expected, EncodingConverter::getDataDirectory());
  }
  // Only the variable of exactly that name counts, not one whose name
  // begins with it or is a prefix of it.
  unsetenv("QX_NLS_DATADIRECTORY");
  setenv("QX_NLS_DATADIRECTORYX", "/longer/name", 1);
  setenv("QX_NLS_DATADIR", "/shorter/name", 1);
  NLS_EncInitialize(nullptr, nullptr);
  EXPECT_STREQ("./conv30/", EncodingConverter::getDataDirectory());
  NLS_EncTerminate();
  unsetenv("QX_NLS_DATADIRECTORYX");
  unsetenv("QX_NLS_DATADIR");
}

TEST_F(NlsTest, Latin1ToUtf8ThroughAliasesAndTheTwoStagePath) {
  NLS_ConverterHandle handle = nullptr;
  ASSERT_EQ(NLS_SUCCESS, NLS_NewEncodingConverter("LATIN1", "utf-8", &handle));
  ASSERT_NE(nullptr, handle);
  EXPECT_STREQ(kLatin1, handle->sourceName());
  EXPECT_STREQ("UTF-8", handle->targetName());
  EXPECT_EQ(nullptr, EncodingConverter::getEncodingRegistry()->FindEncoding(kLatin1, "UTF-8"));

  const unsigned char input[] = {0xE9, 0x74, 0xE9};
  unsigned char out[16];
  unsigned int written = 0;
  EXPECT_EQ(NLS_SUCCESS, NLS_ConvertStreamBuffer(handle, input, 3, out, sizeof out, &written));
  EXPECT_EQ(Bytes({0xC3, 0xA9, 0x74, 0xC3, 0xA9}), Bytes(out, out + written));
  unsigned int size = 99;
  EXPECT_EQ(NLS_SUCCESS, NLS_GetConversionRemSize(handle, &size));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(NLS_SUCCESS, NLS_DeleteEncodingConverter(handle));

  // The same through the one-shot form, and the size it asks for.
  EXPECT_EQ(NLS_SUCCESS, NLS_ConvertBuffer("l1", "UTF_8", input, 3, out, sizeof out, &written));
  EXPECT_EQ(5u, written);
  EXPECT_GE(NLS_GetResultBufferSize(input, 3, "latin1", "utf-8"), 6u);
  EXPECT_EQ(0u, NLS_GetResultBufferSize(input, 3, "nosuch", "utf-8"));
}

TEST_F(NlsTest, UnknownPairsAtCreationAndAtConversion) {
  NLS_ConverterHandle handle = reinterpret_cast<NLS_ConverterHandle>(1);
  EXPECT_EQ(NLS_CONVERTER_NOT_FOUND, NLS_NewEncodingConverter("x-unknown", "utf-8", &handle));
  EXPECT_EQ(nullptr, handle);
  const unsigned char input[] = {'a'};
  unsigned char out[8];
  unsigned int written = 77;
  EXPECT_EQ(NLS_NO_CONVERTER, NLS_ConvertBuffer("x-unknown", "utf-8", input, 1, out, sizeof out, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(0, NLS_EncodingConverterExists("x-unknown", "utf-8"));
  EXPECT_EQ(1, NLS_EncodingConverterExists("latin1", "utf-8"));
  EXPECT_EQ(1, NLS_EncodingConverterExists("UTF-8", kUCS2));

  // A converter object without converter.
  EncodingConverter none("x-unknown", "x-other");
  EXPECT_EQ(NLS_CONVERTER_NOT_FOUND, none.status());
  EXPECT_EQ(0u, none.convert(input, 1, out, sizeof out));
  EXPECT_EQ(NLS_NO_CONVERTER, none.status());
}

TEST_F(NlsTest, ArgumentErrors) {
  const unsigned char input[] = {'a'};
  unsigned char out[8];
  unsigned int written = 5;
  NLS_ConverterHandle handle = reinterpret_cast<NLS_ConverterHandle>(1);
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_NewEncodingConverter(nullptr, "utf-8", &handle));
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_NewEncodingConverter("latin1", "utf-8", nullptr));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConvertBuffer("latin1", "utf-8", input, 1, out, 0, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConvertBuffer("latin1", nullptr, input, 1, out, 8, &written));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConvertBuffer("latin1", "utf-8", nullptr, 1, out, 8, &written));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConvertBuffer("latin1", "utf-8", input, 1, out, 8, nullptr));
  unsigned int size;
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_DeleteEncodingConverter(nullptr));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConvertStreamBuffer(nullptr, input, 1, out, 8, &written));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_GetConversionOverflowSize(nullptr, &size));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConverterGetOverflow(nullptr, out, 8, &written));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ResetEncodingConverter(nullptr));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_GetConversionRemSize(nullptr, &size));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_GetConversionRem(nullptr, out, 8, &size));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_RegisterStaticLibrary(nullptr));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_DeleteEncodingConverterEnumeration(nullptr));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_CountEncodingConverters(nullptr, &size));
  char s[64], t[64];
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_GetEncodingConverterListItem(nullptr, 0, s, t));

  ASSERT_EQ(NLS_SUCCESS, NLS_NewEncodingConverter("latin1", "utf-8", &handle));
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConverterGetOverflow(handle, nullptr, 8, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_ConverterGetOverflow(handle, out, 0, &written));
  NLS_DeleteEncodingConverter(handle);
}

TEST_F(NlsTest, RemainderAndOverflowContinueAConversionThatDidNotFit) {
  // 40 bytes of Latin-1 with accents give 60 bytes of UTF-8.
  Bytes input;
  for (int i = 0; i < 20; ++i) {
    input.push_back(static_cast<unsigned char>('a' + i));
    input.push_back(static_cast<unsigned char>(0xE0 + i % 16));
  }
  unsigned char whole[256];
  unsigned int wholeWritten = 0;
  ASSERT_EQ(NLS_SUCCESS, NLS_ConvertBuffer("latin1", "utf-8", input.data(),
                                           static_cast<unsigned int>(input.size()), whole,
                                           sizeof whole, &wholeWritten));
  ASSERT_EQ(60u, wholeWritten);

  NLS_ConverterHandle handle = nullptr;
  ASSERT_EQ(NLS_SUCCESS, NLS_NewEncodingConverter("latin1", "utf-8", &handle));
  Bytes collected;
  unsigned char out[16];
  unsigned int written = 0;
  NLS_ConvertStreamBuffer(handle, input.data(), static_cast<unsigned int>(input.size()), out,
                          sizeof out, &written);
  collected.insert(collected.end(), out, out + written);
  unsigned int remainder = handle->remainderSize();
  ASSERT_GT(remainder, 0u);
  unsigned int overflow = 0;
  EXPECT_EQ(NLS_SUCCESS, NLS_GetConversionOverflowSize(handle, &overflow));
  EXPECT_EQ(7 * remainder, overflow);

  // Small buffers until the remainder is used up: the remainder buffer is
  // the input of these calls and must survive being converted from.
  int rounds = 0;
  while (handle->remainderSize() > 0 && rounds++ < 100) {
    NLS_ConverterGetOverflow(handle, out, sizeof out, &written);
    collected.insert(collected.end(), out, out + written);
  }
  EXPECT_EQ(Bytes(whole, whole + wholeWritten), collected);
  EXPECT_EQ(NLS_SUCCESS, NLS_GetConversionOverflowSize(handle, &overflow));
  EXPECT_EQ(0u, overflow);

  // With the overflow size as buffer the rest is converted in one call.
  NLS_ConvertStreamBuffer(handle, input.data(), static_cast<unsigned int>(input.size()), out,
                          sizeof out, &written);
  NLS_GetConversionOverflowSize(handle, &overflow);
  std::vector<unsigned char> big(overflow);
  NLS_ConverterGetOverflow(handle, big.data(), overflow, &written);
  EXPECT_EQ(0u, handle->remainderSize());

  NLS_ConvertStreamBuffer(handle, input.data(), static_cast<unsigned int>(input.size()), out,
                          sizeof out, &written);
  EXPECT_EQ(NLS_SUCCESS, NLS_ResetEncodingConverter(handle));
  EXPECT_EQ(0u, handle->remainderSize());
  unsigned int rem = 1;
  EXPECT_EQ(NLS_SUCCESS, NLS_GetConversionRem(handle, out, sizeof out, &rem));
  EXPECT_EQ(0u, rem);
  NLS_DeleteEncodingConverter(handle);
}

TEST_F(NlsTest, EnumerationListsEveryDirectPairAndIsBounded) {
  NLS_EnumerationHandle all = nullptr;
  ASSERT_EQ(NLS_SUCCESS, NLS_NewEncodingConverterEnumeration(nullptr, nullptr, &all));
  unsigned int count = 0;
  EXPECT_EQ(NLS_SUCCESS, NLS_CountEncodingConverters(all, &count));
  EXPECT_EQ(14u, count);
  char s[64], t[64];
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  for (unsigned int i = 0; i < count; ++i) {
    ASSERT_EQ(NLS_SUCCESS, NLS_GetEncodingConverterListItem(all, i, s, t));
    EXPECT_NE(nullptr, registry->FindEncoding(s, t)) << s << " -> " << t;
  }
  strcpy(s, "junk");
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_GetEncodingConverterListItem(all, count, s, t));
  EXPECT_STREQ("", s);
  EXPECT_EQ(NLS_SUCCESS, NLS_DeleteEncodingConverterEnumeration(all));

  struct Case {
    const char* source;
    const char* target;
    unsigned int count;
    const char* first;
  } cases[] = {{"*", kUCS2, 7, nullptr},
               {"utf-8", "*", 1, "UTF-8"},
               {"latin1", kUCS2, 1, kLatin1},
               {"latin1", "utf-8", 1, kLatin1},  // the pair through UCS-2
               {"x-unknown", "utf-8", 0, nullptr}};
  for (const Case& c : cases) {
    NLS_EnumerationHandle list = nullptr;
    ASSERT_EQ(NLS_SUCCESS, NLS_NewEncodingConverterEnumeration(c.source, c.target, &list));
    NLS_CountEncodingConverters(list, &count);
    EXPECT_EQ(c.count, count) << c.source << " -> " << c.target;
    if (c.first) {
      ASSERT_EQ(NLS_SUCCESS, NLS_GetEncodingConverterListItem(list, 0, s, t));
      EXPECT_STREQ(c.first, s);
    }
    NLS_DeleteEncodingConverterEnumeration(list);
  }
}

TEST_F(NlsTest, NamesAndJavaNames) {
  EXPECT_STREQ(kLatin1, NLS_GetNormalizedEncodingName("ASCII"));
  EXPECT_STREQ("*", NLS_GetNormalizedEncodingName(nullptr));
  int before = EncodingConverter::getEncodingRegistry()->AliasCount();
  EXPECT_STREQ("x-Private", NLS_GetNormalizedEncodingName("x-Private"));
  EXPECT_STREQ("x-Private", NLS_GetNormalizedEncodingName("X-PRIVATE"));
  EXPECT_EQ(before + 1, EncodingConverter::getEncodingRegistry()->AliasCount());
  EXPECT_EQ(nullptr, NLS_GetEncodingNameFromJava("ISO8859_1"));
  EXPECT_STREQ("*", NLS_GetJavaEncodingName(nullptr));

  TempDir data;
  ASSERT_TRUE(data.write("conv30/encreg.txt", "// none\n"));
  ASSERT_TRUE(data.write("conv30/aliasreg.txt", "// none\n"));
  ASSERT_TRUE(data.write("conv30/javareg.txt", "ISO8859_1 ISO_8859-1:1987\nUTF8 UTF-8\n"));
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, data.path().c_str());
  EXPECT_STREQ(kLatin1, NLS_GetEncodingNameFromJava("iso8859_1"));
  EXPECT_STREQ("UTF8", NLS_GetJavaEncodingName("UTF-8"));
  // Java names are not normalised first.
  EXPECT_EQ(nullptr, NLS_GetJavaEncodingName("utf_8"));
}

// A converter object keeps the name as normalised once, while the registry
// normalises it again to find the converter: through an alias of an alias
// the two differ, and only the second one names a registered converter.
TEST_F(NlsTest, ConverterCreationNormalisesTheNormalisedNamesAgain) {
  TempDir data;
  ASSERT_TRUE(data.write("conv30/encreg.txt", "// none\n"));
  ASSERT_TRUE(data.write("conv30/aliasreg.txt",
                         "my-latin X-Step\nX-Step ISO_8859-1:1987\nx-self x-self\n"));
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, data.path().c_str());
  struct Case {
    const char* source;
    const char* keptName;
    int status;
  } cases[] = {{"my-latin", "X-Step", NLS_SUCCESS},
               {"MY-LATIN", "X-Step", NLS_SUCCESS},
               {"latin1", kLatin1, NLS_SUCCESS},
               {"x-SELF", "x-self", NLS_CONVERTER_NOT_FOUND},
               {"x-unknown", "x-unknown", NLS_CONVERTER_NOT_FOUND}};
  for (const Case& c : cases) {
    EncodingConverter converter(c.source, kUCS2);
    EXPECT_STREQ(c.keptName, converter.sourceName()) << c.source;
    EXPECT_EQ(c.status, converter.status()) << c.source;
  }
  // Normalising a name that is its own target, byte for byte, gives that
  // target until an alias shadows it.
  EncodingConverter before("x-self", kUCS2);
  EXPECT_EQ(NLS_CONVERTER_NOT_FOUND, before.status());
  FILE* more = fopen((data.dir() + "conv30/aliasreg.txt").c_str(), "w");
  ASSERT_NE(nullptr, more);
  fputs("X-SELF ISO_8859-1:1987\n", more);
  ASSERT_EQ(0, fclose(more));
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  FILE* in = fopen((data.dir() + "conv30/aliasreg.txt").c_str(), "r");
  ASSERT_NE(nullptr, in);
  EXPECT_EQ(NLS_SUCCESS, registry->ReadAliasRegistry(in));
  fclose(in);
  EncodingConverter after("x-self", kUCS2);
  EXPECT_STREQ(kLatin1, after.sourceName());
  EXPECT_EQ(NLS_SUCCESS, after.status());
}

TEST_F(NlsTest, LazyInitialisationAfterTermination) {
  NLS_EncTerminate();
  EXPECT_EQ(nullptr, EncodingConverter::getEncodingRegistry());
  EXPECT_STREQ("UTF-8", NLS_GetNormalizedEncodingName("utf_8"));
  EXPECT_NE(nullptr, EncodingConverter::getEncodingRegistry());

  // A null name initialises the library too, so a list over any pair made
  // first thing lists the built-in converters.
  struct Case {
    const char* (*name)(const char*);
    const char* label;
  } cases[] = {{NLS_GetNormalizedEncodingName, "normalised"},
               {NLS_GetEncodingNameFromJava, "from Java"},
               {NLS_GetJavaEncodingName, "Java"}};
  for (const Case& c : cases) {
    NLS_EncTerminate();
    EXPECT_STREQ("*", c.name(nullptr)) << c.label;
    EXPECT_NE(nullptr, EncodingConverter::getEncodingRegistry()) << c.label;
  }
  NLS_EncTerminate();
  NLS_EnumerationHandle list = nullptr;
  ASSERT_EQ(NLS_SUCCESS, NLS_NewEncodingConverterEnumeration(nullptr, nullptr, &list));
  unsigned int count = 0;
  EXPECT_EQ(NLS_SUCCESS, NLS_CountEncodingConverters(list, &count));
  EXPECT_EQ(TEncodingRegistry::fStaticEntryListLength, count);
  NLS_DeleteEncodingConverterEnumeration(list);
}

TEST_F(NlsTest, StaticTablesRegisteredThroughTheFrontEnd) {
  EXPECT_EQ(0, NLS_EncodingConverterExists("euc-jp", "utf-8"));
  EXPECT_EQ(NLS_SUCCESS, NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_));
  EXPECT_EQ(1, NLS_EncodingConverterExists("euc-jp", "utf-8"));
  // "Nihon" in EUC-JP to UTF-8.
  const unsigned char eucjp[] = {0xC6, 0xFC, 0xCB, 0xDC};
  unsigned char out[16];
  unsigned int written = 0;
  ASSERT_EQ(NLS_SUCCESS, NLS_ConvertBuffer("euc_jp", "utf-8", eucjp, 4, out, sizeof out, &written));
  EXPECT_EQ(Bytes({0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}), Bytes(out, out + written));
}

TEST_F(NlsTest, Detection) {
  _NLS_AUTO_DETECT_RESULT result[2] = {};
  unsigned int count = 9;
  // Two two-byte sequences and one three-byte sequence.
  const char utf8[] = "caf\xc3\xa9 \xc3\xa0 \xe2\x82\xac";
  ASSERT_EQ(NLS_SUCCESS, NLS_DetectEncodingForBuffer(reinterpret_cast<const unsigned char*>(utf8),
                                                     static_cast<int>(strlen(utf8)), result, 2, &count));
  EXPECT_EQ(1u, count);
  EXPECT_STREQ("UTF-8", result[0].name);
  EXPECT_EQ(3u, result[0].hits);
  EXPECT_EQ(0u, result[0].invalid);

  const char jis[] = "\x1b$B$3$s\x1b(B ok";
  count = 9;
  ASSERT_EQ(NLS_SUCCESS, NLS_DetectEncodingForBuffer(reinterpret_cast<const unsigned char*>(jis),
                                                     static_cast<int>(strlen(jis)), result, 2, &count));
  EXPECT_EQ(1u, count);
  EXPECT_STREQ("ISO-2022-JP", result[0].name);
  EXPECT_EQ(1u, result[0].hits);

  count = 9;
  ASSERT_EQ(NLS_SUCCESS, NLS_DetectEncodingForUCS2(nullptr, 0, result, 1, &count));
  EXPECT_EQ(1u, count);
  EXPECT_STREQ(kLatin1, result[0].name);
  EXPECT_EQ(NLS_PARAM_ERROR, NLS_DetectEncodingForBuffer(nullptr, 4, result, 2, &count));
}

TEST_F(NlsTest, IntermediateCharacterSetsAndUnicodeLength) {
  EXPECT_EQ(260, EncodingConverter::intermidiateCSIDForUnicodeConversion(515));
  EXPECT_EQ(1292, EncodingConverter::intermidiateCSIDForUnicodeConversion(525));
  EXPECT_EQ(0, EncodingConverter::intermidiateCSIDForUnicodeConversion(261));
  const unsigned short text[] = {0x41, 0x3042, 0};
  EXPECT_EQ(2u, EncodingConverter::unicodeStringLength(text));
  EXPECT_EQ(0u, EncodingConverter::unicodeStringLength(nullptr));
}

}  // namespace

// Creations are remembered across initialisations while the registry holds
// only the built-in content and the program's tables; a registry of other
// content (registry files, other tables, names added) must answer from its
// own tables, not from what an earlier registry resolved.
namespace {

struct Created {
  int status;
  std::string source;
  std::string target;
  Bytes output;
  int registryStatus;
  int linkerStatus;
};

Created CreateAndConvert(const char* source, const char* target) {
  Created c{0, "", "", {}, 0, 0};
  EncodingConverter converter(source, target);
  c.status = converter.status();
  c.source = converter.sourceName() ? converter.sourceName() : "";
  c.target = converter.targetName() ? converter.targetName() : "";
  const unsigned char input[] = {0x43, 0xC3, 0xA9};
  unsigned char out[16];
  unsigned int written = converter.convert(input, 3, out, sizeof out);
  c.output.assign(out, out + written);
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  c.registryStatus = registry->GetStatus();
  c.linkerStatus = registry->Linker()->GetStatus();
  return c;
}

void ExpectSame(const Created& a, const Created& b) {
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.registryStatus, b.registryStatus);
  EXPECT_EQ(a.linkerStatus, b.linkerStatus);
}

void RegisterProgramTables() {
  NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_);
  NLS_RegisterStaticLibrary(_STATICLINK_QXCCK_);
  NLS_RegisterStaticLibrary(_STATICLINK_QXSB_);
}

}  // namespace

TEST_F(NlsTest, RepeatedCreationsAnswerAsTheFirst) {
  // Two-stage (UTF-8 -> UCS-2 -> Latin-1) and direct (UTF-8 -> UCS-2)
  // pairs, created in fresh registries of the same content again and again.
  const char* const pairs[][2] = {{"utf-8", "latin1"}, {"UTF-8", kUCS2}, {"l1", "UTF_8"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair[0]) + " -> " + pair[1]);
    NLS_EncTerminate();
    NLS_EncInitialize(nullptr, empty_.path().c_str());
    RegisterProgramTables();
    Created first = CreateAndConvert(pair[0], pair[1]);
    EXPECT_EQ(NLS_SUCCESS, first.status);
    for (int round = 0; round < 3; ++round) {
      NLS_EncTerminate();
      NLS_EncInitialize(nullptr, empty_.path().c_str());
      RegisterProgramTables();
      ExpectSame(first, CreateAndConvert(pair[0], pair[1]));
    }
  }
  // Unknown pairs are never remembered as found.
  for (int round = 0; round < 2; ++round) {
    EncodingConverter unknown("x-none", "UTF-8");
    EXPECT_EQ(NLS_CONVERTER_NOT_FOUND, unknown.status());
  }
}

TEST_F(NlsTest, RegistryFilesOverrideARememberedCreation) {
  RegisterProgramTables();
  Created plain = CreateAndConvert("utf-8", "latin1");
  ASSERT_EQ(NLS_SUCCESS, plain.status);
  ASSERT_EQ(kLatin1, plain.target);
  ASSERT_EQ(Bytes({0x43, 0xE9}), plain.output);

  // The files make "latin1" a name of UTF-8.
  TempDir files;
  ASSERT_TRUE(files.write("conv30/encreg.txt", "// no converters of its own\n"));
  ASSERT_TRUE(files.write("conv30/aliasreg.txt", "latin1 UTF-8\n"));
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, files.path().c_str());
  RegisterProgramTables();
  Created aliased = CreateAndConvert("utf-8", "latin1");
  EXPECT_EQ("UTF-8", aliased.target);
  EXPECT_EQ(Bytes({0x43, 0xC3, 0xA9}), aliased.output);

  // A pair only the single-byte table offers is not found from memory in
  // a registry without the program's tables.
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, empty_.path().c_str());
  RegisterProgramTables();
  EXPECT_EQ(NLS_SUCCESS, CreateAndConvert("UTF-8", "ISO_8859-7:1987").status);
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, empty_.path().c_str());
  EXPECT_NE(NLS_SUCCESS, CreateAndConvert("UTF-8", "ISO_8859-7:1987").status);

  // A name added by normalisation leaves the registry's own content: still
  // the same answers.
  NLS_EncTerminate();
  NLS_EncInitialize(nullptr, empty_.path().c_str());
  RegisterProgramTables();
  EXPECT_STREQ("x-added-name", NLS_GetNormalizedEncodingName("x-added-name"));
  ExpectSame(plain, CreateAndConvert("utf-8", "latin1"));
}

// Released converter blocks are handed out again: converters alive at the
// same time never share one, and one made in a reused block converts as a
// new one does.
TEST_F(NlsTest, ReusedConverterBlocksAreNeverShared) {
  struct Way {
    const char* source;
    const char* target;
    Bytes input;
    Bytes expected;
  };
  const Way ways[] = {{"latin1", "utf-8", {0x43, 0xE9}, {0x43, 0xC3, 0xA9}},
                      {"utf-8", "latin1", {0xC3, 0xA8, 0x78}, {0xE8, 0x78}}};
  for (int round = 0; round < 3; ++round) {
    // More converters of each kind than blocks are kept.
    std::vector<std::pair<const Way*, EncodingConverter*>> alive;
    for (int i = 0; i < 10; ++i) {
      const Way* way = &ways[i % 2];
      alive.emplace_back(way, new EncodingConverter(way->source, way->target));
    }
    for (auto& item : alive) {
      unsigned char out[8];
      unsigned int written = item.second->convert(
          item.first->input.data(), static_cast<unsigned int>(item.first->input.size()), out,
          sizeof out);
      EXPECT_EQ(NLS_SUCCESS, item.second->status());
      EXPECT_EQ(item.first->expected, Bytes(out, out + written)) << item.first->source;
    }
    // Released in another order than they were made.
    for (size_t i = 0; i < alive.size(); i += 2) delete alive[i].second;
    for (size_t i = 1; i < alive.size(); i += 2) delete alive[i].second;
  }
}

// A converter released by one conversion is taken by the next creation of
// its pair; it must start as a new one does, whatever state the last
// conversion left in it (here: modified UTF-7 cut inside a shifted run).
TEST_F(NlsTest, ReusedConvertersStartAfresh) {
  const char kModified[] = "IMAP-MODIFIED-UTF-7";
  auto decode = [&](const char* text) {
    EncodingConverter converter(kModified, kUCS2);
    EXPECT_EQ(NLS_SUCCESS, converter.status());
    unsigned short out[16] = {0};
    unsigned int written = converter.convert(reinterpret_cast<const unsigned char*>(text),
                                             static_cast<unsigned int>(strlen(text)),
                                             reinterpret_cast<unsigned char*>(out), sizeof out);
    return std::vector<unsigned short>(out, out + written / 2);
  };
  const std::vector<unsigned short> fresh = decode("Ab");
  ASSERT_EQ(std::vector<unsigned short>({'A', 'b'}), fresh);
  for (int round = 0; round < 4; ++round) {
    NLS_EncTerminate();
    NLS_EncInitialize(nullptr, empty_.path().c_str());
    decode("x&AO");             // ends inside "&AOk-" (U+00E9), still shifted
    EXPECT_EQ(fresh, decode("Ab")) << round;
    EXPECT_EQ(std::vector<unsigned short>({0x00E9}), decode("&AOk-")) << round;
  }
}
