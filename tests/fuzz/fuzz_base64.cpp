// Base64 decoder and the SHA-1 password comparison on arbitrary stored
// texts; encoding arbitrary bytes must decode back to the same bytes.
#include "install/admin/password.h"
#include "install/util/base64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string stored = text.c_str();  // up to the first NUL, as a C caller sees it
    std::vector<unsigned char> out(stored.size() / 4 * 3 + 3);
    int n = ost_base64::decode(stored.c_str(), out.data());
    if (n > (int)out.size()) abort();
    https_sha1_pw_cmp(const_cast<char *>("password"), &stored[0]);

    std::vector<char> enc(size / 3 * 4 + 8 + 2 * (size / 57 + 2) * 2);
    int m = ost_base64::encode(data, size, enc.data(), -1);
    if (m != (int)((size + 2) / 3 * 4)) abort();
    std::vector<unsigned char> back(size + 3);
    if (ost_base64::decode(enc.data(), back.data()) != (int)size) abort();
    if (size && memcmp(back.data(), data, size) != 0) abort();
    return 0;
}
