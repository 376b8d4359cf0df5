/*
 * Finds filter files in a list of folders and turns each valid one into a filter with a title.
 * available() walks the folders of searchFolders() from weakest to strongest and calls load() on
 * every candidate, and a later file replaces an earlier one of the same title. load() gives
 * nothing for a file it cannot use, which the listing passes over.
 */
#include "model/RZSaveFilter.h"

#include "foundation/RZLocalizedString.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>

#include <algorithm>

namespace {
// An empty list means that no test folders are set and the real ones are searched.
QStringList &testFolders()
{
    static QStringList folders;
    return folders;
}
} // namespace

std::optional<RZSaveFilter> RZSaveFilter::load(const QString &path)
{
    QFile file(path);
    // A missing file has size 0 and passes the first test, then fails to open. A file of exactly
    // the maximum size is still read.
    if (file.size() > MaximumFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError parseError;
    // The read is bounded as well, in case the file grew after its size was checked.
    const QJsonDocument json = QJsonDocument::fromJson(file.read(MaximumFileSize), &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    RZSaveFilter result;
    result.path = QFileInfo(path).absoluteFilePath();
    // A missing name, one that is not a string and one of blanks all end up empty here and fall
    // back to the file name, where "Soft.Grey.ledrinfilter" gives "Soft.Grey".
    const QString name = object.value(QStringLiteral("name")).toString().trimmed();
    result.displayName = RZLocalizedString(name.isEmpty() ? QFileInfo(path).completeBaseName() : name);
    result.filter.grey = object.value(QStringLiteral("grey")).toBool(false);
    const QJsonValue ppi = object.value(QStringLiteral("maxPixelsPerInch"));
    if (!ppi.isUndefined()) {
        // A value that is not a number becomes -1, which is below the minimum, so it is refused
        // like any other resolution out of range.
        const double value = ppi.toDouble(-1);
        // A resolution out of range is a broken file, not a wish to keep
        // the images as they are.
        if (value < MinimumPixelsPerInch || value > MaximumPixelsPerInch)
            return std::nullopt;
        // Fractions are cut off: 150.7 becomes 150.
        result.filter.maxPixelsPerInch = int(value);
    }
    if (result.filter.isNull() || result.displayName.isEmpty())
        return std::nullopt;
    return result;
}

QStringList RZSaveFilter::searchFolders()
{
    if (!testFolders().isEmpty())
        return testFolders();
    QStringList folders{platform::Bundle::mainBundle().resourcePath() + QStringLiteral("/filters")};
    // The data folders come strongest first (the user's, then the local
    // and system ones in XDG order).
    QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Reversed so that the strongest folder comes last, since available() lets later folders win.
    std::reverse(data.begin(), data.end());
    for (const QString &folder : data)
        folders.append(folder + QStringLiteral("/ledrin/filters"));
    return folders;
}

void RZSaveFilter::setSearchFolders(const QStringList &folders)
{
    testFolders() = folders;
}

QList<RZSaveFilter> RZSaveFilter::available()
{
    // Keyed by the localized title, so two files with different names but the same title count as
    // one filter.
    QMap<QString, RZSaveFilter> byName;
    for (const QString &folder : searchFolders()) {
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*") + QLatin1String(Extension)},
                                                QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : names) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            // Only a file that loads replaces an earlier one, so a broken file in the user's
            // folder leaves the system's filter of that title in place.
            if (std::optional<RZSaveFilter> filter = load(dir.filePath(name)))
                byName.insert(filter->displayName, *filter);
        }
    }
    QList<RZSaveFilter> result = byName.values();
    // The map yields its values by title; sorting on the full path groups them by folder instead.
    std::sort(result.begin(), result.end(), [](const RZSaveFilter &a, const RZSaveFilter &b) {
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    return result;
}
