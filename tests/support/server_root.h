/*
 * server_root.h — a scratch server root for install tests.
 *
 * ServerRoot builds, in a fresh temporary directory, the tree that the
 * product's installer leaves behind before any install step runs, with
 * stand-ins for the product files that the install operations start or
 * copy:
 *
 *   bin/https/perl/perl                  records each argument vector to
 *                                        perl-runs (next to the server root),
 *                                        then runs /usr/bin/perl on them
 *   bin/https/bin/createIndex            index-list script: notes "begin ARGS"
 *                                        and, a moment later, "end ARGS" in
 *                                        index-runs, so overlapping runs show
 *   bin/https/install/misc/makeScript    script generator:
 *                                        makeScript KEY=VALUE... TEMPLATE OUTPUT
 *                                        fills every %KEY% of the template
 *   bin/https/install/misc/{start,stop,restart}  its templates
 *   bin/https/install/misc/rotate        log rotation script
 *   bin/https/install/misc/mime.types    MIME types file
 *   bin/https/install/misc/docs.lst      sample page list (a comment line, an
 *                                        empty line, and a last line without
 *                                        a line end) and the pages it names
 *   bin/https/install/misc/{dsgw*.conf,certmap.conf}  directory gateway and
 *                                        certificate mapping files
 *   setup/, https-admserv/               empty directories
 *
 * The server root's own name holds a blank and shell characters, so any
 * step that lets a shell see a path breaks visibly. The recordings live
 * beside the server root, not in it, so they never show up in a listing
 * of the tree. The destructor removes everything.
 *
 * Tests may replace any stand-in with write(), e.g. a generator that fails.
 */
#ifndef OST_TEST_SUPPORT_SERVER_ROOT_H
#define OST_TEST_SUPPORT_SERVER_ROOT_H

#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

namespace ost_test {

class ServerRoot {
public:
    // The name of the server root directory inside base().
    static const char *const kRootName;

    ServerRoot();
    ~ServerRoot();
    ServerRoot(const ServerRoot &) = delete;
    ServerRoot &operator=(const ServerRoot &) = delete;

    // The temporary directory that holds the server root and the recordings.
    const std::string &base() const { return base_; }
    // The server root (absolute, no trailing slash).
    const std::string &root() const { return root_; }
    // root() + "/" + rel; an absolute rel is returned as it is.
    std::string path(const std::string &rel) const;

    // A mutable C string copy owned by the fixture (for record fields).
    char *keep(const std::string &text);
    // keep(root()).
    char *root_c() { return keep(root_); }

    // Writes a file (parents created, mode set exactly).
    void write(const std::string &rel, const std::string &content, mode_t mode = 0644) const;
    // Creates a directory and its parents (mode set exactly on the last).
    void mkdir(const std::string &rel, mode_t mode = 0755) const;
    // Removes a file or a whole tree; absent is fine.
    void remove(const std::string &rel) const;
    bool exists(const std::string &rel) const;   // lstat succeeds
    std::string read(const std::string &rel) const;  // "" when unreadable
    mode_t mode(const std::string &rel) const;   // permission bits, or -1 cast
    // Sorted relative paths of everything below rel ("" = the root).
    std::vector<std::string> list(const std::string &rel = "") const;

    // Argument vectors the perl stand-in was started with (program name
    // left out), in order.
    std::vector<std::vector<std::string>> perl_runs() const;
    // The raw recording: one line per run, each argument in brackets,
    // separated by one blank: "[arg1] [arg2]\n".
    std::string perl_runs_text() const;
    // The index-list script's own record: "begin -a ROOT\nend -a ROOT\n..."
    std::string index_runs_text() const;
    // The index_runs_text() a complete createIndexList produces.
    std::string expected_index_runs() const;
    // The perl runs createIndexList makes: {createIndex, -a, root}, {.., -s, ..}.
    std::vector<std::vector<std::string>> expected_index_perl_runs() const;
    // Forgets both recordings.
    void clear_runs() const;

private:
    void populate();

    std::string base_;
    std::string root_;
    std::deque<std::string> kept_;
};

// Reads a whole file; "" when it cannot be read.
std::string read_file(const std::string &path);
// Writes a whole file with the mode, parents not created; false on failure.
bool write_file(const std::string &path, const std::string &content, mode_t mode = 0644);

// Names in dir that begin with prefix.
std::vector<std::string> entries_with_prefix(const std::string &dir, const std::string &prefix);
// Names in dir beginning with prefix that were not in before and are still
// there after up to two seconds: what this process left behind, not the
// short-lived files of tests running beside it (/tmp and /var/tmp are shared).
std::vector<std::string> left_behind(const std::string &dir, const std::string &prefix,
                                     const std::vector<std::string> &before);

}  // namespace ost_test

#endif
