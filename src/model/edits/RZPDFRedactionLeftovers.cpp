/*
 * Visits each text the saved file would hold, tests it with the finder and turns the ones that
 * hold it into phrases for the user. A place passes through three filters in turn: what the caller
 * has already named, whether the text is there or cannot be ruled out, and whether the same place
 * was said before. Only then is it listed, or merely counted once the list is full. A search that
 * fails adds an entry of its own, after the places found until then.
 */
#include "model/edits/RZPDFRedactionLeftovers.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFTextPlace.h"
#include "model/RZPDFDocument.h"

#include <QSet>

#include <algorithm>

namespace {

// Places named one by one; past them, how many more there are.
constexpr int mostNamed = 12;

// The first key of a path inside an object ("/A" of "/A/JS").
QByteArray firstKeyOfPath(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return {};
    // The key comes back without its slash and ends at the next slash or bracket: "/Kids[2]/T"
    // gives "Kids".
    qsizetype end = 1;
    while (end < path.size() && path[end] != '/' && path[end] != '[')
        ++end;
    return path.mid(1, end - 1);
}

QString objectWords(const KWPDFTextPlace &place)
{
    // No object in a PDF file's body has the number 0, so it is free to stand for the trailer.
    if (place.object == 0)
        return RZLocalizedString(QStringLiteral("the file's trailer"));
    const QString object = RZLocalizedString(QStringLiteral("object %1")).arg(place.object);
    return place.type.isEmpty() ? object : QStringLiteral("%1 (%2)").arg(object, QString::fromLatin1(place.type));
}

QString placeWords(const KWPDFTextPlace &place)
{
    const QString object = objectWords(place);
    switch (place.kind) {
    case KWPDFTextPlace::String:
    case KWPDFTextPlace::Name:
        return RZLocalizedString(QStringLiteral("the entry %1 of %2")).arg(QString::fromLatin1(place.path), object);
    case KWPDFTextPlace::Shown:
        return RZLocalizedString(QStringLiteral("the text drawn by %1")).arg(object);
    case KWPDFTextPlace::TooLarge:
        return RZLocalizedString(QStringLiteral("%1, too large to search")).arg(object);
    case KWPDFTextPlace::Unreadable:
        // Without bytes, an empty path means the object itself could not be read, and a path means
        // the entry where reading stopped. With bytes, it is worded as a stream's data below.
        if (place.bytes.isEmpty())
            return place.path.isEmpty()
                       ? RZLocalizedString(QStringLiteral("%1, which could not be read")).arg(object)
                       : RZLocalizedString(QStringLiteral("the entry %1 of %2, nested too deep to read"))
                             .arg(QString::fromLatin1(place.path), object);
        [[fallthrough]];
    case KWPDFTextPlace::Stream:
        break;
    }
    return RZLocalizedString(QStringLiteral("the data of %1")).arg(object);
}

} // namespace

QStringList RZPDFRedactionLeftovers::placesOf(RZPDFDocument &document, const Finder &find,
                                              const std::set<std::pair<int, QByteArray>> &named,
                                              const QStringList &left)
{
    const auto pdf = document.pdfDocument();
    if (!pdf || !find)
        return {};
    QStringList places;
    QSet<QString> said;
    int more = 0;
    const auto holds = [&](const QString &text) { return !text.isEmpty() && !find(text).empty(); };
    const auto quotedInLeft = [&](const QString &text) {
        // The closing quotes make this a match of the whole text: “Ann” in a place does not excuse
        // a string "Annex", nor the other way round.
        const QString quoted = QStringLiteral("\u201C%1\u201D").arg(text);
        return std::any_of(left.begin(), left.end(), [&](const QString &place) { return place.contains(quoted); });
    };
    KWPDFError error;
    const bool written = pdf->visitSavedTexts(
        [&](const KWPDFTextPlace &place) {
            // An empty key covers the whole object, another key everything beneath it: {12, "A"}
            // covers "/A/JS" of object 12.
            if (named.count({place.object, QByteArray()}) || named.count({place.object, firstKeyOfPath(place.path)}))
                return true;
            bool found = false;
            switch (place.kind) {
            case KWPDFTextPlace::String:
            case KWPDFTextPlace::Name:
            case KWPDFTextPlace::Shown: {
                const QString text = place.kind == KWPDFTextPlace::Name ? QString::fromUtf8(place.bytes)
                                                                         : KWPDFMakeStringFromBytes(place.bytes).stringValue();
                // The raw bytes are tried as well, for text in an encoding that the decoded string
                // does not bring out.
                found = holds(text) || RZPDFRedactedDocumentTexts::bytesHold(place.bytes, find);
                // Text drawn by a content stream is not excused by a quote, since the quoted place
                // tells of a string or name and not of what a page shows.
                if (found && place.kind != KWPDFTextPlace::Shown && quotedInLeft(text))
                    return true;
                break;
            }
            case KWPDFTextPlace::Stream:
                found = RZPDFRedactedDocumentTexts::bytesHold(place.bytes, find);
                break;
            case KWPDFTextPlace::TooLarge:
                // Its content was not searched, so it is reported without a hit.
                found = true;
                break;
            case KWPDFTextPlace::Unreadable:
                // With no bytes to test, the text cannot be ruled out and the place is reported;
                // otherwise the bytes decide.
                found = place.bytes.isEmpty() || RZPDFRedactedDocumentTexts::bytesHold(place.bytes, find);
                break;
            }
            if (!found)
                return true;
            // One place for a stream's bytes and what it shows.
            const QString words = placeWords(place);
            // Checked before the limit, so a repeated place is not counted in `more` either: 15
            // different places give 12 named and "3 other places".
            const QString key = QString::number(place.object) + QLatin1Char(' ') + QString::fromLatin1(place.path);
            if (said.contains(key))
                return true;
            said.insert(key);
            if (places.size() < mostNamed)
                places << words;
            else
                ++more;
            return true;
        },
        &error);
    // A failed search thus never answers with an empty list, which would read as nothing found.
    if (!written)
        places << RZLocalizedString(QStringLiteral("the file as it would be saved, which could not be searched (%1)"))
                      .arg(error.message());
    if (more > 0)
        places << RZLocalizedString(more == 1 ? QStringLiteral("%1 other place") : QStringLiteral("%1 other places"))
                      .arg(more);
    return places;
}
