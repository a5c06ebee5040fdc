/*
 * defaults.cpp — set_defaults: the default values of a server_config_s and
 * the installed flags read from the server root's package registry.
 *
 * The registry setup/installed.pkg holds eight numbers, each followed by a
 * colon, in component order ("1:1:0:0:0:0:0:0:"). Not here: writing the
 * registry (package_registry.cpp) and checking a record (sanity.cpp).
 */
#include "driver/server_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Reads the package registry into installed[]; a number that cannot be read
 * leaves its entry (and every later one) as it was. */
void read_installed(const char *server_root, int *installed)
{
    // sizeof counts the literal's terminating null, so n covers the root, the suffix and the
    // terminator: "/srv" gives 4 + 21 = 25 bytes.
    size_t n = strlen(server_root) + sizeof "/setup/installed.pkg";
    char *path = static_cast<char *>(malloc(n));
    if (!path)
        return;
    snprintf(path, n, "%s/setup/installed.pkg", server_root);
    FILE *registry = fopen(path, "r");
    free(path);
    // Without a registry file, installed[] keeps what the caller put there, which is all zeros for
    // a zero-filled record.
    if (!registry)
        return;
    for (int i = 0; i < COMPONENT_COUNT; i++) {
        long value;
        // The colon in the format consumes the separator so that the next pass starts at a number.
        // With "1:1:" the third read fails and entries 2 to 7 stay untouched.
        if (fscanf(registry, "%ld:", &value) != 1)
            break;
        installed[i] = static_cast<int>(value);
    }
    fclose(registry);
}

} // namespace

// The record ends up holding three kinds of text: string literals, the caller's own pointers, and
// the allocated server_id and doc_root. Those two and installed[] are skipped when their input is
// null, hence the need for a zero-filled record.
extern "C" void set_defaults(char *server_root, char *machine_name, server_config_s *cf)
{
    if (!cf)
        return;
    cf->server_type = "https";
    cf->product_name = "Vostrana Ostravelle Server";
    cf->server_root = server_root;
    cf->server_name = machine_name;

    if (machine_name) {
        const char *dot = strchr(machine_name, '.');
        cf->server_id = strndup(machine_name, dot ? static_cast<size_t>(dot - machine_name)
                                                     : strlen(machine_name));
    }

    cf->bind_address = nullptr;
    cf->second_port_number = 8888;
    // The field is a plain char pointer but holds a literal here, so it must be replaced, never
    // written through or freed.
    cf->port = const_cast<char *>("80");
    cf->port_number = 80;
    cf->server_user = nullptr;
    cf->admin_user = nullptr;
    cf->admin_password = nullptr;
    cf->jre_dir = nullptr;
    cf->jdk_dir = nullptr;
    cf->orb_dir = nullptr;

    // registerPackage rewrites the whole registry from this array, so the entries loaded here are
    // what keeps earlier registrations.
    if (server_root)
        read_installed(server_root, cf->installed);
    for (int i = 0; i < COMPONENT_COUNT; i++)
        cf->selected[i] = 0;

    cf->dns = "off";
    cf->mta_host = "localhost";
    cf->security = "off";
    // Zero lets installJC do its work; it returns at once for an added instance.
    cf->new_instance = 0;
    cf->ldap_base_dn = nullptr;
    cf->ldap_url = nullptr;
    cf->ldap_bind_dn = nullptr;
    cf->ldap_bind_password = nullptr;
    cf->cert_file = nullptr;
    cf->key_file = nullptr;
    cf->ciphers = nullptr;
    cf->ssl3_ciphers = nullptr;
    cf->acl_file = nullptr;
    cf->reserved1 = nullptr;

    if (server_root) {
        // The result is absolute only if server_root is, and sanity_check refuses a relative one
        // for a server step.
        size_t n = strlen(server_root) + sizeof "/docs";
        cf->doc_root = static_cast<char *>(malloc(n));
        if (cf->doc_root)
            snprintf(cf->doc_root, n, "%s/docs", server_root);
    }

    cf->load_objects = "obj.conf";
    cf->root_object = "default";
    cf->error_log = nullptr;
    cf->kestal_extra = nullptr;
    // Holds the addresses of the fields, so the loop below clears the record itself; a new
    // override must be listed here to get its null default.
    char **overrides[] = {
        &cf->obj_init_clf,        &cf->obj_flex_init,       &cf->obj_load_types,
        &cf->reserved2,           &cf->obj_init_extra,      &cf->obj_qx_icons,
        &cf->obj_tz_icons,        &cf->obj_document_root,   &cf->obj_nametrans_extra,
        &cf->reserved3,           &cf->obj_find_pathinfo,   &cf->obj_find_index,
        &cf->obj_pathcheck_extra, &cf->obj_type_by_extension, &cf->obj_force_type,
        &cf->obj_objecttype_extra, &cf->obj_imagemap,       &cf->obj_index_common,
        &cf->obj_send_file,       &cf->obj_service_extra,   &cf->obj_common_log,
        &cf->obj_flex_log,        &cf->obj_addlog_text,     &cf->obj_default_extra,
        &cf->obj_cgi_force_type,  &cf->obj_send_cgi,        &cf->obj_cgi_extra,
        &cf->obj_trailer};
    for (char **field : overrides)
        *field = nullptr;
}
