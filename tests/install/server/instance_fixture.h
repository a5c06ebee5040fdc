// Shared set-up of the server instance tests: a scratch server root (the
// shared fixture) and a record filled by set_defaults for the machine
// www.example.com, so the instance is https-www.
#ifndef OST_TEST_INSTALL_SERVER_INSTANCE_FIXTURE_H
#define OST_TEST_INSTALL_SERVER_INSTANCE_FIXTURE_H

#include "driver/server_config.h"
#include "server_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ost_test {

// A record filled by set_defaults for www.example.com in a server root,
// with the server user nobody. set_defaults allocates server_id and
// doc_root for the life of the process; the test releases them.
class DefaultRecord {
public:
    explicit DefaultRecord(ServerRoot &sr);
    ~DefaultRecord();
    DefaultRecord(const DefaultRecord &) = delete;
    DefaultRecord &operator=(const DefaultRecord &) = delete;

    server_config_s cf{};

private:
    char *allocated_id_;
    char *allocated_doc_root_;
};

class InstanceTest : public ::testing::Test {
protected:
    // Replaces every "@R@" of text with the server root.
    std::string fill(const std::string &text) const;

    // The directories and empty backups.conf installServer makes before it
    // opens the tree.
    void prepare_instance();
    // prepare_instance(), then the tree opened for update.
    ADM_bkTree *open_tree();

    ServerRoot sr;
    DefaultRecord record{sr};
    server_config_s &cf = record.cf;
};

// One file as registered with the backup tree: backup name, path relative
// to the server root, live path without its line end.
struct Registered {
    std::string name;
    std::string path;
    std::string live;
};

// backups.conf after registering files in this order into an empty tree of
// the instance (https-www unless named) and closing it: the header, one line
// per file with the working copy's modification time, and one tag per
// registration at the time of that file's first numbered copy in the
// instance's conf_bk.
std::string expected_backups_conf(const ServerRoot &sr, const std::vector<Registered> &files,
                                  const std::string &instance = "https-www");

// A result message as text, "(null)" for success.
inline std::string message(const char *m) { return m ? m : "(null)"; }

// A TCP port nothing listens on right now, as text.
std::string free_port();

// Owner uid of a path, or -1.
long owner_of(const std::string &path);

} // namespace ost_test

#endif
