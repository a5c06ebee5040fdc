/*
 * Block kernels of the UTF-8 converters: vector code that converts whole
 * blocks of 16, 32 or 64 source bytes at once, and the choice of the
 * widest set the processor offers.
 *
 * A kernel is only an accelerator in front of the character-by-character
 * loops of utf8cn.cpp. It converts a prefix of its source made of blocks
 * it can take whole (only ASCII, only one- and two-byte or only one- to
 * three-byte sequences, every sequence complete and well formed, and room
 * for all of it) and stops at the first block holding anything else: a
 * four-byte or longer sequence, a stray or missing continuation byte, a
 * surrogate unit, the end of the source or of the room. The loop then
 * takes over, so statuses, counts and the treatment of malformed input
 * are always the loop's own; for the prefix a kernel converts, the loop
 * would have written the same units.
 *
 * Kernels may store whole vectors past the end of what they produce, but
 * only where the conversion is certain to write real output later (they
 * keep well away from the end of the source and of the destination), so
 * after a conversion no byte past the output and its terminator has
 * changed.
 *
 * Not a public interface: the converters and the tests use it.
 */
#ifndef NLS_INTERNAL_UTF8BLOCKS_H
#define NLS_INTERNAL_UTF8BLOCKS_H

#include <stddef.h>

namespace nls_utf8 {

/* What a kernel converted: source bytes consumed and destination bytes
   produced. */
struct BlockProgress {
  size_t consumed;
  size_t produced;
};

/* Converts a prefix of `source` (length bytes) into `target` (room bytes);
   see above. May convert nothing. */
typedef BlockProgress (*BlockKernel)(const unsigned char* source, size_t length,
                                     unsigned char* target, size_t room);

/* One instruction-set level: its name and its two kernels (UTF-8 -> UCS-2
   and UCS-2 -> UTF-8). The scalar level has no kernels. */
struct KernelLevel {
  const char* name;
  BlockKernel decode;
  BlockKernel encode;
};

enum { kLevelScalar, kLevelSSE2, kLevelSSSE3, kLevelAVX2, kLevelAVX512, kLevelCount };

/* The level `level` (one of the enumerators above) when this build has it
   and the processor runs it, else null. kLevelScalar is always there. */
const KernelLevel* SupportedLevel(int level);

/* The widest supported level, chosen once per process. */
const KernelLevel* BestLevel();

/* The conversions of TUTF8ToUnicodeConverter and TUnicodeToUTF8Converter
   (utf8cn.h, same arguments and results), run with the kernels of `level`
   in front of the character loop; a null level or the scalar level runs
   the loop alone. */
int DecodeUTF8(const KernelLevel* level, unsigned char* target, unsigned int* written,
               unsigned int targetSize, const unsigned char* source, unsigned int sourceLength,
               unsigned int* consumed);
int EncodeUTF8(const KernelLevel* level, unsigned char* target, unsigned int* written,
               unsigned int targetSize, const unsigned char* source, unsigned int sourceLength,
               unsigned int* consumed);

}  // namespace nls_utf8

#endif /* NLS_INTERNAL_UTF8BLOCKS_H */
