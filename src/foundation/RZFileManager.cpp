/*
 * Walks a file or folder tree and hands each matching item to a block. A Walk object lives for one
 * call and carries the two sets that keep folders from being walked twice and items from being
 * offered twice. Its methods return false for both an error and a stop, and that false passes up
 * through the recursion to end the whole walk; only an error also fills in the error object.
 */
#include "foundation/RZFileManager.h"

#include "foundation/RZLocalizedString.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace rzfilemanager {

namespace {

class Walk {
public:
    // Keeps references to the types and the block, so both must outlive the walk.
    Walk(const std::optional<QStringList> &types, platform::Error *error, const FileBlock &block)
        : m_types(types), m_error(error), m_block(block)
    {
    }

    bool start(const QString &path)
    {
        const QFileInfo info(path);
        // Both sets are keyed by resolved paths, which is how an item reached directly and through
        // a link is recognised as the same one.
        const QString target = info.canonicalFilePath(); // follows links, all levels
        if (target.isEmpty())
            return fail(RZLocalizedString(QStringLiteral("The file \u201c%1\u201d could not be found.")).arg(path));
        if (!QFileInfo(target).isDir())
            return offer(target);
        m_offered.insert(target); // the starting folder is no item of its own walk
        return walkFolder(target);
    }

private:
    bool fail(const QString &message)
    {
        platform::Error::assign(m_error, platform::Error(platform::Error::CocoaDomain,
                                                         platform::Error::FileReadNoSuchFile, message));
        return false;
    }

    bool matches(const QString &path) const
    {
        if (!m_types)
            return true;
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the last extension counts, without its dot: "a.tar.gz" gives "gz". A name with no
        // dot, or with its only dot in front, gives an empty extension. The comparison is
        // case-sensitive.
        const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
        return m_types->contains(extension);
    }

    // False when the block asked to stop.
    bool offer(const QString &canonicalPath)
    {
        if (m_offered.contains(canonicalPath))
            return true;
        // Recorded before the type check, so an item that does not match is not examined again
        // either.
        m_offered.insert(canonicalPath);
        if (!matches(canonicalPath))
            return true;
        bool stop = false;
        m_block(QUrl::fromLocalFile(canonicalPath), &stop);
        return !stop;
    }

    bool walkFolder(const QString &folder)
    {
        if (m_walked.contains(folder))
            return true;
        // Marked before its entries are visited, so a link inside that leads back here returns at
        // once instead of recursing without end.
        m_walked.insert(folder);
        if (!QDir(folder).isReadable())
            return fail(RZLocalizedString(QStringLiteral("The folder \u201c%1\u201d could not be read.")).arg(folder));
        QStringList entries;
        // Hidden items are left out: no QDir::Hidden.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        while (it.hasNext())
            entries.append(it.next());
        // The listing is complete and sorted before the block sees any of it, so the order does
        // not depend on the file system.
        std::sort(entries.begin(), entries.end());
        for (const QString &entry : std::as_const(entries)) {
            const QFileInfo info(entry);
            const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
            if (target.isEmpty())
                continue; // a link to nothing
            // Going down comes before offering, which puts a folder after its contents: "a/b.txt"
            // is offered before "a".
            if (QFileInfo(target).isDir() && !walkFolder(QFileInfo(target).canonicalFilePath()))
                return false;
            if (!offer(target))
                return false;
        }
        return true;
    }

    const std::optional<QStringList> &m_types;
    platform::Error *m_error;
    const FileBlock &m_block;
    QSet<QString> m_walked;
    QSet<QString> m_offered;
};

} // namespace

bool enumerateFilesAtURL(const QUrl &url, const std::optional<QStringList> &types,
                         platform::Error *error, const FileBlock &block)
{
    if (!url.isLocalFile()) {
        platform::Error::assign(error, platform::Error(
            platform::Error::CocoaDomain, platform::Error::FileReadUnknown,
            RZLocalizedString(QStringLiteral("\u201c%1\u201d is not a local file.")).arg(url.toString())));
        return false;
    }
    // Without a block there is nobody to offer items to, so the path is not even looked up.
    if (!block)
        return true;
    Walk walk(types, error, block);
    return walk.start(url.toLocalFile());
}

} // namespace rzfilemanager
