/*
 * Guessing which Japanese encoding a byte buffer is in: the detector
 * objects of Shift_JIS, EUC-JP and ISO-2022-JP, and the C functions that
 * the library's buffer detection calls.
 *
 * Encoding ids are the table-set ids: 515 ISO-2022-JP, 260 Shift_JIS,
 * 261 EUC-JP; 0 means none of them and 1 that no decision was reached.
 */
#ifndef NLS_JPNDETECT_H
#define NLS_JPNDETECT_H

#include <stdint.h>

#include "encdetect.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

enum {
  kJCSIDNone = 0,
  kJCSIDUndecided = 1,
  kJCSIDShiftJIS = 260,
  kJCSIDEUCJP = 261,
  kJCSIDISO2022JP = 515
};

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the data is certainly Shift_JIS, 0 when it certainly is not, -1
   when it cannot tell (also for length 0 and for data that ends first). */
int isSJIS(const unsigned char* data, unsigned int length);

/* The same question for EUC-JP. */
int isEUCJP(const unsigned char* data, unsigned int length);

/* Sets result->name to "UTF-8" and counts in result->hits the complete
   UTF-8 multi-byte sequences up to the first malformed one, which sets
   result->invalid to 1; a sequence cut off by the end of the data is
   neither. The third field is left alone. Does nothing without a record. */
void AutoDetect_UTF8(const unsigned char* data, unsigned int length,
                     _NLS_AUTO_DETECT_RESULT* result);

/* Sets result->name to "ISO-2022-JP" and counts in result->hits the
   ISO-2022-JP designations (ESC $ B, ESC $ @, ESC ( J, ESC ( I, ESC $ ( D)
   up to the first byte of 0x80 or above, which sets result->invalid to 1. */
void AutoDetect_JIS(const unsigned char* data, unsigned int length,
                    _NLS_AUTO_DETECT_RESULT* result);

/* The encoding id of the data: 515, 260, 261, 0 or 1. `defaultId` (260 or
   261) settles the cases that both readings allow. */
int detect_JCSID(uint16_t defaultId, const unsigned char* data,
                 unsigned int length);

#ifdef __cplusplus
}

/* Detector of Shift_JIS; reports "SHIFT_JIS" without judging the data. */
class TSJISDetector : public TEncodingDetector {
 public:
  TSJISDetector();
  char* DetectorEncoding(char* buffer) override;
  int DetectBufferEncoding(const char* buffer, unsigned int length,
                           _NLS_AUTO_DETECT_RESULT* result) override;
  ~TSJISDetector() override;
};

/* Detector of EUC-JP; reports "EUC_JP" without judging the data. */
class TEUCDetector : public TEncodingDetector {
 public:
  TEUCDetector();
  char* DetectorEncoding(char* buffer) override;
  int DetectBufferEncoding(const char* buffer, unsigned int length,
                           _NLS_AUTO_DETECT_RESULT* result) override;
  ~TEUCDetector() override;
};

/* Detector of ISO-2022-JP; reports "ISO_2022_JP" with hits 1 when the data
   holds a designation escape. */
class TJISDetector : public TEncodingDetector {
 public:
  TJISDetector();
  char* DetectorEncoding(char* buffer) override;
  int DetectBufferEncoding(const char* buffer, unsigned int length,
                           _NLS_AUTO_DETECT_RESULT* result) override;
  ~TJISDetector() override;
};

#endif /* __cplusplus */

OST_EXPORT_END

#endif /* NLS_JPNDETECT_H */
