#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

#include <functional>

class KWPDFFSNode;

inline const QString kGenericFileIconKey = QStringLiteral("GenericFileIcon");
inline const QString kGenericFolderIconKey = QStringLiteral("GenericFolderIcon");

// The one cache of the portfolio browser's icons: a large (64) and a small
// (16) picture per lower-case file extension. The application's own document
// icon stands for the extensions it opens; other extensions ask the desktop's
// icon theme once per extension and size. Main thread only.
class RZIconImageCacheManager {
public:
    // Where icons not cached yet come from: the desktop's icon for a key
    // (an extension, or one of the two generic keys); a null icon when the
    // desktop has none.
    using IconSource = std::function<QIcon(const QString &key)>;

    static RZIconImageCacheManager &sharedManager();

    QPixmap largeIconImageForExtension(const QString &extension);
    QPixmap smallIconImageForExtension(const QString &extension);
    // A folder's icon whatever its name; a file's by its name's extension.
    QPixmap largeIcon(const KWPDFFSNode &node);
    QPixmap smallIcon(const KWPDFFSNode &node);

    // Tests count the desktop lookups; empties the cache and fills it again.
    void setIconSource(IconSource source);

    RZIconImageCacheManager(const RZIconImageCacheManager &) = delete;
    RZIconImageCacheManager &operator=(const RZIconImageCacheManager &) = delete;

private:
    RZIconImageCacheManager();
    void fill();
    void store(const QString &key, const QIcon &icon);
    QPixmap lookup(QHash<QString, QPixmap> &cache, const QString &extension, int size);

    IconSource m_source;
    QHash<QString, QPixmap> m_large;
    QHash<QString, QPixmap> m_small;
};
