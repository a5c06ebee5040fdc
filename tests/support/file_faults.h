/*
 * file_faults.h — making the install library's file-system calls fail on
 * demand, for tests.
 *
 * While a FileFaults lives, every call the library's file writer and
 * ownership walks make through their table of system calls is counted by
 * kind, and a test can make "the 2nd write from now" fail with ENOSPC, or
 * run a hook just before "the 5th fstatat" (to swap a directory for a link
 * at a chosen step, say). Counting starts at the construction; the table
 * is put back by the destructor. Only one FileFaults may live at a time.
 */
#ifndef OST_TEST_SUPPORT_FILE_FAULTS_H
#define OST_TEST_SUPPORT_FILE_FAULTS_H

#include <cerrno>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ost_test {

// The calls of the table, one per entry.
enum class FsCall {
    open_at, read, write, fsync, close, rename_at, unlink_at, stat_at, fstat, fchown, chown_at, fchmod,
    mkdir_at, futimens, count
};

// "openat", "write", ... (the C library's names).
const char *call_name(FsCall call);
inline void PrintTo(FsCall call, std::ostream *os) { *os << call_name(call); }

class FileFaults {
public:
    FileFaults();
    ~FileFaults();
    FileFaults(const FileFaults &) = delete;
    FileFaults &operator=(const FileFaults &) = delete;

    // The nth call of that kind (1: the next one) fails with error instead
    // of being made. A failed close still closes the descriptor, as a close
    // that reports a lost write does.
    FileFaults &fail(FsCall call, int nth, int error);
    // Every call of that kind from the nth on fails with error.
    FileFaults &fail_from(FsCall call, int nth, int error);
    // Runs hook just before the nth call of that kind, which then goes on.
    FileFaults &before(FsCall call, int nth, std::function<void()> hook);
    // A full disk under one file: every write to a descriptor opened for
    // the file named name (or for a temporary the writer makes beside it)
    // fails with error.
    FileFaults &full_disk_for(const std::string &name, int error = ENOSPC);
    // Calls of that kind made (or failed) so far.
    int calls(FsCall call) const;
    // The FileFaults alive now, or null.
    static FileFaults *current();

    // Internal to the wrappers: counts the call and returns the error it
    // must fail with, 0 to make it.
    int step(FsCall call);
    void opened(int fd, const char *path);
    void closed(int fd);
    int write_error(int fd) const;

private:
    struct Rule {
        FsCall call;
        int nth;
        bool onwards;
        int error;
        std::function<void()> hook;
    };
    std::vector<Rule> rules_;
    std::vector<std::pair<std::string, int>> full_;  // file name, error
    std::map<int, int> full_fds_;                     // descriptor, error
    int counts_[static_cast<int>(FsCall::count)] = {};
};

}  // namespace ost_test

#endif
