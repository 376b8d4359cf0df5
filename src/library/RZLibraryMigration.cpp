/*
 * Brings older library files (shapes, rich texts and images) into the store, one item per file.
 * upgradeLibrary first turns them all into objects in memory and only then adds them, so a
 * malformed shape or text file ends the run with nothing stored. A flag in the defaults marks each
 * kind as done, and the source path in an item's entry shows which files a broken-off run already
 * stored. Objects and source paths travel in two parallel lists matched by index, so both must
 * grow together.
 */
#include "library/RZLibraryMigration.h"

#include "foundation/RZLocalizedString.h"
#include "geometry/RZPathText.h"
#include "library/RZLibraryBuiltins.h"
#include "library/RZLibraryManager.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "text/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QTextDocument>

using ledrin::RtfReader;

// The three flags are keys in the user defaults, one per kind; renaming one would make
// upgradeLibrary read that kind again.
const QString RZLibraryMigration::kImprintLibraryUpgraded = QStringLiteral("imprintLibraryUpgraded");
const QString RZLibraryMigration::kImageLibraryUpgraded = QStringLiteral("imageLibraryUpgraded");
const QString RZLibraryMigration::kTextLibraryUpgraded = QStringLiteral("textLibraryUpgraded");
// Kept in an item's entry as a path relative to the library folder, so it still matches after the
// folder has moved.
const QString RZLibraryMigration::kSourceKey = QStringLiteral("legacySource");

namespace {

// Older library files are small; larger ones are no library file.
constexpr qint64 MaxFileBytes = 16LL * 1024 * 1024;
constexpr qint64 MaxImagePixels = 100LL * 1000 * 1000;
constexpr double MaxTextSide = 14400;

// The visible plain files of a folder, by name.
QStringList filesOf(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (!name.startsWith(QLatin1Char('.')))
            paths << dir.filePath(name);
    return paths;
}

// The result is false in every case, so a bool reader can return the call itself; readers with an
// optional result put std::nullopt after it with a comma. The message says that nothing was
// brought in, which holds only while files are being read, before the first item is added.
bool malformed(const QString &path, const QString &reason, platform::Error *error)
{
    platform::Error::assign(
        error, platform::Error(platform::Error::CocoaDomain, platform::Error::FileReadCorruptFile,
                               RZLocalizedString(QStringLiteral("The older library item “%1” could not be read."))
                                   .arg(QFileInfo(path).fileName()),
                               reason + QLatin1Char(' ')
                                   + RZLocalizedString(QStringLiteral("Nothing was brought into the library."))));
    return false;
}

bool readSmallFile(const QString &path, QByteArray &data, platform::Error *error)
{
    QFile file(path);
    // A missing file has size 0 and passes the first test; it is the open that catches it.
    if (file.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return malformed(path, RZLocalizedString(QStringLiteral("The file is too large or cannot be opened.")), error);
    data = file.readAll();
    return true;
}

// "<n>.<w>.<h>.rtf": the width and height, when both are sizes.
bool sizeFromName(const QString &name, QSizeF &size)
{
    // The parts are counted from the end, so dots in front do no harm: "a.b.200.50.rtf" gives 200
    // by 50. A size therefore cannot have a fraction: "1.200.5.50.rtf" is read as 5 by 50.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() < 4 || parts.last().compare(QLatin1String("rtf"), Qt::CaseInsensitive) != 0)
        return false;
    bool okW = false, okH = false;
    const double w = parts.at(parts.size() - 3).toDouble(&okW);
    const double h = parts.at(parts.size() - 2).toDouble(&okH);
    if (!okW || !okH || !(w > 0 && w <= MaxTextSide) || !(h > 0 && h <= MaxTextSide))
        return false;
    size = QSizeF(w, h);
    return true;
}

} // namespace

// The first bad file gives up the whole kind, and the shapes read so far are lost with it. A
// missing folder is no error: it gives an empty list, which still lets upgradeLibrary set the
// flag.
std::optional<RZPDFImprintList> RZLibraryMigration::imprintsLibrary(const QString &folder, platform::Error *error,
                                                                    QStringList *sources)
{
    RZPDFImprintList shapes;
    for (const QString &path : filesOf(QDir(folder).filePath(QStringLiteral("Imprints")))) {
        QByteArray data;
        if (!readSmallFile(path, data, error))
            return std::nullopt;
        const QString text = QString::fromUtf8(data);
        const RZBezierPathList paths = RZPathText::bezierPathsFromString(text);
        bool drawn = false;
        for (const RZBezierPath &p : paths)
            drawn = drawn || p.elementCount() > 0;
        // A null byte shows that the file is no text, even if the parser found a path in it. One
        // path with an element is enough for a shape.
        if (data.contains('\0') || !drawn)
            return malformed(path, RZLocalizedString(QStringLiteral("It holds no shape.")), error), std::nullopt;
        if (const auto stroke = RZLibraryBuiltins::imprintFromArg(paths)) {
            // The source is added only together with its object, which keeps the two lists in
            // step. A file that yields no object is passed over without an error.
            shapes.push_back(stroke);
            if (sources)
                *sources << QDir(folder).relativeFilePath(path);
        }
    }
    return shapes;
}

std::optional<RZPDFImprintList> RZLibraryMigration::textLibrary(const QString &folder, platform::Error *error,
                                                                QStringList *sources)
{
    RZPDFImprintList texts;
    for (const QString &path : filesOf(QDir(folder).filePath(QStringLiteral("Text")))) {
        QSizeF size;
        // The box size comes from the name, so a file named otherwise is refused before it is
        // read.
        if (!sizeFromName(QFileInfo(path).fileName(), size))
            return malformed(path, RZLocalizedString(QStringLiteral("Its name gives no size of a text box.")), error),
                   std::nullopt;
        QByteArray data;
        if (!readSmallFile(path, data, error))
            return std::nullopt;
        const std::unique_ptr<QTextDocument> storage = RtfReader::read(data);
        if (!storage)
            return malformed(path, RZLocalizedString(QStringLiteral("It holds no rich text.")), error), std::nullopt;
        const auto text = RZPDFTextImprint::imprintWithTextStorage(storage.get(), nullptr);
        if (!text)
            continue;
        // Set after the text object is made, so that the size from the name is the one that stays.
        text->setWidth(float(size.width()));
        text->setHeight(float(size.height()));
        texts.push_back(text);
        if (sources)
            *sources << QDir(folder).relativeFilePath(path);
    }
    return texts;
}

// Looks at the files directly in the folder. Unlike the shape and text readers it passes over what
// it cannot read, since other files may lie there as well.
QStringList RZLibraryMigration::imageLibrary(const QString &folder, const QStringList &skipped)
{
    QStringList images;
    for (const QString &path : filesOf(folder)) {
        if (skipped.contains(QFileInfo(path).fileName()))
            continue;
        QImageReader reader(path);
        // The size is asked for without decoding the picture, so a huge one costs little to
        // refuse. A format that does not tell its size gives an invalid one and is left out.
        const QSize size = reader.size();
        if (reader.canRead() && size.width() > 0 && size.height() > 0
            && qint64(size.width()) * size.height() <= MaxImagePixels)
            images << path;
    }
    return images;
}

// May be called again after a failure or a finished run: kinds with their flag set are not read,
// and files already recorded are not added twice. True means that all three flags are set.
bool RZLibraryMigration::upgradeLibrary(RZLibraryManager &store, platform::UserDefaults &defaults,
                                        platform::Error *error)
{
    if (!store.isStarted()) {
        platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain, platform::Error::FileReadUnknown,
                                                       RZLocalizedString(QStringLiteral("The library is not available."))));
        return false;
    }
    const QString folder = store.libraryURL();
    // Everything is read first: a malformed file changes nothing.
    std::optional<RZPDFImprintList> shapes, texts;
    QStringList shapeSources, textSources, imageSources;
    // The optional stays empty when the kind is already done, and that is what the test before
    // record asks later. An engaged but empty list still counts as work to finish.
    if (!defaults.boolForKey(kImprintLibraryUpgraded) && !(shapes = imprintsLibrary(folder, error, &shapeSources)))
        return false;
    if (!defaults.boolForKey(kTextLibraryUpgraded) && !(texts = textLibrary(folder, error, &textSources)))
        return false;
    RZPDFImprintList images;
    if (!defaults.boolForKey(kImageLibraryUpgraded)) {
        // The store keeps its own files here: they are no older images.
        QStringList skipped{QFileInfo(store.libraryManifestURL()).fileName()};
        // Where Qt has an image plugin for PDF, the item files would otherwise be taken for
        // pictures and stored again.
        for (int i = 0; i < store.count(); ++i)
            skipped << QFileInfo(store.itemURLAtIndex(i)).fileName();
        for (const QString &path : imageLibrary(folder, skipped)) {
            QImageReader reader(path);
            const QImage image = reader.read();
            // An image that fails to decode is left out and does not stop the upgrade.
            if (const RZPDFImprintPtr object = image.isNull() ? nullptr : RZPDFImprint::imprintWithImageRep(image, nullptr)) {
                images.push_back(object);
                imageSources << QDir(folder).relativeFilePath(path);
            }
        }
    }
    // Files an earlier, interrupted run already brought in.
    QSet<QString> recorded;
    // Entries without a source are ordinary items and say nothing about older files.
    for (const QVariant &entry : store.libraryArray())
        if (const QString source = entry.toMap().value(kSourceKey).toString(); !source.isEmpty())
            recorded.insert(source);
    // Each item is saved as it is added. If a run stops after three of five files, the flag is
    // still unset, and the next run reads all five, skips three and adds two. addImprints puts
    // each item first, so within a kind the files end up in reverse order of name.
    const auto record = [&](const RZPDFImprintList &items, const QStringList &sources, const QString &flag) {
        for (size_t i = 0; i < items.size(); ++i) {
            const QString source = sources.value(int(i));
            if (recorded.contains(source))
                continue;
            if (!store.addImprints({items[i]}, {{kSourceKey, source}})) {
                // The store's own error is passed on when it has one; some failures, such as an
                // item file that could not be written, may leave none, and the general message
                // stands in.
                platform::Error::assign(error, store.lastError().isNull()
                                                   ? platform::Error(platform::Error::CocoaDomain,
                                                                     platform::Error::FileWriteUnknown,
                                                                     RZLocalizedString(QStringLiteral(
                                                                         "An older library item could not be stored.")))
                                                   : store.lastError());
                return false;
            }
        }
        // Set only after the last item is stored; set earlier, it would hide the remaining files
        // from the next run.
        defaults.setBool(flag, true);
        return true;
    };
    if (shapes && !record(*shapes, shapeSources, kImprintLibraryUpgraded))
        return false;
    // The images are in a plain list, not an optional, so the flag itself is asked again to tell a
    // finished kind from an empty one.
    if (!defaults.boolForKey(kImageLibraryUpgraded) && !record(images, imageSources, kImageLibraryUpgraded))
        return false;
    if (texts && !record(*texts, textSources, kTextLibraryUpgraded))
        return false;
    return true;
}
