// text.cpp — a C++ program built against an installed libostravelle
// through its CMake package: the name/value facade and the Unicode string
// class, used as a program of the product would use them. Exit status 0
// when both give the expected result.
#include <ostravelle/conf/nvpair.h>
#include <ostravelle/unicode/unistring.h>

#include <cstdio>
#include <cstring>

int main()
{
    NVPair cache;
    cache.set("ServerRoot", "/opt/ostravelle");
    cache.add("Components", "jre");
    bool facade_ok = cache.get("ServerRoot") && std::strcmp(cache.get("ServerRoot"), "/opt/ostravelle") == 0 &&
                     cache.inList("Components", "JRE");

    UnicodeString name("ostravelle");
    name.toUpper();
    bool text_ok = name.size() == 10 && name.indexOf(UnicodeString("AVE")) == 4;

    std::printf("NVPair %s, UnicodeString %s\n", facade_ok ? "ok" : "FAILED", text_ok ? "ok" : "FAILED");
    return facade_ok && text_ok ? 0 : 1;
}
