#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KWPDFDocument;

// One page of an HTML import: the address it was asked for, its printed
// PDF once it arrived, the link levels left counting this page, and where
// its first page lands in the merged document. Addresses are kept and
// compared as text, exactly as given or found: no normalisation, so the
// same page written two ways counts twice.
class RZImportURLDoc {
public:
    RZImportURLDoc(const QString &url, std::shared_ptr<KWPDFDocument> document, qint64 levels, qint64 page);

    QString url;
    std::shared_ptr<KWPDFDocument> document;   // null while pending or when failed
    bool failed = false;                       // failed to print, or dropped by the page limit
    qint64 levels = 1;
    qint64 startingPageNo = 0;

    // Whether the page has arrived (printed or failed).
    bool hasArrived() const { return document || failed; }

    // The URL links of the printed pages (pages and annotations in order)
    // whose extension is not excluded, duplicates kept; *levelsOut is the
    // levels of entries made from them. Empty when this page has one level
    // or fewer left.
    QStringList linkURLsToFollowOrNil(qint64 *levelsOut, const QStringList &excludeExtensions) const;
    // Whether a link's extension (taken before its last "?", lower case,
    // a fragment left on) is not in the list.
    static bool okToFollow(const QString &url, const QStringList &excludeExtensions);
    // Follow modes of filterLinks.
    enum FollowOption { UnderStartDirectory = 0, SameHost = 1, AnyLink = 2 };
    // Drops fragments (keeping a query that follows one) and schemes other
    // than http, https and file, then what the follow mode does not allow,
    // in place; answers the links dropped, for the log. File links are
    // followed only from a local start page, whatever the mode: a web page
    // must never lead the import into local files.
    static QStringList filterLinks(QStringList &links, const QString &startString, int followOption);
    // Appends an entry (no document, `levels`) for every link no entry of
    // `list` has yet, in order; answers how many were added.
    static int appendNewEntries(std::vector<RZImportURLDoc> &list, const QStringList &links, qint64 levels);
    // The directory prefix of a start address for follow mode 0.
    static QString directoryPrefix(const QString &startString);
};
