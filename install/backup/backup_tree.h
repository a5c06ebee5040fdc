/*
 * backup_tree.h — numbered copies of an instance's configuration files and
 * the snapshots ("tags") recorded in its backups.conf.
 *
 * A tree is opened on one backups.conf; the directory that holds that file
 * is the backup directory, where the numbered copies "<name>.<version>"
 * live. Registering a file makes its first copy and a tag; a snapshot makes
 * a new copy of every registered file and a tag; expiry drops the oldest
 * tags and the copies no kept tag refers to; restore copies a numbered copy
 * back over the working file; commit copies the working files to their live
 * places. Numbered copies are written and deleted at once; backups.conf is
 * rewritten only by instADM_bk_done, and only when the tree changed.
 *
 * Every file this module writes over (numbered copies, working files on
 * restore, live files on commit, backups.conf) is written beside its
 * destination and renamed into place once complete, keeping the
 * destination's mode and owner, so a full disk or an I/O error leaves the
 * previous content whole and is reported. Two consequences of replacing
 * by rename: a destination with a second hard link is split from it (the
 * other name keeps the old content), and a commit needs write permission
 * on each live file's directory, so a committer who owns a live file but
 * cannot write its directory cannot commit it. A destination that is a
 * symbolic link is followed only when root or the committing user owns the
 * link; any other link is refused (ELOOP).
 *
 * Results: 0, or a system error number (EACCES for a read-only tree), or -1
 * where noted. Nothing here is thread-safe; a tree belongs to one thread.
 */
#ifndef OSTRAVELLE_INSTALL_BACKUP_BACKUP_TREE_H
#define OSTRAVELLE_INSTALL_BACKUP_BACKUP_TREE_H

#include <stdio.h>
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* One registered file. */
typedef struct ADM_bkFile {
    char *name;      /* backup name, unique in the tree, never holds ':' */
    char *path;      /* the path as registered (relative or absolute) */
    char *full_path; /* path, or "<server root>/<path>" when relative */
    int version;     /* newest numbered copy; 1 after registration */
    long mtime;      /* the file's modification time at its newest copy */
    char *live_path; /* where commit copies it, ending with "\n"; or null */
} ADM_bkFile;

/* One reference of a tag: file index into ADM_bkTree.files, version. */
typedef struct ADM_bkRef {
    int file;
    int version;
} ADM_bkRef;

/* One snapshot. */
typedef struct ADM_bkTag {
    long time;       /* seconds since 1970-01-01 UTC */
    int ref_count;
    ADM_bkRef *refs;
    char *comment;   /* free text ending with "\n"; "\n" when none */
} ADM_bkTag;

/* An open backup tree. */
struct ADM_bkTree {
    int state;        /* 0 read-only; 1 writable, unchanged; >1 changed */
    long disk_quota;  /* kilobytes; 0 (or less) for no limit */
    int max_tags;     /* 0 (or less) for no limit */
    char *server_root;
    char *backup_dir;
    FILE *conf;       /* backups.conf, open "r+" while writable */
    int file_count;
    ADM_bkFile *files;
    int tag_count;
    ADM_bkTag *tags;  /* oldest first */
    char *conf_path;  /* backups.conf as opened; the write-back replaces it */
};

typedef struct ADM_bkTree ADM_bkTree;

/* Called by instADM_bk_restoreToTime for each file of the snapshot. */
typedef void (*ADM_bkRestoreCallback)(void *data, ADM_bkTree *tree, int file, int version);

/* Opens the tree recorded in conf_path (backups.conf). read_only nonzero
 * loads it and closes the file; nothing is ever written back. unused is
 * ignored (callers pass 1). Null when conf_path is not an existing regular
 * file that can be opened for update, or when memory runs out. */
ADM_bkTree *instADM_bk_initTree(const char *server_root, const char *conf_path, int read_only, int unused);

/* Writes backups.conf back when the tree changed, closes it and frees the
 * tree (null is ignored). 0, or the system error number of a failed
 * write-back, in which case the previous backups.conf is left as it was. */
int instADM_bk_done(ADM_bkTree *tree);

/* Registers path (relative to the server root, or absolute) under name
 * (null: the last component of path, ':' replaced by '_'; a name in use for
 * another path gets ".1", ".2", ... appended), with live_path (where commit
 * copies it; null for none; a missing final "\n" is added), makes copy
 * <name>.1 and a tag with comment. Registering a path already registered
 * under that name returns 0 and changes nothing.
 * 0; EACCES read-only tree; EINVAL for a ':' or line end in path, a line
 * end inside live_path, or a '/' or line end in an explicit name (each
 * would make backups.conf read back wrong); ENAMETOOLONG when a composed
 * path exceeds 1023 bytes; else the error number of examining or copying
 * the file. Nothing changes on error. */
int instADM_bk_addFile(ADM_bkTree *tree, const char *name, const char *path, const char *live_path,
                       const char *comment);

/* Index of the first file entry named name (case-sensitive), or -1. */
int instADM_bk_findFile(ADM_bkTree *tree, const char *name);

/* Snapshot: a new numbered copy of every file, then a tag at the current
 * time with comment, then expiry. On a read-only tree nothing changes on
 * disk. 0, or the error number of the first file that cannot be examined
 * or copied (ENAMETOOLONG for a path over 1023 bytes, EOVERFLOW for a file
 * at the largest version); earlier files keep their new copies, and no tag
 * is made and nothing expires. */
int instADM_bk_doBackups(ADM_bkTree *tree, const char *comment);

/* Opens the tree of conf_path writable, takes a snapshot and closes it.
 * The snapshot's result, the write-back's error number when only that
 * failed, or -1 when the tree cannot be opened. */
int instADM_bk_makeBackups(const char *conf_path, const char *server_root, const char *comment);

/* Copies numbered copy <name>.<version> of file index over the file's full
 * path. Works on read-only trees; the tree is not changed. 0, EINVAL for a
 * bad index, or the error number of the failed copy. */
int instADM_bk_restoreFile(ADM_bkTree *tree, int index, int version);

/* Restores every file of the snapshot selected for time t: nothing when
 * the newest tag is older than t; else, walking back from the second-newest
 * tag to the second-oldest, the first tag whose time equals t, or the tag
 * before the first one older than t; else the oldest tag. The newest tag is
 * never selected unless it is the only one. on_error is called for each copy that fails, on_success
 * for each that succeeds; every file is tried. 1 when some copy failed and
 * on_error was given, else 0. */
int instADM_bk_restoreToTime(ADM_bkTree *tree, long t, ADM_bkRestoreCallback on_error,
                             ADM_bkRestoreCallback on_success, void *data);

/* Drops the oldest tags while over the disk quota (keeping at least one)
 * and beyond max tags, deleting copies no kept tag refers to. */
void instADM_bk_expire(ADM_bkTree *tree);

/* Store a limit; takes effect at the next snapshot or expiry. */
void instADM_bk_setQuota(ADM_bkTree *tree, long kilobytes);
void instADM_bk_setMaxTags(ADM_bkTree *tree, int count);

/* Creates (or replaces) "<dir>/<file>" as an empty backups.conf. 0, or the
 * system error number when it cannot be written. */
int instADM_bk_newConfFile(const char *dir, const char *file);

/* Copies every file that has a live path to it (relative paths below the
 * server root; a new file gets mode 0644, an existing one keeps its mode and
 * owner) with the recorded modification time. 0, or -1 for a null tree or
 * at the first copy that fails (files before it stay committed). */
int instADM_commitBackups(ADM_bkTree *tree);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
