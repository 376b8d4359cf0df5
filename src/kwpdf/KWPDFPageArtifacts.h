#pragma once

#include "kwpdf/KWPDFError.h"

#include <QByteArray>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <vector>

class KWPDFDocument;
class KWPDFImprint;
class KWPDFPage;

// Pagination artifacts of a page: headers, footers and watermarks drawn
// into the page's own content as marked content, "/Artifact <</Type
// /Pagination /Subtype /Header>> BDC ... EMC", and found again by their
// subtype, whoever wrote them (the property list given inline or by name
// in /Properties). Main thread, like every content edit.
class KWPDFPageArtifacts {
public:
    enum KWPDFArtifactType { ArtifactUnknown = 0, ArtifactHeader = 1, ArtifactFooter = 2, ArtifactWatermark = 3 };
    // "Header", "Footer", "Watermark"; empty for ArtifactUnknown.
    static QByteArray artifactSubtype(KWPDFArtifactType type);

    // What an artifact draws: page `page` of `source`, its box placed at
    // `rect` (engine page space) and then transformed by `matrix`.
    struct Stamp {
        std::shared_ptr<KWPDFDocument> source;
        int page = 0;
        QRectF rect;
        QTransform matrix;
    };
    // A content object's appearance where it stands (no source for an
    // annotation).
    static Stamp stampOf(const KWPDFImprint &imprint);
    // A stamp's page made a form of the document: its object and box.
    struct Form {
        int object = 0;
        QRectF box;
    };
    // The forms of the stamps in `document`, one per stamp: a source page
    // drawn by many stamps is one form, and what the pages of one source
    // share (a font, an image) is copied once. Empty, with *error, when a
    // stamp has no such page or the document cannot be edited.
    static std::vector<Form> makeForms(KWPDFDocument &document, const std::vector<Stamp> &stamps,
                                       KWPDFError *error = nullptr);
    // Draws a form of the page's document (makeForms) where `stamp` puts it,
    // as embed does.
    static bool embedForm(KWPDFPage &page, const Form &form, const Stamp &stamp, bool startOfStream,
                          KWPDFArtifactType type, double opacity, const QByteArray &baseName,
                          KWPDFError *error = nullptr);
    // Draws a content object's appearance where it stands (engine page
    // space) into the page content, first or last, as an artifact of
    // `type`; its form is named after `baseName` in the page's resources.
    // Drawn last, it starts from the page's initial graphics state (the
    // content is put in q/Q once when it needs it). Below an opacity of 1
    // it is drawn through a graphics state of that alpha. False, with the
    // page as it was, when /Contents is damaged or too large to read, or
    // the opacity lies outside 0...1.
    static bool embed(KWPDFPage &page, const std::shared_ptr<KWPDFImprint> &imprint, bool startOfStream,
                      KWPDFArtifactType type, double opacity, const QByteArray &baseName,
                      KWPDFError *error = nullptr);
    // Takes every artifact of `subtype` out of the content, and the forms
    // no longer drawn out of the resources. False when there was none or
    // the edit failed (then with *error set and the page as it was).
    static bool removeArtifacts(KWPDFPage &page, const QByteArray &subtype, KWPDFError *error = nullptr);
    static bool hasArtifactsWithSubtype(const KWPDFPage &page, const QByteArray &subtype);
};
