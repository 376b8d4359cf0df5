#pragma once

#include <QString>

#include <sys/types.h>

namespace platform {

// The permissions the user's umask gives what the program makes for them.
// Work in progress starts private (temporary files are 0600, temporary
// folders 0700); what is handed over at the end takes these modes.
class FileModes
{
public:
    // 0666 and 0777 less the process's umask, read without changing it
    // (setting it to learn it would race other threads).
    static mode_t newFile();
    static mode_t newFolder();
    // Gives `path`, a file or a folder with everything in it, the modes of
    // a new item; links are left alone. False when a change fails.
    static bool giveNewModes(const QString &path);
};

} // namespace platform
