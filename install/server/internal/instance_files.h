/*
 * instance_files.h — small tools shared by the writers of a server
 * instance's files (kestal.conf, obj.conf, ACL files, sample pages, WAI
 * environment file) and by installServer. Not part of the exported API.
 *
 * Every file is written whole through InstanceFile, which hands it to the
 * library's file writer (conf/internal/file_writer.h): the content goes to
 * a temporary beside the file and replaces it only once complete, so a
 * full disk leaves the previous file whole and is reported with the same
 * message as a file that could not be opened.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_INTERNAL_INSTANCE_FILES_H
#define OSTRAVELLE_INSTALL_SERVER_INTERNAL_INSTANCE_FILES_H

#include "conf/internal/file_writer.h"

#include <cstdio>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define OST_SERVER_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define OST_SERVER_PRINTF(f, a)
#endif

namespace ost_server {

/* printf into a std::string of whatever length the text needs. */
std::string format(const char *fmt, ...) OST_SERVER_PRINTF(1, 2);

/* A text for %s: the empty text for a null field, so that a record filled
 * without set_defaults never hands printf a null pointer. */
inline const char *text(const char *s) { return s ? s : ""; }

/* One output file, begun by open() and put in place by close(); until
 * then the file keeps what it had. Writes after the first failure are
 * dropped; close() reports the first error number seen (open, write,
 * fsync, close or rename), 0 when all went well. A new file gets mode 0644
 * unless the options say otherwise. */
class InstanceFile {
public:
    InstanceFile() = default;
    InstanceFile(const InstanceFile &) = delete;
    InstanceFile &operator=(const InstanceFile &) = delete;
    ~InstanceFile();

    /* False (and error() set) when the file cannot be opened. */
    bool open(const std::string &path, const ost_fs::WriteOptions &options = ost_fs::WriteOptions());
    /* Formatted text; the format must come from this program. */
    void print(const char *fmt, ...) OST_SERVER_PRINTF(2, 3);
    /* Text written exactly as it is: no format interpretation. */
    void put(const char *s);
    void put(const std::string &s) { put(s.c_str()); }
    /* 0, or the first error number. The file is closed in every case. */
    int close();
    int error() const { return open_ ? writer_.error() : error_; }

private:
    ost_fs::FileWriter writer_;
    bool open_ = false;
    int error_ = 0;
};

/* Writes text as the whole of path; 0 or an error number. */
int write_whole_file(const std::string &path, const char *text);

/* The message every writer gives for a file it could not write:
 * "Cannot write to %s (%s)", in the formatError buffer. */
const char *cannot_write(const std::string &path, int error);

/* Reads one line of any length, line end included when there is one.
 * False at end of file with nothing read. */
bool read_line(std::FILE *fp, std::string &line);

/* Starts program with exactly these arguments (argv[0] first), without a
 * shell, and waits for it. The exit status, or -1 when it could not be
 * started or did not exit normally. */
int run_program(const std::vector<std::string> &argv);

} // namespace ost_server

#endif
