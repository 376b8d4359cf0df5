/*
 * Serves the browser's icons from two hashes, one per size, with lower-case keys. Both hold the
 * generic pictures before any lookup runs, because lookup() falls back on them when the source has
 * no icon. A folder node is reduced to the folder key and a file node to its name's suffix; both
 * then take the same path through lookup().
 */
#include "portfolio/RZIconImageCacheManager.h"

#include "kwpdf/KWPDFFSNode.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>

namespace {
constexpr int Large = 64;
constexpr int Small = 16;

QIcon desktopIcon(const QString &key)
{
    // Keys arrive in lower case, so the generic ones are lowered before they are compared.
    if (key == kGenericFileIconKey.toLower())
        return QFileIconProvider().icon(QFileIconProvider::File);
    if (key == kGenericFolderIconKey.toLower())
        return QFileIconProvider().icon(QFileIconProvider::Folder);
    // The name is made up, "x.pdf" for "pdf", and matched by extension alone, so no such file has
    // to exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + key, QMimeDatabase::MatchExtension);
    // The default type only means that nothing matched; a null icon lets lookup() use the generic
    // file picture.
    if (!type.isValid() || type.isDefault())
        return {};
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

// The extensions the application opens as its own documents, with its icon.
const QStringList &documentExtensions()
{
    static const QStringList extensions{QStringLiteral("pdf")};
    return extensions;
}
} // namespace

RZIconImageCacheManager &RZIconImageCacheManager::sharedManager()
{
    // Built on the first call, which makes pixmaps and so needs the QGuiApplication to exist.
    static RZIconImageCacheManager instance;
    return instance;
}

RZIconImageCacheManager::RZIconImageCacheManager() : m_source(desktopIcon)
{
    fill();
}

void RZIconImageCacheManager::setIconSource(IconSource source)
{
    // An empty source puts the desktop's back, as calling an empty std::function throws.
    m_source = source ? std::move(source) : IconSource(desktopIcon);
    m_large.clear();
    m_small.clear();
    fill();
}

void RZIconImageCacheManager::store(const QString &key, const QIcon &icon)
{
    m_large.insert(key, icon.pixmap(Large, Large));
    m_small.insert(key, icon.pixmap(Small, Small));
}

void RZIconImageCacheManager::fill()
{
    for (const QString &key : {kGenericFileIconKey.toLower(), kGenericFolderIconKey.toLower()}) {
        QIcon icon = m_source(key);
        if (icon.isNull()) {
            // Never without a picture: a plain one stands in.
            QPixmap blank(Large, Large);
            // Made at the large size, as an icon shrinks a pixmap for the small cache but does not
            // enlarge it.
            blank.fill(Qt::lightGray);
            icon = QIcon(blank);
        }
        store(key, icon);
    }
    // The application's icon as the desktop has it installed, else the one
    // the application shows.
    QIcon document = QIcon::fromTheme(QStringLiteral("ledrinpro"));
    if (document.isNull())
        document = QGuiApplication::windowIcon();
    // With neither icon, nothing is stored and "pdf" is looked up like other extensions.
    if (!document.isNull())
        for (const QString &extension : documentExtensions())
            store(extension, document);
}

QPixmap RZIconImageCacheManager::lookup(QHash<QString, QPixmap> &cache, const QString &extension, int size)
{
    // "PDF" and "pdf" share one entry; a name without a suffix, such as "README", gets the generic
    // file icon.
    const QString key = (extension.isEmpty() ? kGenericFileIconKey : extension).toLower();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QIcon icon = m_source(key);
    // An extension the desktop does not know keeps the generic icon, so it
    // is not asked again.
    const QPixmap pixmap = icon.isNull() ? cache.value(kGenericFileIconKey.toLower()) : icon.pixmap(size, size);
    cache.insert(key, pixmap);
    return pixmap;
}

QPixmap RZIconImageCacheManager::largeIconImageForExtension(const QString &extension)
{
    return lookup(m_large, extension, Large);
}

QPixmap RZIconImageCacheManager::smallIconImageForExtension(const QString &extension)
{
    return lookup(m_small, extension, Small);
}

QPixmap RZIconImageCacheManager::largeIcon(const KWPDFFSNode &node)
{
    // suffix() is what follows the last dot, so "a.tar.gz" is looked up as "gz".
    return node.isFolder() ? largeIconImageForExtension(kGenericFolderIconKey)
                           : largeIconImageForExtension(QFileInfo(node.name()).suffix());
}

QPixmap RZIconImageCacheManager::smallIcon(const KWPDFFSNode &node)
{
    return node.isFolder() ? smallIconImageForExtension(kGenericFolderIconKey)
                           : smallIconImageForExtension(QFileInfo(node.name()).suffix());
}
