/*
 * process.h — running programs and code in child processes for tests.
 *
 * run_program starts a program with an argument vector (never a shell) and
 * collects its exit status, standard output and standard error.
 * in_child runs a piece of code in a forked child, optionally switched to
 * another user first (CI runs as root; the ordinary-user paths of the
 * install helpers are tested as "nobody"), and hands back the text the code
 * returned. GoogleTest assertions inside the child are not seen by the
 * parent: return what must be checked and check it in the parent.
 */
#ifndef OST_TEST_SUPPORT_PROCESS_H
#define OST_TEST_SUPPORT_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace ost_test {

struct RunResult {
    int status = -1;   // exit status; 128 + signal number when killed; -1 not started
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs argv[0] (a path) with argv; cwd "" keeps the current directory;
// stdin is /dev/null.
RunResult run_program(const std::vector<std::string> &argv, const std::string &cwd = "");

// The built setupjre of this build tree.
std::string setupjre_path();

struct ChildResult {
    int status = -1;     // the child's exit status (0 when body returned), or -1
    std::string value;   // what body returned
};

// Runs body in a forked child and returns its result. With uid/gid not -1
// the child drops every privilege to them first (supplementary groups
// cleared); when it cannot, status is 125.
ChildResult in_child(const std::function<std::string()> &body, uid_t uid = (uid_t)-1,
                     gid_t gid = (gid_t)-1);

// The unprivileged account for ordinary-user tests ("nobody", else 65534).
uid_t unprivileged_uid();
gid_t unprivileged_gid();

// in_child(body) as the unprivileged account.
ChildResult as_ordinary_user(const std::function<std::string()> &body);

// Runs body in a forked child whose file size limit is limit bytes (writes
// past it fail with EFBIG instead of killing the process).
ChildResult with_file_size_limit(off_t limit, const std::function<std::string()> &body);

}  // namespace ost_test

#endif
