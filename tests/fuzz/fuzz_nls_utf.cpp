// The algorithmic converters and the Japanese detection on arbitrary bytes.
// The first input byte picks a converter, the second the destination size;
// the rest is the source, converted as a stream (each call gets what the
// last one left) into a heap buffer of exactly that size, so that a write
// past the promised size or a read past the source is caught. Counts must
// stay within the buffers they describe.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nls/algofact.h"
#include "nls/jpndetect.h"
#include "nls/nlsstatus.h"

namespace {

TEncodingConverter* (*const kFactories[])(void) = {
    NEWUTF8TOUNICODEENCODINGCONVERTER,         NEWUNICODETOUTF8ENCODINGCONVERTER,
    NEWUCS4TOUNICODEENCODINGCONVERTER,         NEWUNICODETOUCS4ENCODINGCONVERTER,
    NEWEUCSTOUNICODEENCODINGCONVERTER,         NEWUNICODETOEUCSENCODINGCONVERTER,
    NEWUTF7TOUNICODEENCODINGCONVERTER,         NEWUNICODETOUTF7ENCODINGCONVERTER,
    NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER, NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER,
    NEWISO2022JPTOUNICODEENCODINGCONVERTER,    NEWUNICODETOISO2022JPENCODINGCONVERTER,
};
const size_t kFactoryCount = sizeof kFactories / sizeof kFactories[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TEncodingConverter* c = kFactories[data[0] % kFactoryCount]();
  if (c == nullptr) return 0;
  const unsigned int targetSize = data[1];
  const uint8_t* source = data + 2;
  const unsigned int length = static_cast<unsigned int>(size - 2);

  size_t pos = 0;
  for (int call = 0; call < 64 && pos <= length; ++call) {
    // Exact-size copies: reading or writing past either is an error.
    std::vector<unsigned char> in(source + pos, source + length);
    unsigned char* out = static_cast<unsigned char*>(malloc(targetSize ? targetSize : 1));
    unsigned int written = 0, consumed = 0;
    int status = c->Convert(targetSize ? out : nullptr, &written, targetSize,
                            in.empty() ? nullptr : in.data(),
                            static_cast<unsigned int>(in.size()), &consumed);
    free(out);
    if (status != NLS_SUCCESS && status != NLS_RESULT_TRUNCATED && status != NLS_PARAM_ERROR &&
        status != NLS_INVALID_INPUT && status != NLS_BUFFER_TOO_SMALL && status != NLS_INCOMPLETE_INPUT &&
        status != NLS_NOMEMORY && status != NLS_NO_CONVERTER)
      abort();
    if (status == NLS_PARAM_ERROR) break;
    if (written > targetSize || consumed > in.size()) abort();
    pos += consumed;
    if (pos == length && status == NLS_SUCCESS) break;
    if (consumed == 0 && written == 0 && !in.empty()) break;
  }
  c->ReleaseEncodingConverter();

  _NLS_AUTO_DETECT_RESULT r;
  AutoDetect_UTF8(source, length, &r);
  AutoDetect_JIS(source, length, &r);
  int id = detect_JCSID(data[1] & 1 ? 260 : 261, source, length);
  if (id != 0 && id != 1 && id != 260 && id != 261 && id != 515) abort();
  int s = isSJIS(source, length);
  int e = isEUCJP(source, length);
  if (s < -1 || s > 1 || e < -1 || e > 1) abort();
  return 0;
}
