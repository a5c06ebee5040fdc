/*
 * Japanese encoding detection (see jpndetect.h).
 *
 * The byte classes used below: Shift_JIS single bytes are 0x00-0x7F and the
 * half-width katakana 0xA1-0xDF, its lead bytes 0x81-0x9F and 0xE0-0xEF
 * (0xF0-0xFC user-defined) with trail bytes 0x40-0xFC. EUC-JP uses
 * 0xA1-0xFE pairs, 0x8E + katakana and 0x8F + a JIS X 0212 pair. Bytes
 * that only one of the two can hold decide; the rest is left to the
 * caller's default.
 */
#include "nls/jpndetect.h"

#include <string.h>

#include "nls/internal/units.h"
#include "nls/nlsstatus.h"

namespace {

const unsigned char kEscape = 0x1B;

/* True when `data` (with `left` bytes from it) starts with one of the
   designations that mark ISO-2022-JP text: ESC $ B, ESC $ @, ESC ( J,
   ESC ( I or ESC $ ( D. ESC ( B alone is no evidence, plain ASCII text may
   hold it. */
bool IsJISDesignation(const unsigned char* data, unsigned int left) {
  if (left < 3 || data[0] != kEscape) return false;
  if (data[1] == '$' && (data[2] == 'B' || data[2] == '@')) return true;
  if (data[1] == '(' && (data[2] == 'J' || data[2] == 'I')) return true;
  return left >= 4 && data[1] == '$' && data[2] == '(' && data[3] == 'D';
}

int FillJapaneseResult(const char* buffer, unsigned int length,
                       _NLS_AUTO_DETECT_RESULT* result, const char* name) {
  if (buffer == nullptr || result == nullptr || length == 0)
    return NLS_PARAM_ERROR;
  result->name = name;
  result->hits = 0;
  result->reserved = 0;
  result->invalid = 0;
  return NLS_SUCCESS;
}

}  // namespace

extern "C" {

int isSJIS(const unsigned char* data, unsigned int length) {
  if (data == nullptr || length == 0) return -1;
  unsigned int i = 0;
  while (i < length) {
    unsigned char b = data[i];
    if (b < 0x80 || (b >= 0xA0 && b <= 0xDF)) {
      ++i;
      continue;
    }
    if (b == 0x80 || b >= 0xF0) return 0;
    if (length - i < 2) return -1;
    unsigned char trail = data[i + 1];
    if (trail < 0x40 || trail > 0xFC) return 0;
    // 0x8E and 0x8F followed by 0xA1 or more could be EUC-JP as well; every
    // other lead byte below 0xA0 could not.
    if (b <= 0x9F && ((b != 0x8E && b != 0x8F) || trail < 0xA1)) return 1;
    i += 2;
  }
  return -1;
}

int isEUCJP(const unsigned char* data, unsigned int length) {
  if (data == nullptr || length == 0) return -1;
  unsigned int i = 0;
  while (i < length) {
    unsigned char b = data[i];
    if (b < 0x80 || b == 0xA0) {
      ++i;
      continue;
    }
    if (b == 0xFF) return 0;
    if (length - i < 2) return -1;
    unsigned char second = data[i + 1];
    if (b == 0x8E) {
      if (second < 0xA1 || second > 0xDF) return 0;
      i += 2;
    } else if (b == 0x8F) {
      if (second < 0xA1 || second == 0xFF) return 0;
      if (length - i < 3) return -1;
      unsigned char third = data[i + 2];
      if (third < 0xA1 || third == 0xFF) return 0;
      i += 3;
    } else if (b >= 0xF0) {
      // A pair Shift_JIS cannot hold.
      return (second >= 0xA1 && second <= 0xFE) ? 1 : 0;
    } else {
      if (second < 0xA1 || second == 0xFF) return 0;
      i += 2;
    }
  }
  return -1;
}

void AutoDetect_UTF8(const unsigned char* data, unsigned int length,
                     _NLS_AUTO_DETECT_RESULT* result) {
  if (result == nullptr) return;
  result->name = "UTF-8";
  result->hits = 0;
  result->invalid = 0;
  if (data == nullptr || length == 0) return;
  unsigned int i = 0;
  while (i < length) {
    unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const int trail = nls_units::Utf8TrailCount(lead);
    if (trail < 0) {
      result->invalid = 1;
      return;
    }
    const unsigned int expected = static_cast<unsigned int>(trail);
    for (unsigned int k = 1; k <= expected; ++k) {
      if (i + k >= length) return;  // cut off by the end: neither hit nor error
      if ((data[i + k] & 0xC0) != 0x80) {
        result->invalid = 1;
        return;
      }
    }
    ++result->hits;
    i += expected + 1;
  }
}

void AutoDetect_JIS(const unsigned char* data, unsigned int length,
                    _NLS_AUTO_DETECT_RESULT* result) {
  if (result == nullptr) return;
  result->name = "ISO-2022-JP";
  result->hits = 0;
  result->invalid = 0;
  if (data == nullptr) return;
  for (unsigned int i = 0; i < length; ++i) {
    if (data[i] >= 0x80) {
      result->invalid = 1;
      return;
    }
    if (IsJISDesignation(data + i, length - i)) ++result->hits;
  }
}

int detect_JCSID(uint16_t defaultId, const unsigned char* data,
                 unsigned int length) {
  if (data == nullptr) length = 0;
  unsigned int i = 0;

  // Escape phase: 7-bit text (0xA0 tolerated) with a designation is
  // ISO-2022-JP.
  if (length > 0 && (data[0] < 0x80 || data[0] == 0xA0)) {
    for (; i < length && (data[i] < 0x80 || data[i] == 0xA0); ++i)
      if (IsJISDesignation(data + i, length - i)) return kJCSIDISO2022JP;
  }

  // Lead-byte phase: bytes that only one encoding can start with.
  while (i < length) {
    unsigned char b = data[i];
    if (b == 0x80 || b == 0xFF) return kJCSIDNone;
    if (b >= 0x81 && b <= 0x8D) return kJCSIDShiftJIS;
    if (b >= 0xF0) return kJCSIDEUCJP;
    if ((b >= 0x8E && b <= 0x9F) || (b >= 0xA1 && b <= 0xDF)) break;
    if (b >= 0xE0) {
      if (length - i < 2) {
        i = length;
        break;
      }
      unsigned char trail = data[i + 1];
      if (trail < 0x41) return kJCSIDNone;
      if (trail < 0xA1) return kJCSIDShiftJIS;
      if (trail > 0xFC) return kJCSIDEUCJP;
      i += 2;
      while (i < length && data[i] < 0x80) ++i;
      continue;
    }
    // 0xA0, and 7-bit bytes between the characters, say nothing.
    ++i;
  }

  // Decision phase on the rest, from the first byte both could hold.
  const unsigned char* rest = data + i;
  unsigned int left = length - i;
  int e = isEUCJP(rest, left);
  int s = isSJIS(rest, left);
  if (e == 1) return kJCSIDEUCJP;
  if (s == 1) return kJCSIDShiftJIS;
  if (e == 0 && s == -1) return kJCSIDShiftJIS;
  if (e == -1 && s == 0) return kJCSIDEUCJP;
  if (left == 0) return kJCSIDUndecided;
  if (defaultId == kJCSIDShiftJIS)
    return s == -1 ? kJCSIDShiftJIS : kJCSIDUndecided;
  if (defaultId == kJCSIDEUCJP) return e == -1 ? kJCSIDEUCJP : kJCSIDUndecided;
  return (e == -1 && s == -1) ? kJCSIDEUCJP : kJCSIDUndecided;
}

}  // extern "C"

/* ---- detector objects -------------------------------------------------- */

TSJISDetector::TSJISDetector() = default;
TSJISDetector::~TSJISDetector() = default;

char* TSJISDetector::DetectorEncoding(char* buffer) {
  if (buffer != nullptr) strcpy(buffer, "Shift_JIS");
  return buffer;
}

int TSJISDetector::DetectBufferEncoding(const char* buffer,
                                        unsigned int length,
                                        _NLS_AUTO_DETECT_RESULT* result) {
  return FillJapaneseResult(buffer, length, result, "SHIFT_JIS");
}

TEUCDetector::TEUCDetector() = default;
TEUCDetector::~TEUCDetector() = default;

char* TEUCDetector::DetectorEncoding(char* buffer) {
  if (buffer != nullptr)
    strcpy(buffer, "Extended_UNIX_Code_Packed_Format_for_Japanese");
  return buffer;
}

int TEUCDetector::DetectBufferEncoding(const char* buffer, unsigned int length,
                                       _NLS_AUTO_DETECT_RESULT* result) {
  return FillJapaneseResult(buffer, length, result, "EUC_JP");
}

TJISDetector::TJISDetector() = default;
TJISDetector::~TJISDetector() = default;

char* TJISDetector::DetectorEncoding(char* buffer) {
  if (buffer != nullptr) strcpy(buffer, "JIS_C6226-1983");
  return buffer;
}

int TJISDetector::DetectBufferEncoding(const char* buffer, unsigned int length,
                                       _NLS_AUTO_DETECT_RESULT* result) {
  int status = FillJapaneseResult(buffer, length, result, "ISO_2022_JP");
  if (status != NLS_SUCCESS) return status;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer);
  for (unsigned int i = 0; i < length; ++i) {
    if (IsJISDesignation(data + i, length - i)) {
      result->hits = 1;
      break;
    }
  }
  return NLS_SUCCESS;
}
