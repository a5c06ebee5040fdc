/*
 * The encoding detector interface and the detection result record.
 *
 * A detector looks at a byte buffer and reports, in an
 * _NLS_AUTO_DETECT_RESULT, how much evidence for its encoding it found.
 * Detectors are created by the detector factories (NEW...DETECTOR) and
 * destroyed with ReleaseEncodingDetector. The concrete detectors live with
 * the converters of their encodings.
 */
#ifndef NLS_ENCDETECT_H
#define NLS_ENCDETECT_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Result of one detection. The caller owns the record; `name` points to a
   static text of the detector. */
typedef struct _NLS_AUTO_DETECT_RESULT {
  const char* name;      /* encoding name the detector reports */
  unsigned int hits;     /* evidence found (multi-byte sequences, escapes) */
  unsigned int reserved; /* cleared by the Japanese detectors; never read */
  unsigned int invalid;  /* non-zero when the data contradicts the encoding */
} _NLS_AUTO_DETECT_RESULT;

#ifdef __cplusplus
}

/*
 * Base of every detector. The virtual operations are declared in the order
 * of their slots, which converter libraries built elsewhere rely on:
 * ReleaseEncodingDetector, DetectorEncoding, DetectBufferEncoding, then the
 * destructor. Keep new members non-virtual.
 */
class TEncodingDetector {
 public:
  TEncodingDetector() = default;
  TEncodingDetector(const TEncodingDetector&) = delete;
  TEncodingDetector& operator=(const TEncodingDetector&) = delete;

  /* Destroys the detector (it must have been created with new). */
  virtual void ReleaseEncodingDetector() { delete this; }
  /* Copies the detector's encoding name into `buffer` (room for 64 bytes)
     and returns `buffer`. */
  virtual char* DetectorEncoding(char* buffer) = 0;
  /* Examines `length` bytes at `buffer` and fills `result`; returns a
     status code (NLS_SUCCESS, or NLS_PARAM_ERROR for missing arguments). */
  virtual int DetectBufferEncoding(const char* buffer, unsigned int length,
                                   _NLS_AUTO_DETECT_RESULT* result) = 0;
  virtual ~TEncodingDetector() = default;
};
#endif /* __cplusplus */

OST_EXPORT_END

#endif /* NLS_ENCDETECT_H */
