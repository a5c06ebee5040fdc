/*
 * Factories of the table-driven converters (and of the Latin-1 pair) and
 * the initialisation flags of the four converter library groups: base,
 * JPN, CCK and SB.
 *
 * Each factory takes no arguments and returns a new converter that the
 * caller owns and releases with ReleaseEncodingConverter, or null when
 * memory runs out. It does not check the converter's status; callers ask
 * GetStatus. A group's initialisation only sets its flag to 1 (all tables
 * are static); every factory of the group runs it first when the flag is 0
 * and passes the flag to the converter as its library flag.
 */
#ifndef NLS_TBLFACT_H
#define NLS_TBLFACT_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

extern "C" {

extern uint32_t gStaticLibraryInitialized;
extern uint32_t gJPNLibraryInitialized;
extern uint32_t gCCKLibraryInitialized;
extern uint32_t gSBLibraryInitialized;

void InitializeStaticLibrary(void);
void InitializeJPNLibrary(void);
void InitializeCCKLibrary(void);
void InitializeSBLibrary(void);

/* base group */
TEncodingConverter* NEWLATIN1TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN1ENCODINGCONVERTER(void);
TEncodingConverter* NEWMACROMANTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOMACROMANENCODINGCONVERTER(void);

/* JPN group (the ISO-2022-JP converters build on the Shift_JIS pair) */
TEncodingConverter* NEWSJISTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWEUCJPTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOSJISENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOEUCJPENCODINGCONVERTER(void);

/* CCK group */
TEncodingConverter* NEWBIG5TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWGB23121TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWCNS116431TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOBIG5ENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOGB23121ENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOCNS116431ENCODINGCONVERTER(void);
TEncodingConverter* NEWKSC5601TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOKSC5601ENCODINGCONVERTER(void);

/* SB group */
TEncodingConverter* NEWLATIN2TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN2ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN3TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN3ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN4TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN4ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN5TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN5ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN6TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN6ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN7TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN7ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN8TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN8ENCODINGCONVERTER(void);
TEncodingConverter* NEWLATIN9TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOLATIN9ENCODINGCONVERTER(void);
TEncodingConverter* NEWDINGBATTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWSYMBOLTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETODINGBATENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOSYMBOLENCODINGCONVERTER(void);

}  /* extern "C" */

OST_EXPORT_END

#endif /* NLS_TBLFACT_H */
