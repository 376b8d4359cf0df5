#pragma once

#include "kwpdf/KWPDFPageArtifacts.h"
#include "model/edits/RZPDFPageListEdit.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KWPDFImprint;
class KWPDFPage;
struct KWPDFPageContentState;
class RZPDFDocument;
namespace platform {
class Error;
class Progress;
}

// How a pagination artifact is drawn: last (over the page) or first
// (under it), and with which opacity (0...1).
struct RZPDFArtifactDrawing {
    bool startOfStream = false;
    double opacity = 1.0;
};

// Headers, footers and watermarks written into the pages' own content as
// pagination artifacts, so that they print, save and read as page content
// and can be found and removed again by their subtype. Every change over
// many pages is one undoable step that holds each changed page's content
// before and after, so undo and redo put the content back byte for byte.
// A change reaches all its pages or none. Main thread only.
class RZPDFPaginationArtifacts {
public:
    static const QString errorDomain;
    enum ErrorCode { PageNotEditable = 1 };

    explicit RZPDFPaginationArtifacts(RZPDFDocument &document) : m_document(document) {}

    // What to draw on the page at `index` (engine page space); a stamp
    // without a source leaves that page as it is.
    using StampMaker = std::function<KWPDFPageArtifacts::Stamp(int index)>;
    // Draws each page's stamp in its content as an artifact of `type`,
    // replacing the page's earlier artifacts of that subtype. A source page
    // drawn on many pages is one form in the file, and what the pages of
    // one source share (a font) one object.
    // `progress` counts the pages done of the pages given. False, with
    // every page as it was and *error naming the page, when a page cannot
    // be edited; the same with a user-cancelled error when the progress is
    // cancelled before the last page.
    bool convert(const RZPageIndexes &pages, const StampMaker &stampFor, KWPDFPageArtifacts::KWPDFArtifactType type,
                 platform::Error *error = nullptr, platform::Progress *progress = nullptr,
                 const RZPDFArtifactDrawing &drawing = {});
    // Takes the artifacts of `subtype` out of the pages; one undoable step
    // when any page had some. False when none had, or (all pages as they
    // were) when a page cannot be edited.
    bool remove(const QByteArray &subtype, const RZPageIndexes &pages, platform::Error *error = nullptr);
    // Whether any of the pages holds an artifact of `subtype`.
    bool hasArtifacts(const QByteArray &subtype, const RZPageIndexes &pages) const;

private:
    struct Change;
    struct Page;
    // Runs `edit` on each page in turn; on a failure puts back every page
    // edited so far. Answers the pages changed (in order).
    bool run(const RZPageIndexes &pages, const std::function<bool(int at, KWPDFPage &, bool *changed, KWPDFError *)> &edit,
             platform::Error *error, platform::Progress *progress, std::vector<Page> *changed);
    void record(std::vector<Page> pages);
    static void apply(const std::shared_ptr<const Change> &change, bool undoing);
    static void registerStep(const std::shared_ptr<const Change> &change, bool undoing);

    RZPDFDocument &m_document;
};
