#pragma once

#include "kwpdf/KWPDFAnnotationWidgetButton.h"

// A push button carrying a SubmitForm action.
class KWPDFAnnotationWidgetButtonSubmit : public KWPDFAnnotationWidgetButton
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationWidgetButtonSubmit>;

    // Program flags of the submission.
    enum { LedrinIncludePDF = 1, LedrinAlways = 2, LedrinIncludeIDAndTitle = 4 };

    static Ptr initSubmit(const QString &name, const QString &exportValue, const std::shared_ptr<KWPDFPage> &page);

    bool isSubmitButton() const override { return true; }
    bool toggleState() override { return false; }
    QString submitURLString() const;
    // The standard SubmitForm flags.
    int flags() const;
    // The program's own flags (LedrinIncludePDF...).
    int LedrinFlags() const;
    // Sets the target and the program flags; the standard flags follow them
    // (the whole PDF when LedrinIncludePDF is set, else an HTML form).
    void setSubmitURLString(const QString &url, int ledrinFlags);
    // The action setSubmitURLString gives the button (its key "A").
    static KWPDFObject submitActionFor(const QString &url, int ledrinFlags);

protected:
    KWPDFAnnotationWidgetButtonSubmit() = default;
    friend struct KWPDFAnnotationAccess;
};
