// set_defaults: the record's default values and the package registry read.
#include "driver/server_config.h"
#include "server_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using ost_test::ServerRoot;

namespace {

struct Filled {
    server_config_s cf;
    Filled(char *root, char *name)
    {
        memset(&cf, 0, sizeof cf);
        set_defaults(root, name, &cf);
    }
    ~Filled()
    {
        free(cf.server_id);
        free(cf.doc_root);
    }
};

TEST(SetDefaults, FillsEveryField)
{
    char root[] = "/opt/srv";
    char name[] = "host.example.com";
    // Every byte set first: set_defaults must give each field its value.
    server_config_s cf;
    memset(&cf, 0x5a, sizeof cf);
    // The zeros expected below for installed come from here when there is no registry to read, so
    // this test does not show that set_defaults clears the array itself.
    memset(cf.installed, 0, sizeof cf.installed);
    set_defaults(root, name, &cf);
    EXPECT_STREQ(cf.server_type, "https");
    EXPECT_STREQ(cf.product_name, "Vostrana Ostravelle Server");
    // Compares addresses, not texts: the record borrows the caller's root and name buffers,
    // whereas server_id and doc_root are separate allocations.
    EXPECT_EQ(cf.server_root, root);
    EXPECT_EQ(cf.server_name, name);
    EXPECT_STREQ(cf.server_id, "host");
    EXPECT_STREQ(name, "host.example.com");
    EXPECT_STREQ(cf.port, "80");
    EXPECT_EQ(cf.port_number, 80);
    EXPECT_EQ(cf.second_port_number, 8888);
    EXPECT_STREQ(cf.dns, "off");
    EXPECT_STREQ(cf.mta_host, "localhost");
    EXPECT_STREQ(cf.security, "off");
    EXPECT_STREQ(cf.doc_root, "/opt/srv/docs");
    EXPECT_STREQ(cf.load_objects, "obj.conf");
    EXPECT_STREQ(cf.root_object, "default");
    EXPECT_EQ(cf.new_instance, 0);
    for (int i = 0; i < COMPONENT_COUNT; i++) {
        EXPECT_EQ(cf.installed[i], 0) << i;
        EXPECT_EQ(cf.selected[i], 0) << i;
    }
    char *nulls[] = {cf.bind_address, cf.server_user, cf.admin_user, cf.admin_password, cf.jre_dir,
                     cf.jdk_dir, cf.orb_dir, cf.cert_file, cf.key_file, cf.ciphers, cf.ssl3_ciphers,
                     cf.acl_file, cf.reserved1, cf.error_log, cf.kestal_extra, cf.ldap_base_dn,
                     cf.ldap_url, cf.ldap_bind_dn, cf.ldap_bind_password};
    for (char *field : nulls)
        EXPECT_EQ(field, nullptr);
    // Every obj.conf override, from obj_init_clf to obj_trailer.
    for (char **field = &cf.obj_init_clf; field <= &cf.obj_trailer; field++)
        EXPECT_EQ(*field, nullptr) << (field - &cf.obj_init_clf);
    free(cf.server_id);
    free(cf.doc_root);
}

TEST(SetDefaults, ServerIdIsTheNameUpToItsFirstDot)
{
    // A name without a dot is taken whole, and a dot in first place gives an empty identifier, not
    // a null one.
    const std::pair<const char *, const char *> cases[] = {
        {"host.example.com", "host"}, {"localhost", "localhost"}, {"a.b.c", "a"}, {".lead", ""}, {"", ""}};
    for (const auto &c : cases) {
        std::string name = c.first;
        char root[] = "/r";
        Filled f(root, &name[0]);
        EXPECT_STREQ(f.cf.server_id, c.second) << c.first;
        EXPECT_EQ(f.cf.server_name, &name[0]);
        // Cutting the name at its dot must happen in the copy: the caller's "a.b.c" stays as it
        // was while server_id becomes "a".
        EXPECT_EQ(name, c.first);
    }
}

struct RegistryCase {
    const char *what;
    const char *content; // null: no registry file
    std::vector<int> installed;
};

// Names each case by its description: the default printer shows the raw
// bytes of the pointers, which differ from run to run.
void PrintTo(const RegistryCase &c, std::ostream *os) { *os << c.what; }

class Registry : public testing::TestWithParam<RegistryCase> {};

TEST_P(Registry, ReadIntoInstalled)
{
    const RegistryCase &c = GetParam();
    ServerRoot root;
    // A null content creates no file, while an empty string creates an empty one; both cases must
    // leave the flags at zero.
    if (c.content)
        root.write("setup/installed.pkg", c.content);
    Filled f(root.root_c(), root.keep("h.example.com"));
    EXPECT_EQ(std::vector<int>(f.cf.installed, f.cf.installed + COMPONENT_COUNT), c.installed) << c.what;
}

// Flags that are not read keep the zero that Filled put there. So "1:" sets index 0 and leaves the
// other seven, and "1:x:1:" stops at the x, which leaves index 2 at 0 although a 1 follows.
INSTANTIATE_TEST_SUITE_P(
    Files, Registry,
    testing::Values(RegistryCase{"two set", "1:0:0:1:0:0:0:0:", {1, 0, 0, 1, 0, 0, 0, 0}},
                    RegistryCase{"short file", "1:", {1, 0, 0, 0, 0, 0, 0, 0}},
                    RegistryCase{"no file", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
                    RegistryCase{"empty file", "", {0, 0, 0, 0, 0, 0, 0, 0}},
                    RegistryCase{"blanks and line ends before numbers", " 1:\n0:\t1:", {1, 0, 1, 0, 0, 0, 0, 0}},
                    RegistryCase{"garbage stops reading", "1:x:1:", {1, 0, 0, 0, 0, 0, 0, 0}},
                    RegistryCase{"extra numbers ignored", "1:1:1:1:1:1:1:1:1:1:", {1, 1, 1, 1, 1, 1, 1, 1}},
                    RegistryCase{"all registered", "1:1:1:1:1:1:1:1:", {1, 1, 1, 1, 1, 1, 1, 1}}));

} // namespace
