#pragma once

#include "kwpdf/KWPDFError.h"

#include <QByteArray>

#include <memory>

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
