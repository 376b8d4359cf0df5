#pragma once

#include <QString>
#include <QStringList>

// Features that need a heavy Qt module (sound, speech, field scripts) live in
// small libraries of their own, loaded the first time the feature is used, so
// a program that never uses one never loads the module behind it. A library
// "ledrin_<name>" is looked for next to the program's libraries; once loaded
// it stays for the life of the process. Any thread.
class KWModuleLoader {
public:
    // The function `symbol` of module `name`, loading the module on the first
    // call; null when the module or the function is missing, which is logged
    // once with `feature` ("Sound", ...) named as not available.
    static void *resolve(const QString &name, const char *symbol, const QString &feature);
    // resolve, as a function of type `Function`.
    template <class Function>
    static Function *function(const QString &name, const char *symbol, const QString &feature)
    {
        return reinterpret_cast<Function *>(resolve(name, symbol, feature));
    }
    // Whether module `name` is loaded in this process.
    static bool isLoaded(const QString &name);
    // The folders searched, in order.
    static QStringList searchFolders();
};
