// The stream form of UnicodeString read from arbitrary bytes: reading must
// never trust the length field for more than the bytes that follow, a
// string read whole must write back as exactly the bytes it was read from,
// and a cut-off or negative length must leave the string bogus.
#include "unicode/unistring.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* copy = malloc(size ? size : 1);
    if (copy == nullptr)
        return 0;
    if (size)
        memcpy(copy, data, size);
    FILE* in = size ? fmemopen(copy, size, "rb") : fopen("/dev/null", "rb");
    if (in == nullptr) {
        free(copy);
        return 0;
    }
    UnicodeString s;
    s.streamIn(in);
    const long used = ftell(in);
    fclose(in);

    uint32_t declared = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        declared = (declared << 8) | data[i];
    const bool whole = size >= 4 && declared <= 0x7FFFFFFFu && (size - 4) / 2 >= declared;
    check(s.isBogus() == !whole);
    if (whole) {
        check(static_cast<uint32_t>(s.size()) == declared);
        check(used == static_cast<long>(4 + 2 * static_cast<size_t>(declared)));
        char* out = nullptr;
        size_t outSize = 0;
        FILE* back = open_memstream(&out, &outSize);
        if (back == nullptr)
            abort();
        check(s.streamOut(back));
        fclose(back);
        check(outSize == static_cast<size_t>(used) && memcmp(out, data, outSize) == 0);
        free(out);
    }
    free(copy);
    return 0;
}
