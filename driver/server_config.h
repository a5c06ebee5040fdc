/*
 * server_config.h — the record every install operation takes.
 *
 * A server_config_s describes one server (a web server instance or the
 * administration server) and the run that configures it. Texts are C
 * strings the record does not own. The installed/selected arrays are
 * indexed by the component table below; the same eight names in the same
 * order are used everywhere in the install library.
 *
 * Field order is part of the exported interface: other programs of the
 * product fill this record field by field.
 */
#ifndef OSTRAVELLE_DRIVER_SERVER_CONFIG_H
#define OSTRAVELLE_DRIVER_SERVER_CONFIG_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Component indexes into server_config_s.installed / .selected. */
enum {
    COMPONENT_SVRCORE = 0,
    COMPONENT_JRE = 1,
    COMPONENT_JDK = 2,
    COMPONENT_JAVA = 3,
    COMPONENT_SSJSDB = 4,
    COMPONENT_WEBPUB = 5,
    COMPONENT_SNMP = 6,
    COMPONENT_WAI = 7,
    COMPONENT_COUNT = 8
};

/* The component names in index order: "svrcore", "jre", "jdk", "java",
 * "ssjsdb", "webpub", "snmp", "wai". */
extern const char *const component_names[COMPONENT_COUNT];

struct server_config_s {
    const char *server_type;       /* "https" */
    const char *product_name;      /* "Vostrana Ostravelle Server" */
    char *server_root;
    char *server_name;
    char *server_id;               /* server_name up to its first "." */
    char *bind_address;
    char *port;                    /* "80" */
    int port_number;               /* 80; read by no operation */
    int second_port_number;        /* 8888; read by no operation */
    char *server_user;
    char *admin_user;
    char *admin_password;          /* clear text; hashed before it is stored */
    int installed[COMPONENT_COUNT];
    int selected[COMPONENT_COUNT];
    int new_instance;
    char *jre_dir;
    char *jdk_dir;
    char *orb_dir;
    const char *dns;               /* "off"; "nolog" is special */
    const char *mta_host;          /* "localhost" */
    const char *security;          /* "off" */
    char *cert_file;
    char *key_file;
    char *ciphers;                 /* null: the built-in list */
    char *ssl3_ciphers;            /* null: the built-in list */
    char *acl_file;                /* null: a generated ACL file */
    char *reserved1;
    char *doc_root;                /* "<server_root>/docs" */
    char *error_log;               /* null: the instance's logs/errors */
    char *kestal_extra;
    char *ldap_base_dn;
    char *ldap_url;
    char *ldap_bind_dn;
    char *ldap_bind_password;
    const char *load_objects;      /* "obj.conf" */
    const char *root_object;       /* "default" */
    /* obj.conf overrides: each replaces one directive's parameters or adds
     * text at one place of the instance's obj.conf. */
    char *obj_init_clf;
    char *obj_flex_init;
    char *obj_load_types;
    char *reserved2;
    char *obj_init_extra;
    char *obj_qx_icons;
    char *obj_tz_icons;
    char *obj_document_root;
    char *obj_nametrans_extra;
    char *reserved3;
    char *obj_find_pathinfo;
    char *obj_find_index;
    char *obj_pathcheck_extra;
    char *obj_type_by_extension;
    char *obj_force_type;
    char *obj_objecttype_extra;
    char *obj_imagemap;
    char *obj_index_common;
    char *obj_send_file;
    char *obj_service_extra;
    char *obj_common_log;
    char *obj_flex_log;
    char *obj_addlog_text;
    char *obj_default_extra;
    char *obj_cgi_force_type;
    char *obj_send_cgi;
    char *obj_cgi_extra;
    char *obj_trailer;
};

typedef struct server_config_s server_config_s;

typedef struct ADM_bkTree ADM_bkTree; /* install/backup */

/* Fills a zero-filled record with the defaults for server root and machine
 * name, and reads the package registry setup/installed.pkg into installed[].
 * server_root and server_name are stored as given; server_id and doc_root
 * are allocated and never released. */
void set_defaults(char *server_root, char *machine_name, server_config_s *cf);

/* Checks a record before an install step. Returns null when it passes, else
 * a message (constant, or the formatError buffer). server: nonzero for a
 * "https-" instance; component: 0 for a server, else the component index
 * (or -1), in which case only the identifier is checked. */
const char *sanity_check(server_config_s *cf, int server, int component);

/* The backup tree of the record's instance opened for update, or null when
 * its conf_bk/backups.conf does not exist. */
ADM_bkTree *getBackupTree(server_config_s *cf);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
