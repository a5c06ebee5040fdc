/*
 * TUTF8Detector (see utf8det.h). Unlike AutoDetect_UTF8 it counts into a
 * record the caller has prepared and treats a sequence cut off by the end
 * of the buffer as invalid.
 */
#include "nls/utf8det.h"

#include <string.h>

#include "nls/internal/units.h"
#include "nls/nlsstatus.h"

TUTF8Detector::TUTF8Detector() = default;
TUTF8Detector::~TUTF8Detector() = default;

char* TUTF8Detector::DetectorEncoding(char* buffer) {
  if (buffer != nullptr) strcpy(buffer, "UTF_8");
  return buffer;
}

int TUTF8Detector::DetectBufferEncoding(const char* buffer,
                                        unsigned int length,
                                        _NLS_AUTO_DETECT_RESULT* result) {
  if (result == nullptr || (buffer == nullptr && length != 0))
    return NLS_PARAM_ERROR;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer);
  unsigned int i = 0;
  while (i < length) {
    unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const int trail = nls_units::Utf8TrailCount(lead);
    if (trail < 0) {
      ++result->invalid;
      break;
    }
    const unsigned int expected = static_cast<unsigned int>(trail);
    unsigned int k = 1;
    while (k <= expected && i + k < length && (data[i + k] & 0xC0) == 0x80) ++k;
    if (k <= expected) {
      ++result->invalid;
      break;
    }
    ++result->hits;
    i += expected + 1;
  }
  return NLS_SUCCESS;
}
