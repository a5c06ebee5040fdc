/*
 * Supplies the server record, an empty instance layout and the expected texts that the server
 * installation tests compare against. A record is filled with defaults for a temporary server
 * root, which has to outlive it because the record points into strings kept there. Expected index
 * texts take their times from the files on disk, so they can be built only after the installation
 * has run.
 */
#include "instance_fixture.h"

#include "install/backup/backup_tree.h"

#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ost_test {

DefaultRecord::DefaultRecord(ServerRoot &sr)
{
    set_defaults(sr.root_c(), sr.keep("www.example.com"), &cf);
    cf.server_user = sr.keep("nobody");
    // Tests replace these two fields with strings owned by the server root, so the original
    // pointers are remembered here for the destructor to free.
    allocated_id_ = cf.server_id;
    allocated_doc_root_ = cf.doc_root;
}

DefaultRecord::~DefaultRecord()
{
    std::free(allocated_id_);
    std::free(allocated_doc_root_);
}

std::string InstanceTest::fill(const std::string &text) const
{
    std::string out;
    size_t start = 0, at;
    while ((at = text.find("@R@", start)) != std::string::npos) {
        out += text.substr(start, at - start) + sr.root();
        // The search resumes after the marker in the input, so the inserted root is never searched
        // itself.
        start = at + 3;
    }
    return out + text.substr(start);
}

void InstanceTest::prepare_instance()
{
    sr.mkdir("https-www/config");
    sr.mkdir("https-www/conf_bk");
    sr.mkdir("https-www/logs");
    sr.write("https-www/conf_bk/backups.conf", "");
}

ADM_bkTree *InstanceTest::open_tree()
{
    prepare_instance();
    ADM_bkTree *tree = instADM_bk_initTree(sr.root().c_str(), sr.path("https-www/conf_bk/backups.conf").c_str(), 0, 1);
    EXPECT_NE(tree, nullptr);
    return tree;
}

static long mtime_of(const std::string &path)
{
    struct stat st;
    // A missing file gives -1, which then appears in the expected text and makes the comparison
    // fail visibly.
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long>(st.st_mtime);
}

std::string expected_backups_conf(const ServerRoot &sr, const std::vector<Registered> &files,
                                  const std::string &instance)
{
    std::string text = "backups.conf:Version 4.0\n\n";
    for (const Registered &f : files)
        text += f.name + ":" + f.path + ":1:" + std::to_string(mtime_of(sr.path(f.path))) + ":" + f.live + "\n";
    text += "\n";
    for (size_t k = 0; k < files.size(); ++k) {
        text += std::to_string(mtime_of(sr.path(instance + "/conf_bk/" + files[k].name + ".1"))) + ":";
        // Line k names every file up to k, as each registration adds one to the set: for files A
        // and B the lines are "t1:A/1::" and "t2:A/1:B/1::".
        for (size_t j = 0; j <= k; ++j)
            text += files[j].name + "/1:";
        text += ":\n";
    }
    return text + "--EOF--\n";
}

std::string free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the system choose; getsockname then tells which port it was. The socket is
    // closed before returning, so the port is free but not reserved. A failure yields "0".
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return std::to_string(port);
}

long owner_of(const std::string &path)
{
    struct stat st;
    // lstat reports the owner of a symbolic link itself, not of its target.
    if (lstat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long>(st.st_uid);
}

} // namespace ost_test
