/*
 * instance_files.cpp — the file, line and program tools of the server
 * instance writers (see internal/instance_files.h). Nothing here is
 * exported.
 */
#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"

#include "install/util/install_helpers.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace ost_server {

std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the writing pass needs its own copy, taken beforehand.
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // vsnprintf also writes a terminating null: for "a%d" with 12, n is 3, the buffer gets 4
        // bytes and is then cut back to 3. An empty or failed result leaves out empty.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

InstanceFile::~InstanceFile() = default;

bool InstanceFile::open(const std::string &path, const ost_fs::WriteOptions &options)
{
    error_ = writer_.open(path.c_str(), options);
    open_ = error_ == 0;
    return open_;
}

void InstanceFile::print(const char *fmt, ...)
{
    if (!open_)
        return;
    va_list ap;
    va_start(ap, fmt);
    writer_.vprint(fmt, ap);
    va_end(ap);
}

void InstanceFile::put(const char *s)
{
    if (open_)
        writer_.put(s);
}

int InstanceFile::close()
{
    // After a failed open this repeats the open's error; a file never opened, or already closed
    // successfully, gives EBADF.
    if (!open_)
        return error_ ? error_ : EBADF;
    open_ = false;
    error_ = writer_.commit();
    return error_;
}

int write_whole_file(const std::string &path, const char *text)
{
    InstanceFile f;
    if (!f.open(path))
        return f.error();
    f.put(text);
    return f.close();
}

const char *cannot_write(const std::string &path, int error)
{
    return formatError(kCannotWriteTo, path.c_str(), std::strerror(error));
}

bool read_line(std::FILE *fp, std::string &line)
{
    line.clear();
    char chunk[1024];
    // fgets takes at most 1023 characters a round, so a longer line is joined from several chunks.
    // A last line without a line end still returns true, and the next call returns false.
    while (std::fgets(chunk, sizeof chunk, fp)) {
        line += chunk;
        if (!line.empty() && line.back() == '\n')
            return true;
    }
    return !line.empty();
}

int run_program(const std::vector<std::string> &argv)
{
    if (argv.empty())
        return -1;
    // The pointers borrow the strings of argv, which outlive the spawn; the closing null marks the
    // end of the list.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    // Flush our own buffered output so the child does not inherit it.
    std::fflush(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal caught while waiting interrupts waitpid with EINTR; without the retry a running
    // child would be reported as failed.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace ost_server
