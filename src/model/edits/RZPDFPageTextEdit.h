#pragma once

#include "kwpdf/KWPDFContentItem.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFRedactedAnnotations.h"
#include "model/edits/RedactStyle.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class KWPDFRichText;
class RZPDFDocument;
struct KWPDFPageContentState;

// Correcting, replacing and redacting the text the page's own content draws
// (not the application's text objects), on a page and a list of character
// ranges of its page string. Correcting takes the lines holding the ranges
// out of the content and puts text objects with their text in their place
// (one per column); replacing does the same with new text for the ranges;
// redacting takes the glyphs out of the content (every copy the page draws:
// plain, invisible, inside forms), paints the pixels of the page's pictures
// under them, takes the annotations over them off the page, and covers
// each place with a black box (or leaves it white).
// Each change is one Record, applied by apply() and put back by restore();
// the operations register them as each other's undo on the document's undo
// manager. What a view follows is announced (RZPDFEditNotifications.h).
// Main thread only.
class RZPDFPageTextEdit {
public:
    enum class Kind { Correct, Replace, Redact };
    struct Range {
        int location = -1; // -1: not found
        int length = 0;
        int end() const { return location + length; }
    };
    // One change of a page's content text.
    struct Record {
        Kind kind = Kind::Redact;
        ledrin::RedactStyle style = ledrin::RedactStyle::BlackBox;
        RZPDFPagePtr page;
        std::vector<KWPDFContentItem> content; // the splices, as computed
        RZPDFImprintList imprints;             // new text objects, or the boxes
        QList<QRectF> boxes;                   // the covered places (objects' page space)
        Range correctRange;                    // from the first to the last character asked for
        Range selectRange;                     // to select in selectObject's text
        int selectObject = -1;                 // index into imprints; -1: none
        QString replacement;
        // The page's content before the change and after it: restoring the
        // first undoes it byte for byte, the second redoes it.
        std::shared_ptr<KWPDFPageContentState> original, changed;
        // Pictures under the boxes: application picture objects keep their
        // former data here (the page's own pictures are content).
        RZPDFImprintList scanImage;
        std::vector<QByteArray> scanImageData;
        // Annotations over the boxes (a redaction's), taken off the page.
        RZPDFRedactedAnnotations::Removal annotations;
        bool placesImprints() const { return !(kind == Kind::Redact && style == ledrin::RedactStyle::WhiteBox); }
    };
    using RecordPtr = std::shared_ptr<Record>;

    explicit RZPDFPageTextEdit(RZPDFDocument &document) : m_document(document) {}

    // Whether the document lets its content text change.
    static bool allowed(const RZPDFDocument &document);

    // Each changes the page and registers its undo; null when nothing
    // changed (no permission, no text there, nothing the content draws).
    RecordPtr correct(const RZPDFPagePtr &page, const std::vector<Range> &ranges);
    // Replacing keeps the face, size and margins of the lines; a page whose
    // font this system lacks, or whose replaced line would run past its
    // margin, is left as it is and *refusal says why.
    RecordPtr replace(const RZPDFPagePtr &page, const std::vector<Range> &ranges, const QString &text,
                      QString *refusal = nullptr);
    RecordPtr redact(const RZPDFPagePtr &page, const std::vector<Range> &ranges, ledrin::RedactStyle style);
    // A box over `rect` (objects' page space) taking out the characters of
    // `ranges` (those within it), painting the pictures under it and taking
    // the annotations over it off the page. Null when it covers nothing that
    // can be removed: a box alone would pass for a redaction.
    RecordPtr redactRectangle(const RZPDFPagePtr &page, const QRectF &rect, const std::vector<Range> &ranges,
                              ledrin::RedactStyle style);

    // The change a kind of edit makes to the page, computed but not applied;
    // null when there is nothing to change, or (*refusal set) when a
    // replacement cannot keep the lines' look.
    static RecordPtr make(const RZPDFPagePtr &page, Kind kind, const std::vector<Range> &ranges,
                          ledrin::RedactStyle style = ledrin::RedactStyle::BlackBox, const QString &replacement = {},
                          QString *refusal = nullptr);
    // Applying (first time or again) and putting back, without registering
    // anything: for operations that make several records one undo step.
    // apply() is false, the page unchanged, when the content could not change.
    bool apply(const RecordPtr &record, bool announce = true);
    void restore(const RecordPtr &record, bool announce = true);
    // Announces what a view follows after apply() or restore().
    void announce(const RecordPtr &record, bool applied);
    // apply() with restore() registered as its undo (and the other way round).
    bool perform(const RecordPtr &record);

    // Rich text helpers: [from, to] of `rich`, and appending.
    static KWPDFRichText richSubstring(const KWPDFRichText &rich, int from, int to);
    static void appendRichText(KWPDFRichText &to, const KWPDFRichText &part);

private:
    void unperform(const RecordPtr &record);
    void registerInverse(const RecordPtr &record, bool restoring);

    RZPDFDocument &m_document;
};
