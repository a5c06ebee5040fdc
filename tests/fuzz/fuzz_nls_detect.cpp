// The detector objects of the catalogue (UTF-8, Shift_JIS, EUC-JP,
// ISO-2022-JP) on arbitrary bytes in an exact-size buffer. Each must
// answer with a status code, fill the record only with what its contract
// allows, and name its encoding within the 64 bytes a caller gives it.
// The detection functions themselves are driven by fuzz_nls_utf.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nls/algofact.h"
#include "nls/nlsstatus.h"

namespace {

TEncodingDetector* (*const kFactories[])(void) = {
    NEWUTF8ENCODINGDETECTOR, NEWSHIFTJISDETECTOR, NEWEUCJPDETECTOR, NEWJISDETECTOR,
};

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TEncodingDetector* d = kFactories[data[0] % 4]();
    if (d == nullptr)
        return 0;
    const unsigned int length = static_cast<unsigned int>(size - 1);
    // Exact size: no read past the length.
    char* buffer = static_cast<char*>(malloc(length ? length : 1));
    if (length)
        memcpy(buffer, data + 1, length);

    char* name = static_cast<char*>(malloc(64));
    check(d->DetectorEncoding(name) == name);
    check(memchr(name, 0, 64) != nullptr);
    free(name);

    _NLS_AUTO_DETECT_RESULT r = {nullptr, 0, 0, 0};
    const int status = d->DetectBufferEncoding(length ? buffer : nullptr, length, &r);
    check(status == NLS_SUCCESS || status == NLS_PARAM_ERROR);
    if (status == NLS_SUCCESS) {
        // Counts of sequences and escapes: never more than there are bytes.
        check(r.hits <= length);
        check(r.invalid <= 1);
        if (r.name != nullptr)
            check(strlen(r.name) < 64);
    }
    check(d->DetectBufferEncoding(buffer, length, nullptr) == NLS_PARAM_ERROR);
    free(buffer);
    d->ReleaseEncodingDetector();
    return 0;
}
