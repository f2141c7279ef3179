#pragma once
// Files the program makes beside a file that several system users may
// share (the database): made with that file's group and permission bits,
// which the umask does not narrow, so that every user who may write the
// shared file may read and replace them too.

#include <QString>

#include <sys/types.h>

namespace kt {

// The permission bits (rwx of owner, group and others, less the execute
// bits) a file made beside like takes; fallback when like cannot be read.
mode_t SharedFileMode(const QString& like, mode_t fallback = 0644);

// Gives the open file fd the group and the permission bits of like (the
// group first: a change of group may clear bits). Nothing when like is ""
// or cannot be read; a change this user may not make is left undone.
void ShareFileLike(int fd, const QString& like);

} // namespace kt
