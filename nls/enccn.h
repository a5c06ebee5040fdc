/*
 * TEncodingConverter: the converter class every converter of the library
 * derives from, and the table-driven conversion between UCS-2 and the
 * single-byte and multi-byte legacy encodings without shift state.
 *
 * UCS-2 text is 16-bit code units in the platform's byte order; every
 * length counts bytes. A table-driven converter describes its legacy
 * encoding with a table set of up to four planes (nls/nlscnv/utblfunc.h)
 * and converts in one direction only (the direction flag). Algorithmic
 * converters are built without tables and override Convert, or
 * ConvertToUnicode and ConvertFromUnicode.
 */
#ifndef NLS_ENCCN_H
#define NLS_ENCCN_H

#include <stddef.h>
#include <stdint.h>

#include <new>

#include "nlscnv/utblfunc.h"
#include "nlsstatus.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* Canonical name of the UCS-2 pivot encoding. */
#define NLS_UCS2_NAME "ISO-10646-UCS-2"

struct uReadPlan;
struct uWritePlan;

class TEncodingConverter {
 public:
  enum { kToUnicode = 0, kFromUnicode = 1 };

  /*
   * Stores the fields and sets the status to NLS_SUCCESS. When
   * `resourceMap` is not null the planes of `tableSet` are loaded for the
   * direction (from UCS-2 when `direction` is 1) and the load's result
   * becomes the status (NLS_TABLE_LOAD_ERROR when a table is missing from
   * the group's list, NLS_NOMEMORY when planes of tables from elsewhere
   * need their plan derived and memory runs out; the library's own sets
   * use committed plans and allocate nothing). The names are not copied;
   * they must outlive the converter (the factories pass string literals).
   */
  TEncodingConverter(const char* sourceName, const char* targetName,
                     const UnicodeTableSet* tableSet,
                     const UnicodeTableList* fromList,
                     const UnicodeTableList* toList, uint16_t setId,
                     uint16_t growthFactor, const resourceMapTable* resourceMap,
                     uint32_t libraryFlag, uint8_t direction);
  TEncodingConverter(const TEncodingConverter&) = delete;
  TEncodingConverter& operator=(const TEncodingConverter&) = delete;

  /*
   * The virtual operations, declared in the order of their slots; converter
   * libraries built elsewhere call through these slots, so keep the order
   * and keep every new member non-virtual.
   */

  /* Forgets all state carried between calls (nothing for this class). */
  virtual void Reset();
  virtual ~TEncodingConverter();

  /* Converters are made and released for every conversion of a
     configuration value, so freed converter blocks are kept for reuse
     (a few of each size) instead of going back to the heap at once. */
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, size_t size) noexcept;
  /* Turns the keeping of freed blocks on; done by the library's
     initialisation. A converter library loaded at run time may carry its
     own copy of these functions, never initialised: its converters go back
     to the heap, so no block is left behind in it when it is unloaded. */
  static void KeepReleasedBlocks();
  /* Destroys the converter through its virtual destructor; the object
     must have been created with new. */
  virtual void ReleaseEncodingConverter();
  /* Stores in *size an output size that suffices for converting the
     source: source length x growth factor + 2. */
  virtual void TargetBufferSize(const unsigned char* source,
                                unsigned int sourceLength, unsigned int* size);
  /*
   * Converts as much of the source as fits into the target. Stores the
   * bytes written (without the terminating 0) in *written and the source
   * bytes consumed in *consumed. Returns NLS_SUCCESS when the whole source
   * was consumed, NLS_RESULT_TRUNCATED when it stopped before its end, or a
   * negative status. Dispatches to ConvertToUnicode or ConvertFromUnicode by
   * the direction flag.
   */
  virtual int Convert(unsigned char* target, unsigned int* written,
                      unsigned int targetSize, const unsigned char* source,
                      unsigned int sourceLength, unsigned int* consumed);
  /* NLS_SUCCESS when the converter is usable, else the construction error. */
  virtual int GetStatus();
  /* Legacy encoding to UCS-2 through the loaded To planes. */
  virtual int ConvertToUnicode(unsigned char* target, unsigned int* written,
                               unsigned int targetSize,
                               const unsigned char* source,
                               unsigned int sourceLength,
                               unsigned int* consumed);
  /* UCS-2 to the legacy encoding through the loaded From planes. */
  virtual int ConvertFromUnicode(unsigned char* target, unsigned int* written,
                                 unsigned int targetSize,
                                 const unsigned char* source,
                                 unsigned int sourceLength,
                                 unsigned int* consumed);

  /*
   * Fills `planes` with the planes of table set `setId` (the converter's own
   * table set when the ids agree), taking the tables from the From list when
   * `fromUnicode` is non-zero, else from the To list. Returns NLS_SUCCESS, or
   * NLS_TABLE_LOAD_ERROR (also stored as the status) when a table is
   * missing; the slots filled before the missing one stay filled.
   */
  int LoadUCS2TableSet(uint16_t setId, uTableSet* planes, int fromUnicode);
  /* Empties the four slots; the tables themselves are static. */
  void UnloadUCS2TableSet(uTableSet* planes, int fromUnicode);
  const UTable* LoadFromUCS2Table(uint16_t id);
  const UTable* LoadToUCS2Table(uint16_t id);
  void UnloadFromUCS2Table(const UTable* table);
  void UnloadToUCS2Table(const UTable* table);

  const char* SourceName() const { return fSourceName; }
  const char* TargetName() const { return fTargetName; }
  uint16_t SetId() const { return fSetId; }
  uint16_t GrowthFactor() const { return fGrowthFactor; }
  uint8_t Direction() const { return fDirection; }
  uint32_t LibraryFlag() const { return fLibraryFlag; }
  uint32_t TableCount() const { return fTableCount; }
  const uTableSet& FromPlanes() const { return fFromPlanes; }
  const uTableSet& ToPlanes() const { return fToPlanes; }

 protected:
  const UnicodeTableSet* fTableSet;
  const UnicodeTableList* fToList;
  const UnicodeTableList* fFromList;
  uint16_t fSetId;
  const char* fSourceName;
  const char* fTargetName;
  uint32_t fLibraryFlag;
  const resourceMapTable* fResourceMap;
  uint16_t fGrowthFactor;
  uint8_t fDirection;
  uTableSet fFromPlanes;
  uTableSet fToPlanes;
  uint32_t fTableCount;
  int32_t fStatus;

 private:
  // The read or write plan of the loaded planes (nls/nlscnv/uplanes.h):
  // committed data for the library's own table sets, else derived once and
  // shared by every converter with the same planes (never freed). They
  // give the answers of the plane-by-plane walk without scanning anything
  // per character.
  void FindPlan();
  const uReadPlan* fReadPlan;
  const uWritePlan* fWritePlan;
};

OST_EXPORT_END

#endif /* NLS_ENCCN_H */
