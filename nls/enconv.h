/*
 * EncodingConverter: one conversion direction between two named encodings,
 * the object behind a converter handle of the C interface; and
 * EncondingConverterList (spelled so), a snapshot of registered converter
 * pairs behind an enumeration handle.
 *
 * A converter object asks the current registry for a direct converter of
 * its pair and otherwise chains source -> UCS-2 -> target. Input that a
 * conversion does not consume (the output was full) is kept as the
 * remainder and converted by nextBuffer. The class statics hold the
 * library's process-wide state: the current registry and the data
 * directory.
 */
#ifndef NLS_ENCONV_H
#define NLS_ENCONV_H

#include "enccn.h"
#include "linker.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class TEncodingRegistry;

class EncodingConverter {
 public:
  /* Normalises both names (null becomes "*") and creates the converter;
     status() tells whether there is one. */
  EncodingConverter(const char* source, const char* target);
  EncodingConverter(const EncodingConverter&) = delete;
  EncodingConverter& operator=(const EncodingConverter&) = delete;
  ~EncodingConverter();

  int status() const { return fStatus; }
  const char* sourceName() const { return fSourceName; }
  const char* targetName() const { return fTargetName; }
  /* The converter behind the object (null when the pair is unknown); it
     belongs to the object. */
  TEncodingConverter* converter() const { return fConverter; }

  /* Converts into output and returns the bytes written; unconsumed input
     becomes the remainder. NLS_NO_CONVERTER without a converter. */
  unsigned int convert(const unsigned char* input, unsigned int inputLength,
                       unsigned char* output, unsigned int outputSize);
  /* Converts the remainder; NLS_PARAM_ERROR for no output or size 0. */
  unsigned int nextBuffer(unsigned char* output, unsigned int outputSize);
  void reset();
  unsigned int remainderSize();
  unsigned int leftoverSize();
  unsigned int leftover(unsigned char* output, unsigned int outputSize);

  static unsigned int resultBufferSize(const unsigned char* input, unsigned int inputLength,
                                       const char* source, const char* target);
  /* What resultBufferSize answers for this object's pair, without building
     a second converter: 0 when there is no converter. */
  unsigned int targetBufferSize(const unsigned char* input, unsigned int inputLength);
  static int exists(const char* source, const char* target);
  static const char* normalizedEncodingName(const char* name);
  static const char* normalizedJavaName(const char* javaName);
  static const char* javaEncodingName(const char* name);
  static void registerStaticLibrary(const NLS_StaticConverterEntry* table);

  /* The directory registry files and converter libraries are looked for
     in: the directory given (or "."), "/" and "conv30/". */
  static const char* getDataDirectory();
  static const char* setDataDirectory(const char* directory);
  static int initializeEncodingRegistry();
  static void deleteEncodingRegistry();
  static TEncodingRegistry* getEncodingRegistry() { return fgRegistry; }

  static unsigned int unicodeStringLength(const unsigned short* text);
  /* 260 for 515 (ISO-2022-JP is read through Shift_JIS), 1292 for 525,
     else 0. */
  static short intermidiateCSIDForUnicodeConversion(short csid);

  static TEncodingRegistry* fgRegistry;
  static char* fgConverterPath;
  static const char* const kDefaultConverterPath;

 private:
  static void EnsureRegistry();
  /* The converter through UCS-2 from its first stage and a maker of the
     second; sets fStatus when a stage is missing or unusable. */
  template <typename MakeSecond>
  void CreateTwoStage(TEncodingConverter* toUnicode, MakeSecond makeSecond);
  /* fStatus of the converter made, NLS_CONVERTER_NOT_FOUND without one. */
  void FinishCreation();

  int fStatus;
  const char* fSourceName;
  const char* fTargetName;
  unsigned int fLeftoverSize;
  unsigned char* fLeftover;
  unsigned int fRemainderSize;
  unsigned int fRemainderCapacity;
  unsigned char* fRemainder;
  TEncodingConverter* fConverter;
  /* The factory of a recalled direct creation: the converter is parked for
     the next such creation when this object goes (see enconv.cpp). */
  NLS_ConverterFactory fParkedFactory;
};

class EncondingConverterList {
 public:
  /* The pairs matching the patterns (null becomes "*"); when none matches
     and neither is a wildcard, the pair through UCS-2 when both halves
     are registered. */
  EncondingConverterList(const char* source, const char* target);
  EncondingConverterList(const EncondingConverterList&) = delete;
  EncondingConverterList& operator=(const EncondingConverterList&) = delete;
  ~EncondingConverterList();

  int status() const { return fStatus; }
  unsigned int count();
  /* Copies the names of item i into the buffers (64 bytes each); empty
     texts and NLS_PARAM_ERROR when i is not below the count. */
  void index(unsigned int i, char* source, char* target);

 private:
  int fStatus;
  const char* fSourcePattern;
  const char* fTargetPattern;
  unsigned int fCount;
  const char** fSources;
  const char** fTargets;
  TEncodingRegistry* fRegistry;
};

OST_EXPORT_END

#endif /* NLS_ENCONV_H */
