/*
 * Factories of the algorithmic converters and of the detectors (see
 * algofact.h). The classes carry their own names, set ids and growth
 * factors, so every factory is the same three steps: initialise the group,
 * allocate, construct.
 */
#include "nls/algofact.h"

#include <new>

#include "nls/eucscn.h"
#include "nls/internal/groupflag.h"
#include "nls/jisde.h"
#include "nls/jpndetect.h"
#include "nls/tblfact.h"
#include "nls/ucs4cn.h"
#include "nls/utf7cn.h"
#include "nls/utf8cn.h"
#include "nls/utf8det.h"

namespace {

// Shared body of the base-group converter factories. Converter appears only in the template
// argument, so each factory must name its class explicitly; the class needs a default constructor
// and must convert to TEncodingConverter*.
template <class Converter>
TEncodingConverter* MakeBaseConverter() {
  // Initialisation comes before construction, so the constructor runs with the group already set
  // up. A nonzero flag skips the call; the flag is not read again afterwards, so construction goes
  // ahead whatever the call achieved.
  if (nls_groups::LoadFlag(&gStaticLibraryInitialized) == 0) InitializeStaticLibrary();
  // With nothrow a failed allocation yields null, which the factories hand on unchanged, instead
  // of std::bad_alloc leaving an extern "C" function.
  return new (std::nothrow) Converter();
}

// Same steps for the JPN group; only the JPN flag is tested here, not the base one.
template <class Converter>
TEncodingConverter* MakeJPNConverter() {
  if (nls_groups::LoadFlag(&gJPNLibraryInitialized) == 0) InitializeJPNLibrary();
  return new (std::nothrow) Converter();
}

}  // namespace

extern "C" {

TEncodingConverter* NEWUTF8TOUNICODEENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUTF8ToUnicodeConverter>();
}

TEncodingConverter* NEWUNICODETOUTF8ENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUnicodeToUTF8Converter>();
}

TEncodingConverter* NEWUCS4TOUNICODEENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUCS4ToUnicodeConverter>();
}

TEncodingConverter* NEWUNICODETOUCS4ENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUnicodeToUCS4Converter>();
}

TEncodingConverter* NEWEUCSTOUNICODEENCODINGCONVERTER(void) {
  return MakeBaseConverter<TEUCSToUnicodeConverter>();
}

TEncodingConverter* NEWUNICODETOEUCSENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUnicodeToEUCSConverter>();
}

TEncodingConverter* NEWUTF7TOUNICODEENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUTF7ToUnicodeConverter>();
}

TEncodingConverter* NEWUNICODETOUTF7ENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUnicodeToUTF7Converter>();
}

TEncodingConverter* NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER(void) {
  return MakeBaseConverter<TModifiedUTF7ToUnicodeConverter>();
}

TEncodingConverter* NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER(void) {
  return MakeBaseConverter<TUnicodeToModifiedUTF7Converter>();
}

// From here the JPN helper is used, so a first call may run InitializeJPNLibrary.
TEncodingConverter* NEWISO2022JPTOUNICODEENCODINGCONVERTER(void) {
  return MakeJPNConverter<TISO2022JPToUnicodeEncodingConverter>();
}

TEncodingConverter* NEWUNICODETOISO2022JPENCODINGCONVERTER(void) {
  return MakeJPNConverter<TUnicodeToISO2022JPEncodingConverter>();
}

// Repeats the base helper's steps by hand, because that helper returns TEncodingConverter* and a
// detector is a TEncodingDetector.
TEncodingDetector* NEWUTF8ENCODINGDETECTOR(void) {
  if (nls_groups::LoadFlag(&gStaticLibraryInitialized) == 0) InitializeStaticLibrary();
  return new (std::nothrow) TUTF8Detector();
}

// Tests no flag and starts no group initialisation, unlike the UTF-8 detector; the two factories
// below do the same.
TEncodingDetector* NEWSHIFTJISDETECTOR(void) {
  return new (std::nothrow) TSJISDetector();
}

TEncodingDetector* NEWEUCJPDETECTOR(void) {
  return new (std::nothrow) TEUCDetector();
}

TEncodingDetector* NEWJISDETECTOR(void) {
  return new (std::nothrow) TJISDetector();
}

}  // extern "C"
