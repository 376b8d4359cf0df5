#pragma once

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationTextState.h"
#include "model/RZPDFPage.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What a redaction does to the annotations of its page, so that no reader
// finds the redacted text in them: the annotations lying over the covered
// places leave the page (their popup notes with them), and a redaction of
// found text takes the hits out of the texts of the annotations it is
// given (contents, rich contents, the drawing of a free text, author and
// subject; a link whose address holds them leads nowhere after). Form
// fields are left alone. Each change is kept so that undo puts back
// exactly what was there. Main thread only.
class RZPDFRedactedAnnotations {
public:
    // Objects that left a page, with their places in its list before.
    struct Removal {
        RZPDFImprintList imprints;
        std::vector<int> places;
        bool empty() const { return imprints.empty(); }
    };
    // The annotations over any of `boxes` (page space), and their popup
    // notes, in page order.
    static Removal annotationsOver(RZPDFPage &page, const QList<QRectF> &boxes);
    // Takes them off the page; those no longer there are dropped from
    // `removal` first.
    static void remove(RZPDFPage &page, Removal &removal);
    // After remove(): every object back at its place.
    static void putBack(RZPDFPage &page, const Removal &removal);

    // One annotation's text taken out; `object` is its page object when it
    // has one.
    struct TextChange {
        std::shared_ptr<KWPDFAnnotation> annotation;
        RZPDFImprintPtr object;
        KWPDFAnnotationTextState before, after;
        bool updatedBefore = false;
    };
    // The hits (location, length) of the redacted text in a text.
    using Hits = std::vector<std::pair<int, int>>;
    using Finder = std::function<Hits(const QString &)>;
    // The text without the hits (those that do not fit it are left).
    static QString without(QString text, Hits hits);
    // The annotations of `page` whose texts `find` may change: those of the
    // objects given, or all of the page when none is; each with its popup.
    static std::vector<std::pair<std::shared_ptr<KWPDFAnnotation>, RZPDFImprintPtr>>
    annotationsOf(RZPDFPage &page, const RZPDFImprintList &only = {});
    // Takes every hit out of the annotations' texts; the changes made, and
    // in *hits how many hits went.
    static std::vector<TextChange>
    takeOut(const std::vector<std::pair<std::shared_ptr<KWPDFAnnotation>, RZPDFImprintPtr>> &annotations,
            const Finder &find, int *hits = nullptr);
    static void undo(const TextChange &change);
    static void redo(const TextChange &change);
};
