/*
 * Status codes and the diagnostic line of the character-set conversion
 * library.
 *
 * Every operation of the library reports one of the codes below: 1 and 2
 * for success (2 when output was cut to the buffer given), negative values
 * for errors. Problems that do not stop an operation are reported by one
 * diagnostic line on standard error, after which the operation goes on.
 * This header is usable from C.
 */
#ifndef NLS_NLSSTATUS_H
#define NLS_NLSSTATUS_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

enum {
  NLS_SUCCESS = 1,
  NLS_RESULT_TRUNCATED = 2,
  NLS_NOMEMORY = -1002,
  NLS_BAD_FROM_ENCODING = -1007,
  NLS_BAD_TO_ENCODING = -1008,
  NLS_PARAM_ERROR = -1009,
  NLS_TABLE_LOAD_ERROR = -1010,
  NLS_NO_CONVERTER = -1014,
  NLS_ENUMERATION_ERROR = -1015,
  NLS_DETECTION_FAILED = -1016,
  NLS_LINKER_NOT_READY = -1100,
  NLS_LIBRARY_LOAD_ERROR = -1300,
  NLS_CONVERTER_NOT_FOUND = -1301,
  NLS_INVALID_INPUT = -1302,
  NLS_BUFFER_TOO_SMALL = -1303,
  NLS_INCOMPLETE_INPUT = -1304,
  NLS_SYMBOL_NOT_FOUND = -1306
};

/*
 * Writes the diagnostic line "assert: line <line>, file <unit><BEL>\n" to
 * standard error. `unit` names the source unit that noticed the problem
 * ("enccn", "utblfunc", "twostage", "reg", ...); a null unit is written as
 * an empty name. Never fails towards the caller and never stops the program.
 */
void NLS_WriteDiagnostic(int line, const char* unit);

#ifdef __cplusplus
}
#endif

/* Diagnostic from the current source line of the given unit. */
#define NLS_DIAGNOSTIC(unit) NLS_WriteDiagnostic(__LINE__, (unit))

OST_EXPORT_END

#endif /* NLS_NLSSTATUS_H */
