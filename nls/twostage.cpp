// TTwoStageConverter: source -> UCS-2 -> target through an intermediate
// buffer owned by the converter.

#include "nls/twostage.h"

#include <limits.h>
#include <stdlib.h>

#include "nls/jisde.h"
#include "nls/utf7cn.h"

namespace {
const char kUnit[] = "twostage";

// The state a stage carries from one call to the next, taken before the
// stage runs so that it can run again over the same text from the same
// point. The ISO-2022-JP and modified UTF-7 converters keep a shift state;
// the other converters of the library keep nothing, and for a converter
// from elsewhere Reset is the best that can be done.
class StageState {
 public:
  explicit StageState(TEncodingConverter* stage)
      : fStage(stage),
        fJISDecoder(dynamic_cast<TISO2022JPToUnicodeEncodingConverter*>(stage)),
        fJISEncoder(dynamic_cast<TUnicodeToISO2022JPEncodingConverter*>(stage)),
        fIMAPDecoder(dynamic_cast<TModifiedUTF7ToUnicodeConverter*>(stage)),
        fIMAPEncoder(dynamic_cast<TUnicodeToModifiedUTF7Converter*>(stage)),
        fJISState(fJISDecoder ? fJISDecoder->State() : fJISEncoder ? fJISEncoder->State() : 0),
        fDecoderRun(),
        fEncoderRun() {
    if (fIMAPDecoder) fDecoderRun = fIMAPDecoder->SaveRun();
    if (fIMAPEncoder) fEncoderRun = fIMAPEncoder->SaveRun();
  }
  void Restore() const {
    if (fJISDecoder)
      fJISDecoder->SetState(fJISState);
    else if (fJISEncoder)
      fJISEncoder->SetState(fJISState);
    else if (fIMAPDecoder)
      fIMAPDecoder->RestoreRun(fDecoderRun);
    else if (fIMAPEncoder)
      fIMAPEncoder->RestoreRun(fEncoderRun);
    else
      fStage->Reset();
  }

 private:
  TEncodingConverter* fStage;
  TISO2022JPToUnicodeEncodingConverter* fJISDecoder;
  TUnicodeToISO2022JPEncodingConverter* fJISEncoder;
  TModifiedUTF7ToUnicodeConverter* fIMAPDecoder;
  TUnicodeToModifiedUTF7Converter* fIMAPEncoder;
  uint16_t fJISState;
  TModifiedUTF7ToUnicodeConverter::RunState fDecoderRun;
  TUnicodeToModifiedUTF7Converter::RunState fEncoderRun;
};

}  // namespace

TTwoStageConverter::TTwoStageConverter(const char* sourceName, const char* targetName,
                                       TEncodingConverter* firstStage,
                                       TEncodingConverter* secondStage)
    : TEncodingConverter(sourceName, targetName, nullptr, nullptr, nullptr, 0, 2, nullptr, 0,
                         kToUnicode),
      fIntermediate(nullptr),
      fIntermediateLength(0),
      fSecondStage(secondStage),
      fFirstStage(firstStage) {}

void TTwoStageConverter::DiscardIntermediate() {
  free(fIntermediate);
  fIntermediate = nullptr;
  fIntermediateLength = 0;
}

void TTwoStageConverter::Reset() { DiscardIntermediate(); }

TTwoStageConverter::~TTwoStageConverter() {
  DiscardIntermediate();
  if (fSecondStage) fSecondStage->ReleaseEncodingConverter();
  if (fFirstStage) fFirstStage->ReleaseEncodingConverter();
}

void TTwoStageConverter::TargetBufferSize(const unsigned char* source,
                                          unsigned int sourceLength, unsigned int* size) {
  if (!size) return;
  *size = 0;
  if (!fFirstStage || !fSecondStage) return;
  unsigned int intermediate = 0;
  fFirstStage->TargetBufferSize(source, sourceLength, &intermediate);
  // The intermediate text does not exist yet; the second stage is asked
  // about its length only.
  fSecondStage->TargetBufferSize(nullptr, intermediate, size);
}

int TTwoStageConverter::Convert(unsigned char* target, unsigned int* written,
                                unsigned int targetSize, const unsigned char* source,
                                unsigned int sourceLength, unsigned int* consumed) {
  if (consumed) *consumed = 0;
  if (written) *written = 0;
  DiscardIntermediate();
  if (!fFirstStage || !fSecondStage) return NLS_NO_CONVERTER;

  // Twice the larger length, and room for the terminating unit, so that a
  // single-byte source always fits as a whole.
  unsigned long long size =
      2ULL * (targetSize > sourceLength ? targetSize : sourceLength) + 2;
  if (size > UINT_MAX) size = UINT_MAX;
  fIntermediate = static_cast<unsigned char*>(malloc(size));
  if (!fIntermediate) {
    NLS_DIAGNOSTIC(kUnit);
    return NLS_NOMEMORY;
  }
  fIntermediateLength = static_cast<uint32_t>(size);

  const StageState start(fFirstStage);
  unsigned int produced = 0, firstConsumed = 0;
  const int first = fFirstStage->Convert(fIntermediate, &produced, fIntermediateLength, source,
                                         sourceLength, &firstConsumed);
  if (first != NLS_SUCCESS) NLS_DIAGNOSTIC(kUnit);

  const StageState secondStart(fSecondStage);
  unsigned int out = 0, secondConsumed = 0;
  int second = fSecondStage->Convert(target, &out, targetSize, fIntermediate, produced,
                                     &secondConsumed);
  // A second stage stopped by a full destination (a UTF-8 sequence that
  // does not fit, a modified UTF-7 run that cannot be closed) has written
  // and consumed part of the text like a truncated one; its counts must
  // reach the caller, or the part already written would be converted again.
  const bool full = second == NLS_INCOMPLETE_INPUT || second == NLS_BUFFER_TOO_SMALL;
  if (second < 0 && !full) {
    start.Restore();  // nothing of the source counts as consumed
    return second;
  }

  unsigned int used = firstConsumed;
  // The destination filled up before the intermediate text was used up.
  // Report only the source bytes whose text reached the destination, so
  // that the caller's remainder starts at the first character left out:
  // the first stage is run again on the source with room for just the
  // units the second stage took. Converters keep different amounts of room
  // for their terminator, so the largest room that yields no more than
  // those units is taken. Each run starts from the state the call began
  // with and the one kept leaves the stage at the end of its prefix.
  for (int round = 0; round < 3 && secondConsumed < produced; ++round) {
    used = 0;
    unsigned int covered = 0;
    bool found = false;
    const unsigned int lowest = secondConsumed > 0 ? secondConsumed : 1;
    unsigned int highest = secondConsumed + 3;
    if (highest > fIntermediateLength) highest = fIntermediateLength;
    for (unsigned int room = highest; room >= lowest; --room) {
      start.Restore();
      unsigned int again = 0, prefix = 0;
      const int redo =
          fFirstStage->Convert(fIntermediate, &again, room, source, sourceLength, &prefix);
      // A run stopped by bad or cut-off input still counts what it wrote.
      const bool counted = redo > 0 || redo == NLS_INVALID_INPUT ||
                           redo == NLS_BUFFER_TOO_SMALL || redo == NLS_INCOMPLETE_INPUT;
      if (counted && again <= secondConsumed) {
        used = prefix;
        covered = again;
        found = true;
        break;
      }
    }
    // Nothing of the source counts as consumed: the stage must be where the
    // call found it.
    if (!found) start.Restore();
    if (covered == secondConsumed) break;
    // The second stage took more text than any prefix of the source gives:
    // half of a surrogate pair, or part of a UTF-7 run that its decoder
    // hands out only whole. What it wrote for that text would be written
    // again by the next call, so it is run again on just the text covered.
    secondStart.Restore();
    out = 0;
    secondConsumed = 0;
    second = fSecondStage->Convert(target, &out, targetSize, fIntermediate, covered,
                                   &secondConsumed);
    if (second == NLS_SUCCESS) second = NLS_RESULT_TRUNCATED;
  }
  if (written) *written = out;
  if (consumed) *consumed = used;
  if (first < 0) return first;
  return used == sourceLength && (second == NLS_SUCCESS || secondConsumed == produced)
             ? NLS_SUCCESS
             : NLS_RESULT_TRUNCATED;
}
