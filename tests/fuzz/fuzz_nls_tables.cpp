// The table-driven converters, the Latin-1 pair and two-stage chains of
// them on arbitrary bytes. The first input byte picks a converter (or, past
// the single converters, a chain of one decoder and one encoder through
// UCS-2), the second the destination size: below 0xF0 that many bytes,
// else the size the converter itself asks for. The rest is the source,
// converted as a stream (each call gets what the last one left) into a heap
// buffer of exactly that size, so that a write past the promised size or a
// read past the source is caught. Counts must stay within the buffers they
// describe and every result must be one of the library's status codes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nls/algofact.h"
#include "nls/nlsstatus.h"
#include "nls/tblfact.h"
#include "nls/twostage.h"

namespace {

typedef TEncodingConverter* (*Factory)(void);

const Factory kDecoders[] = {
    NEWLATIN1TOUNICODEENCODINGCONVERTER,  NEWMACROMANTOUNICODEENCODINGCONVERTER,
    NEWSJISTOUNICODEENCODINGCONVERTER,    NEWEUCJPTOUNICODEENCODINGCONVERTER,
    NEWBIG5TOUNICODEENCODINGCONVERTER,    NEWGB23121TOUNICODEENCODINGCONVERTER,
    NEWCNS116431TOUNICODEENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER,
    NEWLATIN2TOUNICODEENCODINGCONVERTER,  NEWLATIN3TOUNICODEENCODINGCONVERTER,
    NEWLATIN4TOUNICODEENCODINGCONVERTER,  NEWLATIN5TOUNICODEENCODINGCONVERTER,
    NEWLATIN6TOUNICODEENCODINGCONVERTER,  NEWLATIN7TOUNICODEENCODINGCONVERTER,
    NEWLATIN8TOUNICODEENCODINGCONVERTER,  NEWLATIN9TOUNICODEENCODINGCONVERTER,
    NEWDINGBATTOUNICODEENCODINGCONVERTER, NEWSYMBOLTOUNICODEENCODINGCONVERTER,
};
const Factory kEncoders[] = {
    NEWUNICODETOLATIN1ENCODINGCONVERTER,  NEWUNICODETOMACROMANENCODINGCONVERTER,
    NEWUNICODETOSJISENCODINGCONVERTER,    NEWUNICODETOEUCJPENCODINGCONVERTER,
    NEWUNICODETOBIG5ENCODINGCONVERTER,    NEWUNICODETOGB23121ENCODINGCONVERTER,
    NEWUNICODETOCNS116431ENCODINGCONVERTER, NEWUNICODETOKSC5601ENCODINGCONVERTER,
    NEWUNICODETOLATIN2ENCODINGCONVERTER,  NEWUNICODETOLATIN3ENCODINGCONVERTER,
    NEWUNICODETOLATIN4ENCODINGCONVERTER,  NEWUNICODETOLATIN5ENCODINGCONVERTER,
    NEWUNICODETOLATIN6ENCODINGCONVERTER,  NEWUNICODETOLATIN7ENCODINGCONVERTER,
    NEWUNICODETOLATIN8ENCODINGCONVERTER,  NEWUNICODETOLATIN9ENCODINGCONVERTER,
    NEWUNICODETODINGBATENCODINGCONVERTER, NEWUNICODETOSYMBOLENCODINGCONVERTER,
};
const size_t kDecoderCount = sizeof kDecoders / sizeof kDecoders[0];
const size_t kEncoderCount = sizeof kEncoders / sizeof kEncoders[0];

// Chains also take the algorithmic stages, which sit between table-driven
// ones when the front end has no direct converter.
const Factory kChainDecoders[] = {
    NEWUTF8TOUNICODEENCODINGCONVERTER, NEWUTF7TOUNICODEENCODINGCONVERTER,
    NEWISO2022JPTOUNICODEENCODINGCONVERTER, NEWEUCSTOUNICODEENCODINGCONVERTER,
};
const Factory kChainEncoders[] = {
    NEWUNICODETOUTF8ENCODINGCONVERTER, NEWUNICODETOUTF7ENCODINGCONVERTER,
    NEWUNICODETOISO2022JPENCODINGCONVERTER, NEWUNICODETOEUCSENCODINGCONVERTER,
};
const size_t kChainDecoderCount = kDecoderCount + sizeof kChainDecoders / sizeof kChainDecoders[0];
const size_t kChainEncoderCount = kEncoderCount + sizeof kChainEncoders / sizeof kChainEncoders[0];

TEncodingConverter* chainDecoder(size_t i)
{
    return i < kDecoderCount ? kDecoders[i]() : kChainDecoders[i - kDecoderCount]();
}

TEncodingConverter* chainEncoder(size_t i)
{
    return i < kEncoderCount ? kEncoders[i]() : kChainEncoders[i - kEncoderCount]();
}

bool validStatus(int s)
{
    switch (s) {
    case NLS_SUCCESS: case NLS_RESULT_TRUNCATED: case NLS_NOMEMORY: case NLS_BAD_FROM_ENCODING:
    case NLS_BAD_TO_ENCODING: case NLS_PARAM_ERROR: case NLS_TABLE_LOAD_ERROR: case NLS_NO_CONVERTER:
    case NLS_INVALID_INPUT: case NLS_BUFFER_TOO_SMALL: case NLS_INCOMPLETE_INPUT:
        return true;
    default:
        return false;
    }
}

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t singles = kDecoderCount + kEncoderCount;
    const size_t pick = data[0] % (singles + 64);
    TEncodingConverter* c;
    bool single = pick < singles;
    if (pick < kDecoderCount) {
        c = kDecoders[pick]();
    } else if (pick < singles) {
        c = kEncoders[pick - kDecoderCount]();
    } else {
        // Any decoder with any encoder: the rest of the byte and the
        // source's first byte pick them.
        const size_t d = (pick - singles) + (size > 2 ? data[2] : 0) * 64;
        c = new TTwoStageConverter("source", "target", chainDecoder(d % kChainDecoderCount),
                                   chainEncoder((d / kChainDecoderCount) % kChainEncoderCount));
    }
    if (c == nullptr)
        return 0;
    check(c->GetStatus() == NLS_SUCCESS);
    const uint8_t* source = data + 2;
    const unsigned int length = static_cast<unsigned int>(size - 2);
    const bool askedSize = data[1] >= 0xF0;

    size_t pos = 0;
    for (int call = 0; call < 64 && pos <= length; ++call) {
        // Exact-size copies: reading or writing past either is an error.
        std::vector<unsigned char> in(source + pos, source + length);
        const unsigned int inLength = static_cast<unsigned int>(in.size());
        unsigned int targetSize = data[1];
        if (askedSize)
            c->TargetBufferSize(in.empty() ? nullptr : in.data(), inLength, &targetSize);
        unsigned char* out = static_cast<unsigned char*>(malloc(targetSize ? targetSize : 1));
        unsigned int written = 0, consumed = 0;
        const int status = c->Convert(targetSize ? out : nullptr, &written, targetSize,
                                      in.empty() ? nullptr : in.data(), inLength, &consumed);
        free(out);
        check(validStatus(status));
        if (status == NLS_PARAM_ERROR)
            break;
        check(written <= targetSize && consumed <= inLength);
        if (status == NLS_SUCCESS)
            check(consumed == inLength);
        // The size a single converter asks for is enough for the whole
        // source; it stops early only at a 0 byte (decoders) or before an
        // odd last byte (encoders).
        if (single && askedSize && status == NLS_RESULT_TRUNCATED) {
            if (c->Direction() == TEncodingConverter::kToUnicode)
                check(in[consumed] == 0);
            else
                check(consumed + 1 == inLength);
        }
        pos += consumed;
        if (pos == length && status == NLS_SUCCESS)
            break;
        if (consumed == 0)
            ++pos;  // skip what cannot be converted, as a caller would
    }
    c->ReleaseEncodingConverter();
    return 0;
}
