#pragma once

#include "kwpdf/KWPDFPageArtifacts.h"
#include "model/edits/RZPDFPageListEdit.h"

#include <QByteArray>
#include <QPointer>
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

private:
    struct Change;
    struct Page;
    struct Pass;

public:
    // A change made a page at a time, so that the window answers between
    // pages: each step edits the next page and tells the progress; after
    // the last the change is recorded as one undoable step. A failed or
    // cancelled change, or one dropped before its end, puts every page
    // back. `ended` runs once as it ends, with whether it was recorded.
    class Conversion {
    public:
        enum class Step { More, Done, Failed, Stopped };
        ~Conversion();
        Conversion(const Conversion &) = delete;
        Conversion &operator=(const Conversion &) = delete;
        // Once ended, it answers how it ended again.
        Step step(platform::Error *error = nullptr);
        void setEnded(std::function<void(bool done)> ended) { m_ended = std::move(ended); }

    private:
        friend class RZPDFPaginationArtifacts;
        Conversion();
        Step end(Step how);

        std::unique_ptr<Pass> m_pass;
        std::function<void(bool)> m_ended;
        Step m_end = Step::More;
    };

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
    // The same begun, every stamp and form made, its pages still to edit;
    // null with *error when the forms could not be made.
    std::unique_ptr<Conversion> beginConversion(const RZPageIndexes &pages, const StampMaker &stampFor,
                                                KWPDFPageArtifacts::KWPDFArtifactType type,
                                                platform::Error *error = nullptr,
                                                platform::Progress *progress = nullptr,
                                                const RZPDFArtifactDrawing &drawing = {});
    // Takes the artifacts of `subtype` out of the pages; one undoable step
    // when any page had some. False when none had, or (all pages as they
    // were) when a page cannot be edited.
    bool remove(const QByteArray &subtype, const RZPageIndexes &pages, platform::Error *error = nullptr);
    // Whether any of the pages holds an artifact of `subtype`.
    bool hasArtifacts(const QByteArray &subtype, const RZPageIndexes &pages) const;

private:
    using PageEdit = std::function<bool(int at, KWPDFPage &, bool *changed, KWPDFError *)>;
    // Runs `edit` on each page in turn; on a failure puts back every page
    // edited so far. Answers the pages changed (in order).
    bool run(const RZPageIndexes &pages, const PageEdit &edit, platform::Error *error, platform::Progress *progress,
             std::vector<Page> *changed);
    static void record(RZPDFDocument &document, std::vector<Page> pages);
    static void apply(const std::shared_ptr<const Change> &change, bool undoing);
    static void registerStep(const std::shared_ptr<const Change> &change, bool undoing);

    RZPDFDocument &m_document;
};
