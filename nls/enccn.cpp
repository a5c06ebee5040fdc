// TEncodingConverter: construction, plane loading and the table-driven
// conversion loops between UCS-2 and legacy encodings.
//
// Reading tries the loaded planes of a byte in slot order; writing tries the
// From tables in slot order. Neither walks anything per character: the
// planes are resolved into a read plan (a first-byte dispatch over the
// tables' direct indexes) or a write plan (the finished byte sequence of
// every code unit), committed for the library's own sets and derived once
// for any other (nls/nlscnv/uplanes.h). Runs of ASCII go through in blocks.

#include "nls/enccn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nls/nlscnv/uplanes.h"
#include "nls/nlscnv/utblinline.h"

namespace {

const char kUnit[] = "enccn";

void EmptyPlanes(uTableSet* planes) {
  for (int k = 0; k < 4; ++k) {
    planes->tables[k] = nullptr;
    planes->formats[k] = nullptr;
    planes->index[k] = nullptr;
    planes->info[k].tableId = 0;
    planes->info[k].firstLow = 0xFF;
    planes->info[k].firstHigh = 0;
  }
}

inline void StoreUnit(unsigned char* target, uint16_t unit) { memcpy(target, &unit, 2); }
inline uint16_t LoadUnit(const unsigned char* source) {
  uint16_t unit;
  memcpy(&unit, source, 2);
  return unit;
}

}  // namespace

// ---- runs of ASCII -------------------------------------------------------
//
// Most legacy text of the library's sets is largely ASCII, which every CJK
// set reads and writes as itself. When a plan says so (asciiRun), a run of
// bytes or units 0x01-0x7E is converted in blocks of 16 instead of one
// character at a time; the run stops before anything else, and before the
// first character the character loop would not have stored for want of
// room, so results, counts and the bytes written are those of that loop.

namespace {

inline bool AsciiByte(unsigned b) { return b - 1u < 0x7Eu; }

// Stores the units of the leading bytes 0x01-0x7E among the 16 bytes at
// `s` into `t` (room for 16 units); returns how many (16: all of them).
inline uint32_t AsciiPrefixToUnits(const unsigned char* s, unsigned char* t) {
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i one = _mm_set1_epi8(1);
  // b + 1 > 1 as signed bytes: exactly b in 0x01-0x7E
  const unsigned ok =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_add_epi8(v, one), one)));
  if (ok == 0xFFFF) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), _mm_unpackhi_epi8(v, zero));
    return 16;
  }
  // Only the units of the run are stored: the rest of the block is not
  // converted yet, and may never be.
  const uint32_t n = static_cast<uint32_t>(__builtin_ctz(~ok));
#else
  uint32_t n = 0;
  while (n < 16 && AsciiByte(s[n])) ++n;
#endif
  for (uint32_t k = 0; k < n; ++k) StoreUnit(t + 2 * k, s[k]);
  return n;
}

// Stores the 16 units at `s` as bytes into `t` when all are 0x0001-0x007E;
// returns 16, or 0 (and stores nothing) when not.
inline uint32_t AsciiBlockToBytes(const unsigned char* s, unsigned char* t) {
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i one = _mm_set1_epi16(1), bias = _mm_set1_epi16(static_cast<short>(0x8000)),
                top = _mm_set1_epi16(static_cast<short>(0x807E));
  const __m128i okA = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(a, one), bias), top);
  const __m128i okB = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(b, one), bias), top);
  if (_mm_movemask_epi8(_mm_packs_epi16(okA, okB)) != 0xFFFF) return 0;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_packus_epi16(a, b));
  return 16;
#else
  for (uint32_t k = 0; k < 16; ++k)
    if (!AsciiByte(LoadUnit(s + 2 * k))) return 0;
  for (uint32_t k = 0; k < 16; ++k) t[k] = static_cast<unsigned char>(LoadUnit(s + 2 * k));
  return 16;
#endif
}

// The common characters of a conversion from UCS-2, in a loop of their own
// with few variables: from *s (units up to `end`) into *t while t <= limit,
// which leaves 5 bytes of room, so that any sequence fits with the byte for
// the terminator to spare. Runs of ASCII go 16 at a time. Stops at a unit no
// plane maps or a broken sequence (the caller's loop writes those) and
// leaves *s and *t after what it wrote.
template <bool kAscii>
inline void WriteCommon(const unsigned char** sp, const unsigned char* end, unsigned char** tp,
                        const unsigned char* limit, const uWritePlan* plan) {
  const unsigned char* s = *sp;
  unsigned char* t = *tp;
  const uSequenceIndex sequences = plan->sequences;
  const uint32_t low = static_cast<uint32_t>(plan->denseFirst) << kUIndexShift;
  const uint32_t span = static_cast<uint32_t>(plan->densePages) << kUIndexShift;
  const uint32_t* const dense =
      sequences.blocks + (static_cast<uint32_t>(sequences.pages[plan->denseFirst]) << kUIndexShift);
  // Whether the last unit was ASCII written alone: a block is looked for
  // only where a run starts, or after a block.
  bool single = false;
  while (s < end && t <= limit) {
    // A unit takes at most 4 bytes, so this many need no other check.
    uint32_t count = static_cast<uint32_t>((limit - t) / 4 + 1);
    if (count > static_cast<uint32_t>(end - s) / 2) count = static_cast<uint32_t>(end - s) / 2;
    for (; count != 0; --count) {
      const uint16_t u = LoadUnit(s);
      if (kAscii && AsciiByte(u)) {
        // 16 at a time when a block of them follows (the count holds 16
        // units and 60 bytes of room then), else this one
        if (!single && count >= 16 && AsciiBlockToBytes(s, t)) {
          s += 32;
          t += 16;
          count -= 15;
        } else {
          *t++ = static_cast<unsigned char>(u);
          s += 2;
          single = true;
        }
        continue;
      }
      single = false;
      const uint32_t d = u - low;
      const uint32_t seq = d < span ? dense[d] : uSequenceIndexAt(&sequences, u);
      const uint32_t n = seq >> 24;
      if (n - 1u >= 4u) {
        *sp = s;
        *tp = t;
        return;
      }
      if (n == 4) {
        t[0] = 0x8E;
        t[1] = 0xA2;
        t[2] = static_cast<unsigned char>(seq);
        t[3] = static_cast<unsigned char>(seq >> 8);
      } else {
        t[0] = static_cast<unsigned char>(seq);
        if (n > 1) t[1] = static_cast<unsigned char>(seq >> 8);
        if (n > 2) t[2] = static_cast<unsigned char>(seq >> 16);
      }
      t += n;
      s += 2;
    }
  }
  *sp = s;
  *tp = t;
}

}  // namespace

void TEncodingConverter::FindPlan() {
  if (fDirection == kFromUnicode) {
    fWritePlan = uWritePlanFor(&fFromPlanes);
    if (!fWritePlan) fStatus = NLS_NOMEMORY;
  } else {
    fReadPlan = uReadPlanFor(&fToPlanes);
    if (!fReadPlan) fStatus = NLS_NOMEMORY;
  }
}

TEncodingConverter::TEncodingConverter(const char* sourceName, const char* targetName,
                                       const UnicodeTableSet* tableSet,
                                       const UnicodeTableList* fromList,
                                       const UnicodeTableList* toList, uint16_t setId,
                                       uint16_t growthFactor,
                                       const resourceMapTable* resourceMap,
                                       uint32_t libraryFlag, uint8_t direction)
    : fTableSet(tableSet),
      fToList(toList),
      fFromList(fromList),
      fSetId(setId),
      fSourceName(sourceName),
      fTargetName(targetName),
      fLibraryFlag(libraryFlag),
      fResourceMap(resourceMap),
      fGrowthFactor(growthFactor),
      fDirection(direction),
      fTableCount(0),
      fStatus(NLS_SUCCESS),
      fReadPlan(nullptr),
      fWritePlan(nullptr) {
  EmptyPlanes(&fFromPlanes);
  EmptyPlanes(&fToPlanes);
  if (fResourceMap) {
    const uint16_t id = fTableSet ? fTableSet->id : fSetId;
    if (fDirection == kFromUnicode)
      fStatus = LoadUCS2TableSet(id, &fFromPlanes, 1);
    else
      fStatus = LoadUCS2TableSet(id, &fToPlanes, 0);
    if (fStatus == NLS_SUCCESS) FindPlan();
  }
}

void TEncodingConverter::Reset() {}

TEncodingConverter::~TEncodingConverter() {}

void TEncodingConverter::ReleaseEncodingConverter() { delete this; }

// ---- converter blocks ----
//
// Blocks are malloc'ed in steps of kBlockStep bytes; up to kSlotsPerSize
// freed blocks of each size up to kLargestKept bytes wait in slots for the
// next converter of that size. A slot is taken and filled with one atomic
// exchange, so converters may be made and released in several threads at
// once; larger objects, or a block finding its slots full, use the heap.

namespace {

enum { kBlockStep = 16, kLargestKept = 1024, kSlotsPerSize = 2 };

std::atomic<void*> gFreeBlocks[kLargestKept / kBlockStep][kSlotsPerSize];
std::atomic<bool> gKeepBlocks(false);

size_t BlockSize(size_t size) { return (size + kBlockStep - 1) / kBlockStep * kBlockStep; }

void* TakeBlock(size_t size) {
  size_t rounded = BlockSize(size ? size : 1);
  if (rounded <= kLargestKept) {
    for (std::atomic<void*>& slot : gFreeBlocks[rounded / kBlockStep - 1]) {
      if (slot.load(std::memory_order_relaxed) == nullptr) continue;
      void* block = slot.exchange(nullptr, std::memory_order_acquire);
      if (block) return block;
    }
  }
  return malloc(rounded);
}

}  // namespace

void* TEncodingConverter::operator new(size_t size) {
  void* block = TakeBlock(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void* TEncodingConverter::operator new(size_t size, const std::nothrow_t&) noexcept {
  return TakeBlock(size);
}

void TEncodingConverter::KeepReleasedBlocks() {
  gKeepBlocks.store(true, std::memory_order_relaxed);
}

void TEncodingConverter::operator delete(void* block, size_t size) noexcept {
  if (!block) return;
  size_t rounded = BlockSize(size ? size : 1);
  if (rounded <= kLargestKept && gKeepBlocks.load(std::memory_order_relaxed)) {
    for (std::atomic<void*>& slot : gFreeBlocks[rounded / kBlockStep - 1]) {
      void* empty = nullptr;
      if (slot.compare_exchange_strong(empty, block, std::memory_order_release,
                                       std::memory_order_relaxed))
        return;
    }
  }
  free(block);
}

void TEncodingConverter::TargetBufferSize(const unsigned char*, unsigned int sourceLength,
                                          unsigned int* size) {
  if (!size) return;
  // Saturate rather than wrap: a wrapped size would be far too small.
  unsigned long long need = static_cast<unsigned long long>(sourceLength) * fGrowthFactor + 2;
  *size = need > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(need);
}

int TEncodingConverter::Convert(unsigned char* target, unsigned int* written,
                                unsigned int targetSize, const unsigned char* source,
                                unsigned int sourceLength, unsigned int* consumed) {
  if (fDirection == kToUnicode)
    return ConvertToUnicode(target, written, targetSize, source, sourceLength, consumed);
  return ConvertFromUnicode(target, written, targetSize, source, sourceLength, consumed);
}

int TEncodingConverter::GetStatus() { return fStatus; }

int TEncodingConverter::LoadUCS2TableSet(uint16_t setId, uTableSet* planes, int fromUnicode) {
  if (!planes) return NLS_PARAM_ERROR;
  EmptyPlanes(planes);
  fTableCount = 0;
  const UnicodeTableSet* set =
      fTableSet && fTableSet->id == setId ? fTableSet : FindUnicodeTableSet(setId);
  if (!set) {
    fStatus = NLS_TABLE_LOAD_ERROR;
    return fStatus;
  }
  uint32_t filled = 0;
  for (int k = 0; k < 4 && set->planes[k].tableId != 0; ++k) {
    const uPlaneEntry& entry = set->planes[k];
    planes->info[k] = entry;
    const UTable* table =
        fromUnicode ? LoadFromUCS2Table(entry.tableId) : LoadToUCS2Table(entry.tableId);
    const uTableFormat* format = uGetTableFormat(entry.tableId);
    if (!table || !format) {
      // A table without a byte format cannot be converted.
      fTableCount = filled;
      fStatus = NLS_TABLE_LOAD_ERROR;
      return fStatus;
    }
    planes->tables[k] = table;
    planes->formats[k] = format;
    ++filled;
  }
  fTableCount = filled;
  fStatus = NLS_SUCCESS;
  return NLS_SUCCESS;
}

void TEncodingConverter::UnloadUCS2TableSet(uTableSet* planes, int fromUnicode) {
  if (!planes) return;
  for (int k = 0; k < 4; ++k) {
    if (planes->tables[k]) {
      if (fromUnicode)
        UnloadFromUCS2Table(planes->tables[k]);
      else
        UnloadToUCS2Table(planes->tables[k]);
    }
  }
  EmptyPlanes(planes);
}

const UTable* TEncodingConverter::LoadFromUCS2Table(uint16_t id) {
  return FindUTable(id, fFromList);
}

const UTable* TEncodingConverter::LoadToUCS2Table(uint16_t id) { return FindUTable(id, fToList); }

// Tables are static data; there is nothing to release.
void TEncodingConverter::UnloadFromUCS2Table(const UTable*) {}
void TEncodingConverter::UnloadToUCS2Table(const UTable*) {}

int TEncodingConverter::ConvertToUnicode(unsigned char* target, unsigned int* written,
                                         unsigned int targetSize, const unsigned char* source,
                                         unsigned int sourceLength, unsigned int* consumed) {
  if (!target || !written || targetSize == 0 || !source || sourceLength == 0)
    return NLS_PARAM_ERROR;

  const uReadPlan* plan = fReadPlan;
  const uReadDispatch* d = plan ? plan->dispatch : nullptr;
  const bool asciiRun = plan && plan->asciiRun;
  // Local copies of the indexes: stores into the target cannot change them.
  uCodeIndex index[4];
  for (int k = 0; k < 4; ++k) index[k] = plan ? plan->index[k] : uCodeIndex{nullptr, nullptr};
  const uint16_t* const blocks0 = index[0].blocks;
  uint32_t pos = 0;
  uint32_t out = 0;  // bytes of target used by code units
  bool terminated = false;

  while (pos < sourceLength) {
    if (d) {
      // The common characters in a loop of their own, with the room and
      // the source checked once for many: single bytes, double-byte codes
      // of slot 0 and runs of ASCII. A unit is stored while 3 bytes of
      // room remain, and a pair needs its second byte, so this loop stops
      // before the last byte; anything else goes to the loop below, one
      // character at a time.
      uint32_t units = targetSize - out >= 3 ? (targetSize - out - 1) / 2 : 0;
      const uint32_t last = sourceLength - 1;
      while (pos < last && units != 0) {
        const unsigned b = source[pos];
        const uFirstByte& f = d->first[b];
        uint16_t unit;
        if (f.kind == kFirstSingle) {
          if (asciiRun && AsciiByte(b) && units >= 16 && last - pos >= 16) {
            const uint32_t n = AsciiPrefixToUnits(source + pos, target + out);
            pos += n;
            out += 2 * n;
            units -= n;
            continue;
          }
          unit = f.unit;
          pos += 1;
        } else if ((f.kind == kFirstPairEUC || f.kind == kFirstPair) && f.slot == 0) {
          const unsigned t = f.kind == kFirstPairEUC ? source[pos + 1] & 0x7Fu : source[pos + 1];
          unit = blocks0[f.row + t];
          // An unmapped pair (U+FFFD for its first byte only) leaves the
          // loop: a branch, so that the next character need not wait for
          // this look-up to know where it starts.
          if (unit == kUTableNoMapping) break;
          pos += 2;
        } else {
          break;
        }
        StoreUnit(target + out, unit);
        out += 2;
        --units;
      }
      if (pos >= sourceLength) break;
    }
    if (targetSize - out < 3) {
      // Fewer than 3 bytes left: the terminator goes here, when it fits
      // (an odd destination size leaves a single byte that cannot take it).
      if (targetSize - out >= 2) StoreUnit(target + out, 0);
      terminated = true;
      break;
    }
    const unsigned char* s = source + pos;
    const unsigned b = s[0];
    // The whole remainder is offered to the byte format (no 16-bit cut).
    const uint32_t left = sourceLength - pos;
    // No plane maps it: U+FFFD for exactly one byte, so the next byte
    // starts a new character.
    uint16_t unit = kUTableNoMapping;
    uint32_t used = 1;
    if (!d) {
      if (b == 0) break;
      if (b < 0x20) unit = static_cast<uint16_t>(b);
    } else {
      const uFirstByte& f = d->first[b];
      if (f.kind == kFirstSingle) {
        unit = f.unit;
      } else if (f.kind == kFirstPairEUC || f.kind == kFirstPair) {
        if (left >= 2) {
          // The byte leads one consecutive row of the index.
          const unsigned t = f.kind == kFirstPairEUC ? s[1] & 0x7Fu : s[1];
          const uint16_t* blocks = f.slot == 0 ? blocks0 : index[f.slot].blocks;
          const uint16_t u = blocks[f.row + t];
          if (u != kUTableNoMapping) unit = u, used = 2;
        }
      } else if (f.kind == kFirstStop) {
        break;  // a 0 byte ends the conversion
      } else {
        for (const uReadStep* st = d->steps[f.slot]; st->op != kReadEnd; ++st) {
          if (left < st->length) continue;
          unsigned code;
          switch (st->op) {
            case kReadByte: code = b; break;
            case kReadPair: code = b << 8 | s[1]; break;
            case kReadPairEUC: code = (b << 8 | s[1]) & 0x7F7F; break;
            case kReadShifted: code = s[1]; break;
            case kReadUTF8Two: code = (b & 0x1F) << 6 | (s[1] & 0x3F); break;
            case kReadUTF8Three:
              code = (((b & 0x0F) << 12) + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F)) & 0xFFFF;
              break;
            case kReadSS3: code = (s[1] << 8 | s[2]) & 0x7F7F; break;
            case kReadCNS2:
              if (s[1] != 0xA2) continue;
              code = (s[2] << 8 | s[3]) & 0x7F7F;
              break;
            default:
              NLS_DIAGNOSTIC("utblfunc");
              continue;
          }
          const uint16_t u = uCodeIndexAt(&index[st->slot], code);
          if (u != kUTableNoMapping) {
            unit = u;
            used = st->length;
            break;
          }
        }
      }
    }
    StoreUnit(target + out, unit);
    out += 2;
    pos += used;
  }
  if (!terminated && targetSize - out >= 2) StoreUnit(target + out, 0);

  *written = out;
  if (consumed) *consumed = pos;
  return pos == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}

int TEncodingConverter::ConvertFromUnicode(unsigned char* target, unsigned int* written,
                                           unsigned int targetSize, const unsigned char* source,
                                           unsigned int sourceLength, unsigned int* consumed) {
  const uWritePlan* plan = fWritePlan;
  const bool asciiRun = plan && plan->asciiRun;
  const uint32_t characters = source ? sourceLength / 2 : 0;  // an odd byte is never consumed
  if (!target) targetSize = 0;
  uint32_t i = 0;
  uint32_t out = 0;

  // One byte of the destination is always kept for the terminator.
  while (i < characters && targetSize - out >= 2) {
    if (plan && targetSize - out >= 5) {
      const unsigned char* s = source + 2 * i;
      unsigned char* t = target + out;
      if (asciiRun)
        WriteCommon<true>(&s, source + 2 * characters, &t, target + targetSize - 5, plan);
      else
        WriteCommon<false>(&s, source + 2 * characters, &t, target + targetSize - 5, plan);
      i = static_cast<uint32_t>(s - source) / 2;
      out = static_cast<uint32_t>(t - target);
      if (i >= characters || targetSize - out < 2) break;
    }
    const uint16_t u = LoadUnit(source + 2 * i);
    const uint32_t seq = plan ? uSequenceIndexAt(&plan->sequences, u) : 0;
    const uint32_t n = seq >> 24;
    const uint32_t room = targetSize - out - 1;
    unsigned char* t = target + out;
    if (n == 0) {
      // No plane maps it.
      t[0] = u <= 0x20 ? static_cast<unsigned char>(u) : '?';
      out += 1;
    } else if (n <= 3) {
      if (n > room) break;  // stop before a character that does not fit
      t[0] = static_cast<unsigned char>(seq);
      if (n > 1) t[1] = static_cast<unsigned char>(seq >> 8);
      if (n > 2) t[2] = static_cast<unsigned char>(seq >> 16);
      out += n;
    } else if (n == 4) {
      if (n > room) break;
      t[0] = 0x8E;
      t[1] = 0xA2;
      t[2] = static_cast<unsigned char>(seq);
      t[3] = static_cast<unsigned char>(seq >> 8);
      out += 4;
    } else {
      // A plane maps it but its format cannot write the code: a broken table.
      NLS_DIAGNOSTIC(kUnit);
      t[0] = '?';
      out += 1;
    }
    ++i;
  }
  if (out < targetSize) target[out] = 0;

  if (written) *written = out;
  const uint32_t used = 2 * i;
  if (consumed) *consumed = used;
  return used == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}
