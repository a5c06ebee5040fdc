// The three registry-file readers on arbitrary bytes. The first input byte
// picks the file (0 encodings, 1 aliases, 2 Java names) or, for 3, splits
// the rest in three at the next two bytes and reads all three in order as
// the library does. A fresh registry reads each input; the record readers
// must fill their 64-byte fields (exact-size heap buffers) with terminated
// texts, a read record must be found by its keys afterwards, and the
// enumeration must keep within the lists it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "nls/nlsstatus.h"
#include "nls/reg.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// A read-only stream over a copy of the bytes (fmemopen refuses length 0).
struct Stream {
    Stream(const uint8_t* data, size_t size) : copy(nullptr), file(nullptr)
    {
        if (size == 0) {
            file = fopen("/dev/null", "rb");
            return;
        }
        copy = static_cast<char*>(malloc(size));
        if (copy == nullptr)
            return;
        memcpy(copy, data, size);
        file = fmemopen(copy, size, "rb");
    }
    ~Stream()
    {
        if (file != nullptr)
            fclose(file);
        free(copy);
    }
    char* copy;
    FILE* file;
};

struct Field {
    Field() : text(static_cast<char*>(malloc(64))) { memset(text, 'x', 64); }
    ~Field() { free(text); }
    bool terminated() const { return memchr(text, 0, 64) != nullptr; }
    char* text;
};

// The records of the text as the record readers give them.
std::vector<std::vector<std::string>> recordsOf(TEncodingRegistry& registry, const uint8_t* data,
                                                size_t size, bool encodings)
{
    std::vector<std::vector<std::string>> records;
    Stream in(data, size);
    if (in.file == nullptr)
        return records;
    Field f[5];
    for (size_t n = 0; n <= size; ++n) {
        const int got = encodings ? registry.ReadOneEncodingLine(in.file, f[0].text, f[1].text, f[2].text,
                                                                 f[3].text, f[4].text)
                                  : registry.ReadOneAliasLine(in.file, f[0].text, f[1].text);
        check(got == 0 || got == 1);
        if (got == 0)
            return records;
        std::vector<std::string> record;
        for (int i = 0; i < (encodings ? 5 : 2); ++i) {
            check(f[i].terminated());
            record.push_back(f[i].text);
        }
        records.push_back(record);
    }
    abort();  // more records than bytes: the reader does not advance
}

void readFile(TEncodingRegistry& registry, int which, const uint8_t* data, size_t size)
{
    Stream in(data, size);
    if (in.file == nullptr)
        return;
    int status;
    if (which == 0)
        status = registry.ReadEncodingRegistry(in.file);
    else if (which == 1)
        status = registry.ReadAliasRegistry(in.file);
    else
        status = registry.ReadJavaAliasRegistry(in.file);
    check(status == NLS_SUCCESS || status == NLS_NOMEMORY);

    std::vector<std::vector<std::string>> records = recordsOf(registry, data, size, which == 0);
    if (records.empty())
        return;
    const std::vector<std::string>& last = records.back();
    if (which == 0) {
        const TEncodingEntry* e = registry.FindEncoding(last[0].c_str(), last[1].c_str());
        check(e != nullptr && strcmp(e->Library(), last[2].c_str()) == 0);
        // Only converters of the program's own tables are created: a file
        // names libraries to load, and loading is not what is tested here.
        if (strcmp(e->Library(), NLS_STATIC_LIBRARY_NAME) == 0) {
            TEncodingConverter* c = registry.CreateEncodingConverter(e);
            if (c != nullptr)
                c->ReleaseEncodingConverter();
        }
    } else if (which == 1) {
        check(strcmp(registry.NormalizeEncodingName(last[0].c_str()), last[1].c_str()) == 0);
    } else {
        const TAliasEntry* a = registry.FindJavaAlias(last[0].c_str());
        check(a != nullptr && strcmp(a->Target(), last[1].c_str()) == 0);
        const TAliasEntry* r = registry.FindJavaReverseAlias(last[1].c_str());
        check(r != nullptr && strcmp(r->Target(), last[0].c_str()) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    TEncodingRegistry registry;
    check(registry.GetStatus() == NLS_SUCCESS);
    const int mode = data[0] % 4;
    const uint8_t* rest = data + 3;
    const size_t length = size - 3;
    if (mode < 3) {
        readFile(registry, mode, rest, length);
    } else {
        const size_t a = data[1] % (length + 1);
        const size_t b = a + data[2] % (length - a + 1);
        readFile(registry, 0, rest, a);
        readFile(registry, 1, rest + a, b - a);
        readFile(registry, 2, rest + b, length - b);
    }

    // Every pair, into lists of a capacity picked by the input.
    const unsigned int capacity = data[1] % 32;
    std::vector<const char*> sources(capacity ? capacity : 1), targets(capacity ? capacity : 1);
    unsigned int count = 0;
    registry.ListEncodingConverters("*", "*", sources.data(), targets.data(), capacity, &count);
    check(count == 0 || count < capacity);
    for (unsigned int i = 0; i < count; ++i)
        check(registry.FindEncoding(sources[i], targets[i]) != nullptr);
    (void)registry.EnumerateEncodingConverters("*", "*");
    return 0;
}
