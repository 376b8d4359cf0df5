#pragma once

#include "foundation/KWModuleLoader.h"

#include <QByteArray>
#include <QString>

// The desktop keyring (the freedesktop Secret Service through QtKeychain), in
// a module of its own loaded by the first secret asked for or stored, so a
// start that handles no secret does not load the keyring's libraries. Each
// call runs to its end (bounded by the session bus's own time-out).
struct RZKeyringModule {
    enum Answer {
        Done,
        NotFound,
        // No keyring answers (none running, none implemented, refused): the
        // secret store's own file stands in.
        Missing,
        Failed,
    };
    Answer (*read)(const QString &service, const QString &name, QByteArray *secret);
    Answer (*write)(const QString &service, const QString &name, const QByteArray &secret);
    Answer (*remove)(const QString &service, const QString &name);

    // The module's functions, loading it on the first call; null (logged
    // once) when it is missing.
    static const RZKeyringModule *load()
    {
        const auto functions = KWModuleLoader::function<const RZKeyringModule *()>(
            QStringLiteral("keyring"), "ledrin_keyring_module", QStringLiteral("The keyring"));
        return functions ? functions() : nullptr;
    }
};
