#pragma once

#include "kwpdf/KWPDFObject.h"

#include <QMetaType>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class KWPDFDocument;
class KWPDFPage;

// Where a link or an outline entry leads: a page of a document with a view
// (fit code and coordinates in engine page space), a URL, or a page of
// another file.
class KWPDFDestination
{
public:
    using Ptr = std::shared_ptr<KWPDFDestination>;

    enum Type { Unknown = 0, PageType = 1, URLType = 2, FileType = 3, LaunchType = 4 };
    // Fit codes in PDF order of destination kinds from 1.
    enum Fit { FitUnknown = 0, FitXYZ = 1, FitPage = 2, FitH = 3, FitV = 4, FitR = 5, FitB = 6, FitBH = 7, FitBV = 8 };

    KWPDFDestination() = default;
    // Reads an explicit destination array, a named destination (name or
    // string), a /Dest-carrying dictionary or an action dictionary (GoTo,
    // GoToR, URI, Launch). An empty or unreadable value gives an Unknown
    // destination.
    static Ptr destinationWithDictionary(const KWPDFObject &value, const std::shared_ptr<KWPDFDocument> &document);
    Ptr copy() const;

    int type() const { return m_type; }
    // Held weakly: a page that is gone leaves a destination without a page.
    std::shared_ptr<KWPDFPage> page() const { return m_page.lock(); }
    // Makes this a page destination (Unknown when page is null).
    void setPage(const std::shared_ptr<KWPDFPage> &page);
    // The same as setPage: used after a page moved into this document.
    void replaceToLocalPage(const std::shared_ptr<KWPDFPage> &page) { setPage(page); }
    // The area shown: sets FitR with the rectangle (a null rectangle: Fit).
    void setBounds(const QRectF &bounds);
    QRectF bounds() const;
    int fit() const { return m_fit; }
    void setFit(int fit);
    double left() const { return m_left; }
    double top() const { return m_top; }
    // Whether the view names a top (else it shows the page from its top).
    bool hasTop() const { return m_hasTop; }
    double zoom() const { return m_zoom; }
    // Shows the page with `top` at the top (FitXYZ).
    void setTop(double left, double top, double zoom = 0);

    QString URL() const { return m_url; }
    void setURL(const QString &url);
    // Another file: its URL, its path relative to this document's folder and
    // a 0-based page number there.
    void setFileURL(const QString &url, const QString &relativePath, int pageNumber);
    QString relativePath() const { return m_relativePath; }
    int fileDestinationPageNumber() const { return m_filePage; }

    // Order by page index, then from the top of the page down, then left to
    // right; destinations without a page come last. -1, 0 or 1.
    int compare(const KWPDFDestination &other) const;

    // Called after every change (a link writes itself back).
    void setChangeHandler(std::function<void(const KWPDFDestination &)> handler) { m_changed = std::move(handler); }

    // The destination as a PDF action dictionary (GoTo, URI, GoToR or
    // Launch) for a document; an invalid value for Unknown. A page of
    // another document gives no page.
    KWPDFObject actionObject(const std::shared_ptr<KWPDFDocument> &document) const;
    // The explicit destination array ([page /Fit...]) for a page destination.
    KWPDFObject destinationArray(const std::shared_ptr<KWPDFDocument> &document) const;

private:
    void notify() const;
    int m_type = Unknown;
    std::weak_ptr<KWPDFPage> m_page;
    int m_fit = FitPage;
    double m_left = 0, m_top = 0, m_right = 0, m_bottom = 0, m_zoom = 0;
    bool m_hasLeft = false, m_hasTop = false;
    QString m_url;
    QString m_relativePath;
    int m_filePage = 0;
    std::function<void(const KWPDFDestination &)> m_changed;
};

// Destinations travel in QVariants (a link's target waiting for its file to
// open, for one).
Q_DECLARE_METATYPE(std::shared_ptr<KWPDFDestination>)
