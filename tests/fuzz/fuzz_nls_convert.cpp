// NLS_ConvertBuffer between arbitrary pairs of registered names, and the
// same pair as a stream with its remainder fetched afterwards. The library
// is initialised once with an empty data directory and the program's three
// static converter tables; every name the registry lists is a candidate.
// The first two input bytes pick the source and target names, the third
// the output size (below 0xF0 that many bytes, else the size the library
// asks for), the fourth how the call is made (and whether the input also
// goes through the UnicodeString conversions); the rest is the input. Output
// buffers are heap blocks of exactly the size passed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "nls/linker.h"
#include "nls/nlsenc.h"
#include "nls/nlsstatus.h"
#include "unicode/unistring.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool validStatus(int s)
{
    switch (s) {
    case NLS_SUCCESS: case NLS_RESULT_TRUNCATED: case NLS_NOMEMORY: case NLS_BAD_FROM_ENCODING:
    case NLS_BAD_TO_ENCODING: case NLS_PARAM_ERROR: case NLS_TABLE_LOAD_ERROR: case NLS_NO_CONVERTER:
    case NLS_CONVERTER_NOT_FOUND: case NLS_INVALID_INPUT: case NLS_BUFFER_TOO_SMALL:
    case NLS_INCOMPLETE_INPUT: case NLS_LIBRARY_LOAD_ERROR: case NLS_SYMBOL_NOT_FOUND:
        return true;
    default:
        return false;
    }
}

std::string scratchDir;

void removeScratch()
{
    NLS_EncTerminate();
    rmdir(scratchDir.c_str());
}

// Every source and target name of the registered pairs, and two that no
// converter has.
const std::vector<std::string>& names()
{
    static const std::vector<std::string> all = [] {
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/nlsfuzzXXXXXX" : "/tmp/nlsfuzzXXXXXX";
        if (!mkdtemp(&tmpl[0]))
            abort();
        scratchDir = tmpl;
        atexit(removeScratch);
        check(NLS_EncInitialize(nullptr, (scratchDir + "/").c_str()) == NLS_SUCCESS);
        NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_);
        NLS_RegisterStaticLibrary(_STATICLINK_QXCCK_);
        NLS_RegisterStaticLibrary(_STATICLINK_QXSB_);
        std::set<std::string> found;
        NLS_EnumerationHandle list = nullptr;
        check(NLS_NewEncodingConverterEnumeration("*", "*", &list) == NLS_SUCCESS);
        unsigned int count = 0;
        NLS_CountEncodingConverters(list, &count);
        for (unsigned int i = 0; i < count; ++i) {
            char source[64], target[64];
            if (NLS_GetEncodingConverterListItem(list, i, source, target) == NLS_SUCCESS) {
                found.insert(source);
                found.insert(target);
            }
        }
        NLS_DeleteEncodingConverterEnumeration(list);
        check(found.size() > 10);
        std::vector<std::string> v(found.begin(), found.end());
        v.push_back("latin1");
        v.push_back("x-no-such-encoding");
        return v;
    }();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const std::vector<std::string>& n = names();
    const char* source = n[data[0] % n.size()].c_str();
    const char* target = n[data[1] % n.size()].c_str();
    const unsigned int length = static_cast<unsigned int>(size - 4);
    // Exact-size input: a read past its length is caught.
    unsigned char* input = static_cast<unsigned char*>(malloc(length ? length : 1));
    if (length)
        memcpy(input, data + 4, length);

    unsigned int outputSize = data[2];
    if (data[2] >= 0xF0) {
        outputSize = NLS_GetResultBufferSize(input, length, source, target);
        if (outputSize == 0 || outputSize > (1u << 20))
            outputSize = data[2] & 0x0F;
    }
    unsigned char* output = static_cast<unsigned char*>(malloc(outputSize ? outputSize : 1));

    unsigned int written = 0;
    if ((data[3] & 1) == 0) {
        const int status = NLS_ConvertBuffer(source, target, input, length, output, outputSize, &written);
        check(validStatus(status));
        check(written <= outputSize);
    } else {
        NLS_ConverterHandle handle = nullptr;
        const int made = NLS_NewEncodingConverter(source, target, &handle);
        check(validStatus(made));
        if (made == NLS_SUCCESS) {
            check(handle != nullptr);
            const int status = NLS_ConvertStreamBuffer(handle, input, length, output, outputSize, &written);
            check(validStatus(status));
            check(written <= outputSize);
            // Fetch the remainder in pieces of the same size until it is
            // gone or nothing moves.
            for (int round = 0; round < 16; ++round) {
                unsigned int left = 0;
                check(NLS_GetConversionOverflowSize(handle, &left) == NLS_SUCCESS);
                if (left == 0 || outputSize == 0)
                    break;
                unsigned int more = 0;
                const int again = NLS_ConverterGetOverflow(handle, output, outputSize, &more);
                check(validStatus(again));
                check(more <= outputSize);
                if (again < 0 || more == 0)
                    break;
            }
            unsigned int rem = 0;
            NLS_GetConversionRemSize(handle, &rem);
            check(NLS_DeleteEncodingConverter(handle) == NLS_SUCCESS);
        } else {
            check(handle == nullptr);
        }
    }

    // The input up to its first 0 byte as a string of the source encoding,
    // written back in the target encoding.
    if (data[3] & 2) {
        std::string text(reinterpret_cast<const char*>(input), length);
        text.resize(strlen(text.c_str()));
        UnicodeString u(text.c_str(), source);
        if (u.isBogus())
            check(static_cast<size_t>(u.size()) == text.size());
        char* back = u.toCString(target);
        check(back != nullptr);
        delete[] back;
    }

    // Detection over the same input, into a result list of a picked size.
    const unsigned int maximum = data[3] >> 5;
    _NLS_AUTO_DETECT_RESULT* results =
        static_cast<_NLS_AUTO_DETECT_RESULT*>(malloc(sizeof(_NLS_AUTO_DETECT_RESULT) * (maximum ? maximum : 1)));
    unsigned int detected = 0;
    const int d = NLS_DetectEncodingForBuffer(input, static_cast<int>(length), maximum ? results : nullptr,
                                              maximum, &detected);
    check(validStatus(d) || d == NLS_DETECTION_FAILED);
    check(detected <= maximum);

    free(results);
    free(output);
    free(input);
    return 0;
}
