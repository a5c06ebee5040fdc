/*
 * Factories of the algorithmic converters (Unicode transformation formats,
 * ISO-2022-JP) and of the encoding detectors.
 *
 * Each factory takes no arguments and returns a new object that the caller
 * owns and releases with ReleaseEncodingConverter or
 * ReleaseEncodingDetector, or null when memory runs out; it does not check
 * the status (callers ask GetStatus). The converter factories, and the UTF-8
 * detector factory, first run their library group's initialisation when
 * its flag is still 0 (nls/tblfact.h).
 */
#ifndef NLS_ALGOFACT_H
#define NLS_ALGOFACT_H

#include "encdetect.h"
#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

extern "C" {

/* base group */
TEncodingConverter* NEWUTF8TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOUTF8ENCODINGCONVERTER(void);
TEncodingConverter* NEWUCS4TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOUCS4ENCODINGCONVERTER(void);
TEncodingConverter* NEWEUCSTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOEUCSENCODINGCONVERTER(void);
TEncodingConverter* NEWUTF7TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOUTF7ENCODINGCONVERTER(void);
TEncodingConverter* NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER(void);

/* JPN group */
TEncodingConverter* NEWISO2022JPTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOISO2022JPENCODINGCONVERTER(void);

/* detectors: UTF-8 (base group), Shift_JIS, EUC-JP, ISO-2022-JP (JPN) */
TEncodingDetector* NEWUTF8ENCODINGDETECTOR(void);
TEncodingDetector* NEWSHIFTJISDETECTOR(void);
TEncodingDetector* NEWEUCJPDETECTOR(void);
TEncodingDetector* NEWJISDETECTOR(void);

}  /* extern "C" */

OST_EXPORT_END

#endif /* NLS_ALGOFACT_H */
