#pragma once

#include "model/imprints/RZPDFStrokeImprint.h"

// A freehand stroke (the scribble tool and the highlighter). Once drawing
// ends its polyline is smoothed into a few curves. It stores no marker of
// its own: saved and read again it is a plain stroke object.
class RZPDFScribbleImprint : public RZPDFStrokeImprint {
public:
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);

    RZPDFImprintPtr newInstance() const override;
    // The path becomes its smoothed form.
    void smoothPath();

protected:
    QString descriptionPrefix() const override { return QStringLiteral("scribble"); }
};
