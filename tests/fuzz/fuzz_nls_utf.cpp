// The algorithmic converters and the Japanese detection on arbitrary bytes.
// The first input byte picks a converter, the second the destination size;
// the rest is the source, converted as a stream (each call gets what the
// last one left) into a heap buffer of exactly that size, so that a write
// past the promised size or a read past the source is caught. Counts must
// stay within the buffers they describe. For the two UTF-8 converters,
// every block-kernel level the processor runs must also give exactly what
// the character loop alone gives: status, counts and the whole destination.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nls/algofact.h"
#include "nls/internal/utf8blocks.h"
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

typedef int (*Utf8Conversion)(const nls_utf8::KernelLevel*, unsigned char*, unsigned int*,
                              unsigned int, const unsigned char*, unsigned int, unsigned int*);

struct Outcome {
  int status;
  unsigned int written, consumed;
  std::vector<unsigned char> out;
};

Outcome RunLevel(Utf8Conversion convert, const nls_utf8::KernelLevel* level,
                 const std::vector<unsigned char>& in, unsigned int targetSize) {
  Outcome o;
  o.out.assign(targetSize, 0xEE);
  o.written = o.consumed = 0;
  o.status = convert(level, targetSize ? o.out.data() : nullptr, &o.written, targetSize,
                     in.empty() ? nullptr : in.data(), static_cast<unsigned int>(in.size()),
                     &o.consumed);
  return o;
}

// Every kernel level against the loop alone, for a destination of the
// fuzzed size scaled up (so the kernels engage) and an ample one.
void CompareLevels(Utf8Conversion convert, const std::vector<unsigned char>& in,
                   unsigned int sizeByte) {
  const unsigned int sizes[] = {sizeByte * 9, static_cast<unsigned int>(in.size() * 2 + 2)};
  for (unsigned int size : sizes) {
    const Outcome want = RunLevel(convert, nls_utf8::SupportedLevel(nls_utf8::kLevelScalar), in, size);
    for (int level = nls_utf8::kLevelScalar + 1; level < nls_utf8::kLevelCount; ++level) {
      const nls_utf8::KernelLevel* l = nls_utf8::SupportedLevel(level);
      if (l == nullptr) continue;
      const Outcome got = RunLevel(convert, l, in, size);
      if (got.status != want.status || got.written != want.written ||
          got.consumed != want.consumed || got.out != want.out)
        abort();
    }
  }
}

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

  if (data[0] % kFactoryCount < 2) {
    const std::vector<unsigned char> in(source, source + length);
    CompareLevels(data[0] % kFactoryCount == 0 ? nls_utf8::DecodeUTF8 : nls_utf8::EncodeUTF8, in,
                  data[1]);
  }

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
