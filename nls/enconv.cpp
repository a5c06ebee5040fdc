// EncodingConverter and EncondingConverterList: converter objects over the
// current registry, with the two-stage path through UCS-2 and the
// remainder of a conversion that did not fit; and the library's
// process-wide state (current registry, data directory).

#include "nls/enconv.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls/twostage.h"

#define ENCONV_UNIT "enconv"

TEncodingRegistry* EncodingConverter::fgRegistry = nullptr;
char* EncodingConverter::fgConverterPath = nullptr;
const char* const EncodingConverter::kDefaultConverterPath = "conv30/";

namespace {

void ReleaseConverter(TEncodingConverter* converter) {
  if (converter) converter->ReleaseEncodingConverter();
}

// Copies a registry name into a caller's 64-byte buffer.
void CopyOut(char* buffer, const char* name) {
  if (!buffer) return;
  size_t n = name ? strlen(name) : 0;
  if (n > 63) n = 63;
  if (n) memcpy(buffer, name, n);
  buffer[n] = '\0';
}

// normalizedEncodingName of the name, with the hash of the result.
TEncodingRegistry::NormalName NormalizedName(TEncodingRegistry* registry, const char* name) {
  if (!name) return TEncodingRegistry::NormalName{"*", TRegistry::Hash("*"), nullptr, 0};
  if (!registry) return TEncodingRegistry::NormalName{"", 0, nullptr, 0};
  return registry->Normalize(name, TRegistry::Hash(name));
}

// ---- parked converters ----
//
// Every configuration value converted creates and releases the same two or
// three converters, in registries of the same content: a creation recalled
// there (see TEncodingRegistry::RecallResolution) always ends in the same
// factory of the program's own static converters. A converter of such a
// creation is parked when its EncodingConverter goes, and the next recalled
// creation of the same factory takes it instead of calling the factory,
// after Reset: a converter forgets in Reset all state it carries between
// calls, so it then converts exactly as a new one of its factory. Only a
// usable converter is parked or taken. The slots are guarded by a flag that
// is only ever tried: a thread that finds it taken makes or releases its
// converter the usual way.

enum { kParkedConverters = 8 };

struct ParkedConverters {
  std::atomic<bool> busy;
  NLS_ConverterFactory factories[kParkedConverters];
  TEncodingConverter* converters[kParkedConverters];
};

ParkedConverters gParked;  // constant-initialised: no guard on every use

// A parked converter of the factory, reset; null when there is none.
TEncodingConverter* TakeParked(NLS_ConverterFactory factory) {
  if (gParked.busy.exchange(true, std::memory_order_acquire)) return nullptr;
  TEncodingConverter* converter = nullptr;
  for (int i = 0; i < kParkedConverters; ++i) {
    if (gParked.factories[i] == factory && gParked.converters[i]) {
      converter = gParked.converters[i];
      gParked.converters[i] = nullptr;
      gParked.factories[i] = nullptr;
      break;
    }
  }
  gParked.busy.store(false, std::memory_order_release);
  if (converter) {
    converter->Reset();
    if (converter->GetStatus() != NLS_SUCCESS) {
      converter->ReleaseEncodingConverter();
      converter = nullptr;
    }
  }
  return converter;
}

// Parks a usable converter of the factory; false (the caller releases it)
// when it is not usable or no slot is free.
bool Park(NLS_ConverterFactory factory, TEncodingConverter* converter) {
  if (converter->GetStatus() != NLS_SUCCESS) return false;
  if (gParked.busy.exchange(true, std::memory_order_acquire)) return false;
  bool parked = false;
  for (int i = 0; i < kParkedConverters && !parked; ++i) {
    if (!gParked.converters[i]) {
      gParked.factories[i] = factory;
      gParked.converters[i] = converter;
      parked = true;
    }
  }
  gParked.busy.store(false, std::memory_order_release);
  return parked;
}

// The storage of the current registry.
alignas(TEncodingRegistry) unsigned char gRegistryStorage[sizeof(TEncodingRegistry)];
// The storage holds a terminated registry kept for the next initialisation.
bool gRegistryKept = false;

}  // namespace

void EncodingConverter::EnsureRegistry() {
  if (!fgRegistry) NLS_EncInitialize(nullptr, nullptr);
}

EncodingConverter::EncodingConverter(const char* source, const char* target)
    : fStatus(NLS_SUCCESS), fSourceName(nullptr), fTargetName(nullptr), fLeftoverSize(0),
      fLeftover(nullptr), fRemainderSize(0), fRemainderCapacity(0), fRemainder(nullptr),
      fConverter(nullptr), fParkedFactory(nullptr) {
  EnsureRegistry();
  TEncodingRegistry* registry = fgRegistry;
  TEncodingRegistry::Resolution known;
  if (registry && registry->RecallResolution(source, target, &known)) {
    // The same names in a registry of the same content: the normalisation
    // and the lookups would find what they found before.
    fSourceName = known.source;
    fTargetName = known.target;
    if (known.direct) {
      registry->Linker()->NoteSymbolFound();
      fConverter = TakeParked(known.direct);
      if (!fConverter) fConverter = TEncodingRegistry::CallFactory(known.direct);
      if (fConverter) fParkedFactory = known.direct;
    } else {
      registry->NoteNoDirectConverter();
      registry->Linker()->NoteSymbolFound();
      CreateTwoStage(TEncodingRegistry::CallFactory(known.toUnicode),
                     [&known] { return TEncodingRegistry::CallFactory(known.fromUnicode); });
      if (fStatus != NLS_SUCCESS) return;
    }
    FinishCreation();
    return;
  }
  bool remember = registry && registry->HoldsOnlyFrozenContent();
  TEncodingRegistry::Resolution found = {nullptr, nullptr, nullptr, nullptr, nullptr};
  // The normalised names are looked up again below; their hashes come with
  // them so that they are computed once.
  TEncodingRegistry::NormalName s = NormalizedName(registry, source);
  TEncodingRegistry::NormalName t = NormalizedName(registry, target);
  fSourceName = s.text;
  fTargetName = t.text;
  if (registry) fConverter = registry->CreateEncodingConverter(s, t, &found.direct);
  if (!fConverter && registry) {
    // A direct converter whose factory gave nothing is not remembered: the
    // recalled creation goes straight to the two stages.
    if (found.direct) remember = false;
    found.direct = nullptr;
    static const TEncodingRegistry::NormalName kUCS2 = {
        NLS_UCS2_NAME, TRegistry::Hash(NLS_UCS2_NAME), nullptr, 0};
    const TEncodingEntry* first = registry->FindEncoding(s, kUCS2);
    const TEncodingEntry* second = registry->FindEncoding(kUCS2, t);
    if (first && second) {
      found.toUnicode = registry->FindFactory(first);
      TEncodingConverter* toUnicode =
          found.toUnicode ? TEncodingRegistry::CallFactory(found.toUnicode) : nullptr;
      CreateTwoStage(toUnicode, [registry, second, &found]() -> TEncodingConverter* {
        found.fromUnicode = registry->FindFactory(second);
        return found.fromUnicode ? TEncodingRegistry::CallFactory(found.fromUnicode) : nullptr;
      });
      if (fStatus != NLS_SUCCESS) return;
    }
  }
  FinishCreation();
  if (remember && fStatus == NLS_SUCCESS && (found.direct || found.fromUnicode)) {
    found.source = fSourceName;
    found.target = fTargetName;
    registry->RememberResolution(source, target, found);
  }
}

template <typename MakeSecond>
void EncodingConverter::CreateTwoStage(TEncodingConverter* toUnicode, MakeSecond makeSecond) {
  // A stage that exists but is unusable (its tables could not be loaded)
  // must not hide inside a usable-looking two-stage converter.
  if (!toUnicode || toUnicode->GetStatus() != NLS_SUCCESS) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    ReleaseConverter(toUnicode);
    fStatus = NLS_BAD_FROM_ENCODING;
    return;
  }
  TEncodingConverter* fromUnicode = makeSecond();
  if (!fromUnicode || fromUnicode->GetStatus() != NLS_SUCCESS) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    ReleaseConverter(fromUnicode);
    ReleaseConverter(toUnicode);
    fStatus = NLS_BAD_TO_ENCODING;
    return;
  }
  fConverter = new (std::nothrow)
      TTwoStageConverter(fSourceName, fTargetName, toUnicode, fromUnicode);
  if (!fConverter) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    ReleaseConverter(fromUnicode);
    ReleaseConverter(toUnicode);
    fStatus = NLS_CONVERTER_NOT_FOUND;
  }
}

void EncodingConverter::FinishCreation() {
  if (fConverter) {
    fStatus = fConverter->GetStatus();
  } else {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    fStatus = NLS_CONVERTER_NOT_FOUND;
  }
}

EncodingConverter::~EncodingConverter() {
  if (!fParkedFactory || !Park(fParkedFactory, fConverter)) ReleaseConverter(fConverter);
  free(fLeftover);
  free(fRemainder);
}

unsigned int EncodingConverter::convert(const unsigned char* input, unsigned int inputLength,
                                        unsigned char* output, unsigned int outputSize) {
  if (!fConverter) {
    fStatus = NLS_NO_CONVERTER;
    return 0;
  }
  unsigned int written = 0;
  unsigned int consumed = 0;
  fStatus = fConverter->Convert(output, &written, outputSize, input, inputLength, &consumed);
  if (consumed > inputLength) consumed = inputLength;
  unsigned int rest = inputLength - consumed;
  if (rest == 0) {
    fRemainderSize = 0;
    return written;
  }
  const unsigned char* unconsumed = input + consumed;
  if (fRemainderCapacity <= rest) {
    // The input may be the old remainder buffer itself: copy before freeing.
    unsigned char* buffer = static_cast<unsigned char*>(malloc(rest));
    if (!buffer) {
      NLS_DIAGNOSTIC(ENCONV_UNIT);
      fRemainderSize = 0;
      fStatus = NLS_NOMEMORY;
      return written;
    }
    memcpy(buffer, unconsumed, rest);
    free(fRemainder);
    fRemainder = buffer;
    fRemainderCapacity = rest;
  } else {
    memmove(fRemainder, unconsumed, rest);
  }
  fRemainderSize = rest;
  return written;
}

unsigned int EncodingConverter::nextBuffer(unsigned char* output, unsigned int outputSize) {
  if (!output || outputSize == 0) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    fStatus = NLS_PARAM_ERROR;
    return 0;
  }
  return convert(fRemainder, fRemainderSize, output, outputSize);
}

void EncodingConverter::reset() {
  fLeftoverSize = 0;
  fRemainderSize = 0;
  if (fConverter) fConverter->Reset();
  fStatus = NLS_SUCCESS;
}

unsigned int EncodingConverter::remainderSize() {
  fStatus = NLS_SUCCESS;
  return fRemainderSize;
}

unsigned int EncodingConverter::leftoverSize() {
  fStatus = NLS_SUCCESS;
  return fLeftoverSize;
}

unsigned int EncodingConverter::leftover(unsigned char* output, unsigned int outputSize) {
  unsigned int n = outputSize < fLeftoverSize ? outputSize : fLeftoverSize;
  if (n && output && fLeftover) memcpy(output, fLeftover, n);
  bool fits = outputSize >= fLeftoverSize;
  unsigned int size = fLeftoverSize;
  fLeftoverSize = 0;
  fStatus = fits ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
  return fits ? size : outputSize;
}

unsigned int EncodingConverter::resultBufferSize(const unsigned char* input,
                                                 unsigned int inputLength, const char* source,
                                                 const char* target) {
  EnsureRegistry();
  EncodingConverter* temporary = new (std::nothrow) EncodingConverter(source, target);
  if (!temporary) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    return 0;
  }
  unsigned int size = 0;
  if (temporary->fConverter) temporary->fConverter->TargetBufferSize(input, inputLength, &size);
  delete temporary;
  return size;
}

unsigned int EncodingConverter::targetBufferSize(const unsigned char* input,
                                                 unsigned int inputLength) {
  unsigned int size = 0;
  if (fConverter) fConverter->TargetBufferSize(input, inputLength, &size);
  return size;
}

int EncodingConverter::exists(const char* source, const char* target) {
  EnsureRegistry();
  if (!fgRegistry) return 0;
  const char* s = normalizedEncodingName(source);
  const char* t = normalizedEncodingName(target);
  return fgRegistry->EnumerateEncodingConverters(s, t) > 0 ? 1 : 0;
}

// These three initialise the library first even for a null name, so that a
// list made before any initialisation (its patterns are normalised
// through here) finds a registry.
const char* EncodingConverter::normalizedEncodingName(const char* name) {
  EnsureRegistry();
  if (!name) return "*";
  return fgRegistry ? fgRegistry->NormalizeEncodingName(name) : "";
}

const char* EncodingConverter::normalizedJavaName(const char* javaName) {
  EnsureRegistry();
  if (!javaName) return "*";
  const TAliasEntry* alias = fgRegistry ? fgRegistry->FindJavaAlias(javaName) : nullptr;
  return alias ? alias->Target() : nullptr;
}

const char* EncodingConverter::javaEncodingName(const char* name) {
  EnsureRegistry();
  if (!name) return "*";
  const TAliasEntry* alias = fgRegistry ? fgRegistry->FindJavaReverseAlias(name) : nullptr;
  return alias ? alias->Target() : nullptr;
}

void EncodingConverter::registerStaticLibrary(const NLS_StaticConverterEntry* table) {
  EnsureRegistry();
  if (fgRegistry) fgRegistry->RegisterStaticConverters(table);
}

const char* EncodingConverter::setDataDirectory(const char* directory) {
  const char* base = directory && directory[0] ? directory : ".";
  size_t length = strlen(base);
  bool slash = base[length - 1] == '/';
  size_t suffix = strlen(kDefaultConverterPath);
  size_t total = length + (slash ? 0 : 1) + suffix;
  // The library is initialised again and again with the same directory;
  // an equal path is kept as it is.
  if (fgConverterPath && strlen(fgConverterPath) == total &&
      memcmp(fgConverterPath, base, length) == 0 &&
      (slash || fgConverterPath[length] == '/') &&
      memcmp(fgConverterPath + total - suffix, kDefaultConverterPath, suffix) == 0)
    return fgConverterPath;
  free(fgConverterPath);
  fgConverterPath = static_cast<char*>(malloc(total + 1));
  if (!fgConverterPath) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    return nullptr;
  }
  memcpy(fgConverterPath, base, length);
  if (!slash) fgConverterPath[length] = '/';
  memcpy(fgConverterPath + total - suffix, kDefaultConverterPath, suffix + 1);
  return fgConverterPath;
}

const char* EncodingConverter::getDataDirectory() {
  if (!fgConverterPath) setDataDirectory(nullptr);
  return fgConverterPath;
}

int EncodingConverter::initializeEncodingRegistry() {
  // A registry made current earlier without termination is replaced; the
  // names it handed out end with it.
  deleteEncodingRegistry();
  // There is one current registry at a time, so it is built in one static
  // slot rather than allocated (and freed again) on every initialisation;
  // one kept there by the last termination is taken again when it can pass
  // for a new one.
  TEncodingRegistry* registry = reinterpret_cast<TEncodingRegistry*>(gRegistryStorage);
  bool reused = false;
  if (gRegistryKept) {
    gRegistryKept = false;
    reused = registry->Reuse(getDataDirectory());
    if (!reused) registry->~TEncodingRegistry();
  }
  if (!reused) registry = new (gRegistryStorage) TEncodingRegistry();
  fgRegistry = registry;
  return registry->Initialize(getDataDirectory());
}

void EncodingConverter::deleteEncodingRegistry() {
  if (reinterpret_cast<unsigned char*>(fgRegistry) == gRegistryStorage) {
    // Kept only while it holds nothing a new registry would not: whatever
    // else the library loaded or learnt ends here.
    if (fgRegistry->CanBeKept())
      gRegistryKept = true;
    else
      fgRegistry->~TEncodingRegistry();
  } else {
    delete fgRegistry;  // one a caller made current itself
  }
  fgRegistry = nullptr;
}

unsigned int EncodingConverter::unicodeStringLength(const unsigned short* text) {
  unsigned int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

short EncodingConverter::intermidiateCSIDForUnicodeConversion(short csid) {
  if (csid == 515) return 260;
  if (csid == 525) return 1292;
  return 0;
}

// ---- EncondingConverterList ----

EncondingConverterList::EncondingConverterList(const char* source, const char* target)
    : fStatus(NLS_SUCCESS), fSourcePattern(nullptr), fTargetPattern(nullptr), fCount(0),
      fSources(nullptr), fTargets(nullptr), fRegistry(nullptr) {
  fSourcePattern = EncodingConverter::normalizedEncodingName(source);
  fTargetPattern = EncodingConverter::normalizedEncodingName(target);
  fRegistry = EncodingConverter::fgRegistry;
  if (!fRegistry) {
    fStatus = NLS_NOMEMORY;
    return;
  }
  // ListEncodingConverters leaves one slot of its capacity unused, so the
  // arrays get one slot more than there are encodings: every registered
  // pair fits.
  unsigned int capacity = static_cast<unsigned int>(fRegistry->EncodingCount()) + 1;
  fSources = static_cast<const char**>(calloc(capacity, sizeof *fSources));
  fTargets = static_cast<const char**>(calloc(capacity, sizeof *fTargets));
  if (!fSources || !fTargets) {
    NLS_DIAGNOSTIC(ENCONV_UNIT);
    fStatus = NLS_NOMEMORY;
    return;
  }
  fRegistry->ListEncodingConverters(fSourcePattern, fTargetPattern, fSources, fTargets,
                                    capacity, &fCount);
  if (fCount == 0 && fSourcePattern[0] != '*' && fTargetPattern[0] != '*') {
    const TEncodingEntry* first = fRegistry->FindEncoding(fSourcePattern, NLS_UCS2_NAME);
    const TEncodingEntry* second = fRegistry->FindEncoding(NLS_UCS2_NAME, fTargetPattern);
    if (first && second) {
      fSources[0] = first->Source();
      fTargets[0] = second->Target();
      fCount = 1;
    }
  }
}

EncondingConverterList::~EncondingConverterList() {
  free(fSources);
  free(fTargets);
}

unsigned int EncondingConverterList::count() {
  fStatus = NLS_SUCCESS;
  return fCount;
}

void EncondingConverterList::index(unsigned int i, char* source, char* target) {
  if (i < fCount) {
    CopyOut(source, fSources[i]);
    CopyOut(target, fTargets[i]);
    fStatus = NLS_SUCCESS;
  } else {
    CopyOut(source, "");
    CopyOut(target, "");
    fStatus = NLS_PARAM_ERROR;
  }
}
