#pragma once

#include <QString>

// File-name operations the application adds to path strings. A null QString
// stands for "no result".
namespace rzstring {

// The destination of `path` when it is a symbolic link (one level: a link to
// a link gives the second link; a relative destination is taken from the
// link's folder), else `path` itself. A link that cannot be read is reported
// to the user and `path` is returned.
QString stringByResolvingAliasesOrSymlinksInPath(const QString &path);

// `pathTemplate` with its trailing "X" characters replaced so that it names a
// new file, which is created (empty, owner-only) before the name is returned,
// so no other process can take the name or plant a link there in between.
// Null when the template has no trailing "X" or no file could be created.
QString randomFileNameInPath(const QString &pathTemplate);

// A new universally unique identifier in its standard text form.
QString UUIDString();

// `path` when nothing exists there, else uniquePathAfterCurrentPath(path).
QString uniquePath(const QString &path);

// The first free "Name N.ext" (N = 1 ... 999) in the folder of `path`; a name
// without an extension, and a folder (`isFolder`), get "Name N". Null when all
// 999 names are taken or `path` names no item.
QString uniquePathAfterCurrentPath(const QString &path, bool isFolder = false);

} // namespace rzstring
