// The C interface of the conversion library (the NLS_ functions), the
// optional lock of the embedding program, and buffer detection.

#include "nls/nlsenc.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "nls/enconv.h"
#include "nls/jpndetect.h"
#include "nls/reg.h"

// Puts a plain C face on the C++ converter, converter-list and registry classes. Initialisation
// stores the embedding program's lock and the data directory before it builds the registry, and
// termination undoes the registry and the lock. Handle functions check the handle, forward to the
// object behind it and return the status that object holds after the call, so results and errors
// travel separately. The lock copy and the registry are process-wide, shared by all callers.
// Buffer detection stands apart: it weighs a UTF-8 count against a Japanese guess and needs no
// handle.
#define NLSENC_UNIT "nlsenc"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

// ---- NLSMutex ----

MutexImplementation* NLSMutex::fgImplementation = nullptr;

// Remembers which implementation was locked, so that the destructor unlocks the same one. fHeld
// points at the shared copy rather than owning one, so the implementation must not be replaced or
// released while an NLSMutex object exists.
NLSMutex::NLSMutex() : fHeld(fgImplementation) {
  if (fHeld && fHeld->lock) fHeld->lock(fHeld->context);
}

NLSMutex::~NLSMutex() {
  if (fHeld && fHeld->unlock) fHeld->unlock(fHeld->context);
}

// The caller's struct may go away after this call, but whatever its context points to must live
// on. The old copy is freed before the new one is read, so never pass fgImplementation itself.
// When memory runs out, no mutex remains in force.
void NLSMutex::SetImplementation(const MutexImplementation* implementation) {
  ReleaseImplementation();
  if (!implementation) return;
  MutexImplementation* copy =
      static_cast<MutexImplementation*>(malloc(sizeof(MutexImplementation)));
  if (!copy) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return;
  }
  *copy = *implementation;
  fgImplementation = copy;
}

void NLSMutex::ReleaseImplementation() {
  free(fgImplementation);
  // Clearing the pointer makes a second release harmless, as free accepts null, and lets later
  // NLSMutex objects skip locking.
  fgImplementation = nullptr;
}

// ---- initialisation ----

namespace {

// getenv of the data directory setting. The library is initialised for
// every configuration value converted and the setting is usually absent,
// so the whole environment is walked each time; looking at the first byte
// of each entry before comparing the rest keeps that walk short.
const char* DataDirectorySetting() {
  static const char kName[] = "QX_NLS_DATADIRECTORY=";
  // sizeof counts the terminating zero, which must not take part in the comparison. The '=' does
  // take part, so a variable whose name merely begins the same way is not matched.
  const size_t length = sizeof kName - 1;
  char** entries = environ;
  if (!entries) return nullptr;
  for (; *entries; ++entries) {
    const char* entry = *entries;
    // The result points into the environment itself and is not to be freed. An entry
    // "QX_NLS_DATADIRECTORY=/opt/nls" yields "/opt/nls"; one with nothing after the '=' yields an
    // empty string, which the caller treats as unset.
    if (entry[0] == kName[0] && strncmp(entry, kName, length) == 0) return entry + length;
  }
  return nullptr;
}

}  // namespace

extern "C" int NLS_EncInitialize(const MutexImplementation* mutex, const char* directory) {
  // The mutex goes in first because building the registry below takes it. A null argument keeps a
  // mutex given earlier.
  if (mutex) NLSMutex::SetImplementation(mutex);
  TEncodingConverter::KeepReleasedBlocks();
  const char* chosen = nullptr;
  if (directory && directory[0]) {
    chosen = directory;
  } else {
    const char* environment = DataDirectorySetting();
    if (environment && environment[0]) chosen = environment;
  }
  // Has to precede the registry build, which reads its files from this directory. Null is passed
  // when neither the argument nor the environment names one.
  EncodingConverter::setDataDirectory(chosen);
  // Missing files or a failed registry leave the built-in converters at
  // most; the caller is told success either way.
  EncodingConverter::initializeEncodingRegistry();
  return NLS_SUCCESS;
}

extern "C" int NLS_EncTerminate(void) {
  EncodingConverter::deleteEncodingRegistry();
  // Released last, so the mutex is still in place while the registry is destroyed.
  NLSMutex::ReleaseImplementation();
  return NLS_SUCCESS;
}

extern "C" int NLS_RegisterStaticLibrary(const NLS_StaticConverterEntry* table) {
  if (!table) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return NLS_PARAM_ERROR;
  }
  EncodingConverter::registerStaticLibrary(table);
  return NLS_SUCCESS;
}

// ---- converter handles ----

extern "C" int NLS_NewEncodingConverter(const char* source, const char* target,
                                        NLS_ConverterHandle* handle) {
  // Cleared before any check, so each error return below leaves the caller with a null handle.
  if (handle) *handle = nullptr;
  if (!source || !target || !handle) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return NLS_PARAM_ERROR;
  }
  // The nothrow form turns a failed allocation into a null pointer, which can be reported as a
  // status code to a C caller.
  EncodingConverter* converter = new (std::nothrow) EncodingConverter(source, target);
  if (!converter) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return NLS_NOMEMORY;
  }
  // A constructor cannot return a code, so its outcome is asked for here, and copied before the
  // object is deleted.
  int status = converter->status();
  if (status != NLS_SUCCESS) {
    delete converter;
    return status;
  }
  *handle = converter;
  return NLS_SUCCESS;
}

extern "C" int NLS_DeleteEncodingConverter(NLS_ConverterHandle handle) {
  if (!handle) return NLS_PARAM_ERROR;
  delete handle;
  return NLS_SUCCESS;
}

extern "C" int NLS_ConvertBuffer(const char* source, const char* target,
                                 const unsigned char* input, unsigned int inputLength,
                                 unsigned char* output, unsigned int outputSize,
                                 unsigned int* written) {
  // Empty input is accepted, but its pointer must still be non-null; an output of zero bytes is
  // refused.
  if (!source || !target || !input || !output || !written || outputSize == 0) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    if (written) *written = 0;
    return NLS_PARAM_ERROR;
  }
  EncodingConverter* converter = new (std::nothrow) EncodingConverter(source, target);
  if (!converter) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    *written = 0;
    return NLS_NO_CONVERTER;
  }
  *written = converter->convert(input, inputLength, output, outputSize);
  // Read before the delete. This one status answers for both construction and conversion, since
  // nothing is checked between the two.
  int status = converter->status();
  delete converter;
  return status;
}

extern "C" int NLS_ConvertStreamBuffer(NLS_ConverterHandle handle, const unsigned char* input,
                                       unsigned int inputLength, unsigned char* output,
                                       unsigned int outputSize, unsigned int* written) {
  if (!handle) return NLS_PARAM_ERROR;
  unsigned int n = handle->convert(input, inputLength, output, outputSize);
  if (written) *written = n;
  return handle->status();
}

extern "C" int NLS_GetConversionOverflowSize(NLS_ConverterHandle handle, unsigned int* size) {
  if (!handle) return NLS_PARAM_ERROR;
  // With a 32-bit unsigned int the limit is 613566756: that remainder gives 4294967292, while one
  // byte more would wrap and gives UINT_MAX instead. A remainder of 10 gives 70.
  unsigned int remainder = handle->remainderSize();
  // Seven output bytes per unconverted byte; a size that would not fit in
  // an unsigned int is answered with the largest one.
  if (size) *size = remainder > UINT_MAX / 7 ? UINT_MAX : remainder * 7;
  return NLS_SUCCESS;
}

extern "C" int NLS_ConverterGetOverflow(NLS_ConverterHandle handle, unsigned char* output,
                                        unsigned int outputSize, unsigned int* written) {
  if (!handle) return NLS_PARAM_ERROR;
  unsigned int n = handle->nextBuffer(output, outputSize);
  if (written) *written = n;
  return handle->status();
}

extern "C" int NLS_ResetEncodingConverter(NLS_ConverterHandle handle) {
  if (!handle) return NLS_PARAM_ERROR;
  handle->reset();
  return handle->status();
}

extern "C" int NLS_GetConversionRemSize(NLS_ConverterHandle handle, unsigned int* size) {
  if (!handle) return NLS_PARAM_ERROR;
  unsigned int n = handle->leftoverSize();
  if (size) *size = n;
  return NLS_SUCCESS;
}

extern "C" int NLS_GetConversionRem(NLS_ConverterHandle handle, unsigned char* output,
                                    unsigned int outputSize, unsigned int* copied) {
  if (!handle) return NLS_PARAM_ERROR;
  // A null output is passed on with size 0, whatever size the caller claimed.
  unsigned int n = handle->leftover(output, output ? outputSize : 0);
  if (copied) *copied = n;
  return handle->status();
}

// ---- enumeration ----

extern "C" int NLS_NewEncodingConverterEnumeration(const char* source, const char* target,
                                                   NLS_EnumerationHandle* handle) {
  // Only the handle is required; null patterns are legitimate and go to the list unchanged.
  if (!handle) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return NLS_PARAM_ERROR;
  }
  *handle = new (std::nothrow) EncondingConverterList(source, target);
  if (!*handle) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return NLS_ENUMERATION_ERROR;
  }
  // The handle is good even when the list could not be filled.
  return NLS_SUCCESS;
}

extern "C" int NLS_DeleteEncodingConverterEnumeration(NLS_EnumerationHandle handle) {
  if (!handle) return NLS_PARAM_ERROR;
  delete handle;
  return NLS_SUCCESS;
}

extern "C" int NLS_CountEncodingConverters(NLS_EnumerationHandle handle, unsigned int* count) {
  if (!handle) return NLS_PARAM_ERROR;
  unsigned int n = handle->count();
  if (count) *count = n;
  return NLS_SUCCESS;
}

extern "C" int NLS_GetEncodingConverterListItem(NLS_EnumerationHandle handle, unsigned int index,
                                                char* source, char* target) {
  if (!handle) return NLS_PARAM_ERROR;
  handle->index(index, source, target);
  return handle->status();
}

// ---- names ----

extern "C" unsigned int NLS_GetResultBufferSize(const unsigned char* input,
                                                unsigned int inputLength, const char* source,
                                                const char* target) {
  return EncodingConverter::resultBufferSize(input, inputLength, source, target);
}

// The returned pointer must not be used after NLS_EncTerminate, which destroys the registry owning
// the name.
extern "C" const char* NLS_GetNormalizedEncodingName(const char* name) {
  return EncodingConverter::normalizedEncodingName(name);
}

extern "C" const char* NLS_GetEncodingNameFromJava(const char* javaName) {
  return EncodingConverter::normalizedJavaName(javaName);
}

extern "C" const char* NLS_GetJavaEncodingName(const char* name) {
  return EncodingConverter::javaEncodingName(name);
}

extern "C" int NLS_EncodingConverterExists(const char* source, const char* target) {
  return EncodingConverter::exists(source, target);
}

// ---- detection ----

namespace {

// Stores the name pointer without copying, so callers pass string literals. Fields other than
// these three keep their previous contents.
void SetResult(_NLS_AUTO_DETECT_RESULT* result, const char* name, unsigned int hits) {
  result->name = name;
  result->hits = hits;
  result->invalid = 0;
}

}  // namespace

// At most one result is produced, and `results` must have room for it. On failure the array is
// left untouched.
extern "C" int NLS_DetectEncodingForBuffer(const unsigned char* buffer, int length,
                                           _NLS_AUTO_DETECT_RESULT* results,
                                           unsigned int maximum, unsigned int* count) {
  if (!results || !count || (!buffer && length > 0)) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    if (count) *count = 0;
    return NLS_PARAM_ERROR;
  }
  // A negative length counts as empty; converted directly, -1 would become the largest unsigned
  // value and the detectors would read far past the buffer.
  unsigned int size = length > 0 ? static_cast<unsigned int>(length) : 0;
  int id = detect_JCSID(kJCSIDEUCJP, buffer, size);
  _NLS_AUTO_DETECT_RESULT utf8 = {nullptr, 0, 0, 0};
  AutoDetect_UTF8(buffer, size, &utf8);
  // Both conditions matter. Plain ASCII has no malformed sequence but no hits either, so it proves
  // nothing and falls through to the Japanese guess; 3 hits with 1 malformed sequence fall through
  // too.
  if (utf8.invalid == 0 && utf8.hits > 0) {
    SetResult(&results[0], "UTF-8", utf8.hits);
    *count = 1;
    return NLS_SUCCESS;
  }
  const char* name = nullptr;
  switch (id) {
    case kJCSIDShiftJIS:
      name = "Shift_JIS";
      break;
    case kJCSIDEUCJP:
      name = "Extended_UNIX_Code_Packed_Format_for_Japanese";
      break;
    case kJCSIDISO2022JP:
      name = "ISO-2022-JP";
      break;
    default:
      *count = 0;
      return NLS_DETECTION_FAILED;
  }
  // The 1 is a fixed value, not a tally, so it cannot be compared with the hits reported for
  // UTF-8.
  SetResult(&results[0], name, 1);
  *count = 1;
  return NLS_SUCCESS;
}

extern "C" int NLS_DetectEncodingForUCS2(const unsigned char* buffer, int length,
                                         _NLS_AUTO_DETECT_RESULT* results,
                                         unsigned int maximum, unsigned int* count) {
  if (!results || !count) {
    NLS_DIAGNOSTIC(NLSENC_UNIT);
    return NLS_PARAM_ERROR;
  }
  SetResult(&results[0], "ISO_8859-1:1987", 1);
  *count = 1;
  return NLS_SUCCESS;
}
