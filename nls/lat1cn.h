/*
 * TLatin1EncodingConverter: ISO 8859-1 to and from UCS-2 without tables.
 * Every byte is its own code unit; from UCS-2 the low 8 bits of each code
 * unit are written.
 */
#ifndef NLS_LAT1CN_H
#define NLS_LAT1CN_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class TLatin1EncodingConverter : public TEncodingConverter {
 public:
  /* Same arguments as TEncodingConverter; the factories pass no tables. */
  TLatin1EncodingConverter(const char* sourceName, const char* targetName,
                           const UnicodeTableSet* tableSet,
                           const UnicodeTableList* fromList,
                           const UnicodeTableList* toList, uint16_t setId,
                           uint16_t growthFactor,
                           const resourceMapTable* resourceMap,
                           uint32_t libraryFlag, uint8_t direction);
  ~TLatin1EncodingConverter() override;
  int ConvertToUnicode(unsigned char* target, unsigned int* written,
                       unsigned int targetSize, const unsigned char* source,
                       unsigned int sourceLength,
                       unsigned int* consumed) override;
  int ConvertFromUnicode(unsigned char* target, unsigned int* written,
                         unsigned int targetSize, const unsigned char* source,
                         unsigned int sourceLength,
                         unsigned int* consumed) override;
};

OST_EXPORT_END

#endif /* NLS_LAT1CN_H */
