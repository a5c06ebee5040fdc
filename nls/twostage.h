/*
 * TTwoStageConverter: chains a converter source -> UCS-2 and a converter
 * UCS-2 -> target when no direct converter exists for a pair. The UCS-2
 * text between the stages lives in an intermediate buffer that each
 * Convert replaces.
 */
#ifndef NLS_TWOSTAGE_H
#define NLS_TWOSTAGE_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class TTwoStageConverter : public TEncodingConverter {
 public:
  /* Takes ownership of both stages (either may be null, which makes
     Convert fail with NLS_NO_CONVERTER). */
  TTwoStageConverter(const char* sourceName, const char* targetName,
                     TEncodingConverter* firstStage,
                     TEncodingConverter* secondStage);
  void Reset() override;
  ~TTwoStageConverter() override;
  void TargetBufferSize(const unsigned char* source, unsigned int sourceLength,
                        unsigned int* size) override;
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;

  TEncodingConverter* FirstStage() const { return fFirstStage; }
  TEncodingConverter* SecondStage() const { return fSecondStage; }

 private:
  void DiscardIntermediate();

  unsigned char* fIntermediate;
  uint32_t fIntermediateLength;
  TEncodingConverter* fSecondStage;
  TEncodingConverter* fFirstStage;
};

OST_EXPORT_END

#endif /* NLS_TWOSTAGE_H */
