/*
 * convert.c — a C program built against an installed libostravelle with
 * nothing but its prefix (pkg-config or the CMake package): it starts the
 * conversion library, registers the three static converter tables,
 * converts a Latin-1 text to UTF-8 and reads a value from a parameter file.
 * Exit status 0 when both give the expected result.
 */
#include <ostravelle/conf/param_file.h>
#include <ostravelle/nls/nlsenc.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int convert_latin1(void)
{
    const unsigned char latin1[] = "Caf\xe9";
    unsigned char utf8[16];
    unsigned int written = 0;
    int status;

    /* The registry is built from the data directory (here the default:
     * $QX_NLS_DATADIRECTORY, else the current directory); the built-in
     * converters are reached through the static tables registered next. */
    NLS_EncInitialize(NULL, NULL);
    if (NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_) != NLS_SUCCESS ||
        NLS_RegisterStaticLibrary(_STATICLINK_QXCCK_) != NLS_SUCCESS ||
        NLS_RegisterStaticLibrary(_STATICLINK_QXSB_) != NLS_SUCCESS) {
        fputs("convert: cannot register the static converter tables\n", stderr);
        NLS_EncTerminate();
        return 0;
    }
    status = NLS_ConvertBuffer("ISO-8859-1", "UTF-8", latin1, 4, utf8, sizeof utf8, &written);
    NLS_EncTerminate();
    if (status != NLS_SUCCESS || written != 5 || memcmp(utf8, "Caf\xc3\xa9", 5) != 0) {
        fprintf(stderr, "convert: ISO-8859-1 to UTF-8 gave status %d, %u bytes\n", status, written);
        return 0;
    }
    printf("ISO-8859-1 \"Caf\\xe9\" is UTF-8 \"Caf\\xc3\\xa9\"\n");
    return 1;
}

static int read_parameter(const char *path)
{
    FILE *file = fopen(path, "w");
    ADM_piTree *tree;
    const char *value;
    int ok;

    if (!file)
        return 0;
    fputs("[General]\nServerRoot= /opt/ostravelle\n", file);
    fclose(file);
    tree = ADM_pi_init(path, ADM_PI_FORMAT_FREE);
    value = ADM_pi_value(tree, "ServerRoot"); /* [General] is the top level */
    ok = value && strcmp(value, "/opt/ostravelle") == 0;
    printf("ServerRoot = %s\n", value ? value : "(none)");
    ADM_pi_done(tree);
    remove(path);
    return ok;
}

int main(int argc, char **argv)
{
    const char *cache = argc > 1 ? argv[1] : "consumer.inf";
    return convert_latin1() && read_parameter(cache) ? 0 : 1;
}
