/*
 * Reads and writes of the initialisation flags of the converter library
 * groups (nls/tblfact.h). Factories may run on several threads at once, so
 * every access from the library is atomic; the flags stay plain 32-bit
 * words for code that reads them from outside.
 */
#ifndef NLS_INTERNAL_GROUPFLAG_H
#define NLS_INTERNAL_GROUPFLAG_H

#include <stdint.h>

namespace nls_groups {

inline uint32_t LoadFlag(const uint32_t* flag) {
  return __atomic_load_n(flag, __ATOMIC_ACQUIRE);
}

inline void SetFlag(uint32_t* flag) { __atomic_store_n(flag, 1u, __ATOMIC_RELEASE); }

}  // namespace nls_groups

#endif /* NLS_INTERNAL_GROUPFLAG_H */
