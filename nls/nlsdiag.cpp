// The diagnostic line of the conversion library: one line on standard error
// for a problem that does not stop the operation reporting it.

#include <stdio.h>

#include "nls/nlsstatus.h"

extern "C" void NLS_WriteDiagnostic(int line, const char* unit) {
  // The BEL before the newline is part of the line's format.
  fprintf(stderr, "assert: line %d, file %s%c\n", line, unit ? unit : "", 7);
}
