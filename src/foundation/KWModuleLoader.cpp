/*
 * Finds and loads the optional libraries and remembers what came of it. resolve() works in two
 * steps, first the module, then the function in it, and keeps each result in a table shared by the
 * whole process. A failure is kept like a success, so a missing library is not searched for again
 * until the program restarts. isLoaded() only reads the table and never loads.
 */
#include "foundation/KWModuleLoader.h"

#include "foundation/KWLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <link.h>

#include <map>
#include <memory>

namespace {

struct Module {
    // Destroying a QLibrary does not unload it, so functions already handed out outlive this table
    // at exit.
    std::unique_ptr<QLibrary> library; // null when it could not be loaded
    QHash<QByteArray, void *> functions; // null for a missing one
};

QMutex &modulesLock()
{
    static QMutex lock;
    return lock;
}

std::map<QString, Module> &modules()
{
    static std::map<QString, Module> loaded;
    return loaded;
}

QString fileName(const QString &name)
{
    // The name "network" gives libledrin_network.so.
    return QStringLiteral("libledrin_%1.so").arg(name);
}

// Called by dl_iterate_phdr for each loaded object; returning 0 asks for the next. Names that are
// empty or not absolute paths, such as the kernel's linux-vdso.so.1, name no folder and are
// skipped.
int addFolderOf(dl_phdr_info *info, size_t, void *data)
{
    const QString path = QString::fromLocal8Bit(info->dlpi_name);
    if (!path.isEmpty() && QDir::isAbsolutePath(path)) {
        auto *folders = static_cast<QStringList *>(data);
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders->contains(folder))
            folders->append(folder);
    }
    return 0;
}

} // namespace

QStringList KWModuleLoader::searchFolders()
{
    // The build puts programs in bin/ and libraries in lib/; an installed
    // program may keep them together.
    const QString programs = QCoreApplication::applicationDirPath();
    QStringList folders = {QDir::cleanPath(programs + QStringLiteral("/../lib")), programs};
    // Then wherever the program's own libraries were found.
    dl_iterate_phdr(addFolderOf, &folders);
    return folders;
}

void *KWModuleLoader::resolve(const QString &name, const char *symbol, const QString &feature)
{
    // Held while the library loads, so two threads cannot load one module twice. The lock is not
    // recursive: code that runs during loading must not call back into this class.
    QMutexLocker lock(&modulesLock());
    auto found = modules().find(name);
    if (found == modules().end()) {
        Module module;
        const QStringList folders = searchFolders();
        QString reason = QStringLiteral("not found in %1").arg(folders.join(QStringLiteral(", ")));
        for (const QString &folder : folders) {
            const QString path = folder + QLatin1Char('/') + fileName(name);
            if (!QFileInfo::exists(path))
                continue;
            auto library = std::make_unique<QLibrary>(path);
            // Every symbol at once: a module that does not fit the program
            // fails here, not in the middle of its first use.
            library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (library->load()) {
                module.library = std::move(library);
                break;
            }
            // A file that exists but does not load gives a more telling reason than the folder
            // list, and the next folder is still tried.
            reason = library->errorString();
        }
        if (!module.library)
            KWLog(QStringLiteral("%1 is not available: the library %2 could not be loaded (%3).")
                      .arg(feature, fileName(name), reason));
        found = modules().emplace(name, std::move(module)).first;
    }
    Module &module = found->second;
    if (!module.library)
        return nullptr;
    const QByteArray key(symbol);
    if (const auto known = module.functions.constFind(key); known != module.functions.constEnd())
        return *known;
    void *function = reinterpret_cast<void *>(module.library->resolve(symbol));
    if (!function)
        KWLog(QStringLiteral("%1 is not available: %2 has no %3.")
                  .arg(feature, fileName(name), QString::fromLatin1(symbol)));
    // A null is stored too, which keeps the message above from being repeated.
    module.functions.insert(key, function);
    return function;
}

bool KWModuleLoader::isLoaded(const QString &name)
{
    QMutexLocker lock(&modulesLock());
    const auto found = modules().find(name);
    return found != modules().end() && found->second.library;
}
