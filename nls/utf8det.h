/*
 * TUTF8Detector: counts the well-formed UTF-8 multi-byte sequences of a
 * buffer and notes the first malformed one.
 */
#ifndef NLS_UTF8DET_H
#define NLS_UTF8DET_H

#include "encdetect.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class TUTF8Detector : public TEncodingDetector {
 public:
  TUTF8Detector();
  /* Copies "UTF_8" into `buffer` and returns it. */
  char* DetectorEncoding(char* buffer) override;
  /*
   * Adds the number of complete two- to four-byte sequences to
   * result->hits, up to the first byte that cannot start or continue one
   * (a sequence cut off by the end of the buffer counts as such), which
   * adds 1 to result->invalid and ends the scan. The caller prepares the
   * record; nothing else in it is touched. Returns NLS_SUCCESS, also for an
   * empty buffer; NLS_PARAM_ERROR without a record, or without data when
   * the length is not 0.
   */
  int DetectBufferEncoding(const char* buffer, unsigned int length,
                           _NLS_AUTO_DETECT_RESULT* result) override;
  ~TUTF8Detector() override;
};

OST_EXPORT_END

#endif /* NLS_UTF8DET_H */
