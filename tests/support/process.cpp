// Child processes for tests: programs started with an argument vector, and
// code run in a forked child (optionally as another user).
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ost_test {

namespace {

// Reads both pipes to their end without letting either fill up.
void drain(int out_fd, int err_fd, std::string &out, std::string &err) {
    // Waiting on both pipes at once matters: reading one to its end first could leave the child
    // blocked on the other, full one, and neither process would move on.
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // At end of file poll may report POLLHUP without POLLIN, so that must lead to a read
            // too; the read returning 0 is what ends the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe drops out while the other
                // is still read. The read end is closed here, and run_program doesn't close it
                // again after draining.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// Folds both kinds of ending into one number, as shells do: exit(3) gives 3, death by SIGKILL (9)
// gives 137.
int decode_status(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

int wait_for(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return decode_status(wstatus);
}

bool drop_to(uid_t uid, gid_t gid) {
    // The order matters: changing groups needs the privilege that setuid gives up, so the groups
    // go first and the user last.
    if (setgroups(0, nullptr) != 0) return false;
    if (setgid(gid) != 0) return false;
    if (setuid(uid) != 0) return false;
    return geteuid() == uid && getegid() == gid;
}

}  // namespace

RunResult run_program(const std::vector<std::string> &argv, const std::string &cwd) {
    RunResult r;
    if (argv.empty()) return r;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) return r;
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }
    std::vector<char *> args;
    // The pointers refer to the strings in argv, which outlive the call. execv wants non-const
    // pointers but doesn't modify the strings.
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // With /dev/null as standard input, a program that reads it gets end of file at once and
        // doesn't wait on the terminal.
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        // Done before execv, so a relative program path is resolved against cwd. Status 126 means
        // the directory change failed, 127 that the program couldn't be started; execv doesn't
        // search PATH.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or drain would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }
    drain(out_pipe[0], err_pipe[0], r.out, r.err);
    r.status = wait_for(pid);
    return r;
}

std::string setupjre_path() { return std::string(OST_BINARY_DIR) + "/setupjre"; }

// Runs body in a forked copy of the process and passes its string back through a pipe. Changes
// body makes to memory, including test assertions it records, stay in the child, so results must
// travel in the string or the status. A uid of -1 keeps the current user and ignores gid. Status
// 125 means the user change failed, 124 that the result couldn't be written.
ChildResult in_child(const std::function<std::string()> &body, uid_t uid, gid_t gid) {
    ChildResult r;
    int p[2];
    if (pipe(p) != 0) return r;
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
    // and print it a second time at its own flush.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if (uid != (uid_t)-1 && !drop_to(uid, gid)) _exit(125);
        std::string value = body();
        const char *data = value.data();
        size_t left = value.size();
        while (left > 0) {
            ssize_t n = write(p[1], data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(124);
            data += n;
            left -= (size_t)n;
        }
        close(p[1]);
        fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the test program. It
        // doesn't flush stdio either, hence the fflush before it.
        _exit(0);
    }
    close(p[1]);
    if (pid < 0) {
        close(p[0]);
        return r;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n > 0) {
            r.value.append(buf, (size_t)n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(p[0]);
    // Waiting comes after reading to the end, since a child with a result larger than the pipe
    // holds can't exit until someone reads it.
    r.status = wait_for(pid);
    return r;
}

uid_t unprivileged_uid() {
    struct passwd *pw = getpwnam("nobody");
    return pw ? pw->pw_uid : (uid_t)65534;
}

gid_t unprivileged_gid() {
    struct passwd *pw = getpwnam("nobody");
    return pw ? pw->pw_gid : (gid_t)65534;
}

// Needs the right to change users; without it the child ends with status 125 and body never runs.
ChildResult as_ordinary_user(const std::function<std::string()> &body) {
    return in_child(body, unprivileged_uid(), unprivileged_gid());
}

ChildResult with_file_size_limit(off_t limit, const std::function<std::string()> &body) {
    return in_child([&]() -> std::string {
        struct rlimit rl;
        rl.rlim_cur = rl.rlim_max = (rlim_t)limit;
        // Without this the first write past the limit kills the child.
        signal(SIGXFSZ, SIG_IGN);
        // The limit binds only the child. With a limit of 10, a 16-byte write at the start of a
        // file stores 10 bytes, and the next one fails with EFBIG. Status 123 means the limit
        // couldn't be set.
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(123);
        return body();
    });
}

}  // namespace ost_test
