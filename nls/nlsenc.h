/*
 * The C interface of the character-set conversion library: initialisation
 * and termination, converter handles, one-shot buffer conversion,
 * enumeration of converter pairs, encoding names and buffer detection.
 *
 * Converter handles are EncodingConverter objects and enumeration handles
 * EncondingConverterList objects (nls/enconv.h); C callers treat both as
 * opaque. Every function returns a status of nls/nlsstatus.h unless said
 * otherwise; a null handle gives NLS_PARAM_ERROR and nothing else.
 *
 * The library keeps process-wide state (the current registry and the data
 * directory) without locks of its own. An embedding program that shares
 * the library between threads hands it a MutexImplementation, which the
 * registry takes while it is built, while it reads its files and while it
 * adds an alias, and the library loader while it adds to its caches.
 */
#ifndef NLS_NLSENC_H
#define NLS_NLSENC_H

#include "encdetect.h"
#include "linker.h"
#include "nlsstatus.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
class EncodingConverter;
class EncondingConverterList;
typedef EncodingConverter* NLS_ConverterHandle;
typedef EncondingConverterList* NLS_EnumerationHandle;
extern "C" {
#else
typedef struct EncodingConverter* NLS_ConverterHandle;
typedef struct EncondingConverterList* NLS_EnumerationHandle;
#endif

/* A lock given by the embedding program: both functions get the context. */
typedef struct MutexImplementation {
  void* context;
  void (*lock)(void* context);
  void (*unlock)(void* context);
} MutexImplementation;

/* Keeps a copy of the mutex (when given), sets the data directory
   (`directory`, else $QX_NLS_DATADIRECTORY, else the current directory;
   "conv30/" is appended) and builds a new current registry from it.
   Always NLS_SUCCESS: missing files leave the built-in converters. */
int NLS_EncInitialize(const MutexImplementation* mutex, const char* directory);
/* Destroys the current registry and forgets the mutex; the data directory
   is kept for the next initialisation. Always NLS_SUCCESS. */
int NLS_EncTerminate(void);
/* Registers a static converter table (rows until a null entry name). */
int NLS_RegisterStaticLibrary(const NLS_StaticConverterEntry* table);

/* A converter from source to target (directly or through UCS-2). *handle
   is null unless the result is NLS_SUCCESS. */
int NLS_NewEncodingConverter(const char* source, const char* target,
                             NLS_ConverterHandle* handle);
int NLS_DeleteEncodingConverter(NLS_ConverterHandle handle);
/* Converts with a temporary converter; NLS_NO_CONVERTER for an unknown
   pair. *written is the number of bytes stored in output. */
int NLS_ConvertBuffer(const char* source, const char* target,
                      const unsigned char* input, unsigned int inputLength,
                      unsigned char* output, unsigned int outputSize,
                      unsigned int* written);
/* Converts on the handle; input the converter did not consume is kept as
   its remainder, to be fetched with NLS_ConverterGetOverflow. */
int NLS_ConvertStreamBuffer(NLS_ConverterHandle handle, const unsigned char* input,
                            unsigned int inputLength, unsigned char* output,
                            unsigned int outputSize, unsigned int* written);
/* An output size that suffices for the remainder (7 bytes per byte). */
int NLS_GetConversionOverflowSize(NLS_ConverterHandle handle, unsigned int* size);
/* Converts (more of) the remainder into output. */
int NLS_ConverterGetOverflow(NLS_ConverterHandle handle, unsigned char* output,
                             unsigned int outputSize, unsigned int* written);
int NLS_ResetEncodingConverter(NLS_ConverterHandle handle);
/* The leftover buffer, which no converter of this library fills. */
int NLS_GetConversionRemSize(NLS_ConverterHandle handle, unsigned int* size);
int NLS_GetConversionRem(NLS_ConverterHandle handle, unsigned char* output,
                         unsigned int outputSize, unsigned int* copied);

/* A snapshot of the registered pairs matching the patterns (null or "*"
   matches any name). */
int NLS_NewEncodingConverterEnumeration(const char* source, const char* target,
                                        NLS_EnumerationHandle* handle);
int NLS_DeleteEncodingConverterEnumeration(NLS_EnumerationHandle handle);
int NLS_CountEncodingConverters(NLS_EnumerationHandle handle, unsigned int* count);
/* Copies the names of item `index` into the buffers, each of 64 bytes. */
int NLS_GetEncodingConverterListItem(NLS_EnumerationHandle handle, unsigned int index,
                                     char* source, char* target);

/* An output size that suffices for converting the input; 0 when there is
   no converter for the pair. */
unsigned int NLS_GetResultBufferSize(const unsigned char* input, unsigned int inputLength,
                                     const char* source, const char* target);
/* Names belong to the current registry and live as long as it does. */
const char* NLS_GetNormalizedEncodingName(const char* name);
const char* NLS_GetEncodingNameFromJava(const char* javaName);
const char* NLS_GetJavaEncodingName(const char* name);
/* 1 when a conversion from source to target is possible, else 0. */
int NLS_EncodingConverterExists(const char* source, const char* target);

/* UTF-8 when the buffer holds well-formed multi-byte sequences and no
   malformed one, else the Japanese encoding found in it; one result with a
   static name, or NLS_DETECTION_FAILED with *count 0. */
int NLS_DetectEncodingForBuffer(const unsigned char* buffer, int length,
                                _NLS_AUTO_DETECT_RESULT* results, unsigned int maximum,
                                unsigned int* count);
/* Answers ISO_8859-1:1987 whatever the buffer. */
int NLS_DetectEncodingForUCS2(const unsigned char* buffer, int length,
                              _NLS_AUTO_DETECT_RESULT* results, unsigned int maximum,
                              unsigned int* count);

#ifdef __cplusplus
}

/* A scoped lock on the mutex the embedding program gave; nothing happens
   when it gave none. Not recursive unless the program's mutex is. */
class NLSMutex {
 public:
  NLSMutex();
  ~NLSMutex();
  NLSMutex(const NLSMutex&) = delete;
  NLSMutex& operator=(const NLSMutex&) = delete;

  /* Keeps a copy of the three words (null forgets the mutex). */
  static void SetImplementation(const MutexImplementation* implementation);
  static void ReleaseImplementation();

  static MutexImplementation* fgImplementation;

 private:
  MutexImplementation* fHeld;
};
#endif /* __cplusplus */

OST_EXPORT_END

#endif /* NLS_NLSENC_H */
