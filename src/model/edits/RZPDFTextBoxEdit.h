#pragma once

#include "model/edits/RZPDFImprintAttributes.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class RZPDFDocument;
class RZPDFTextImprint;

// A change of one text object's text, as one edit: begun with the object as
// it stands, the object then changes live (typed into in its text view, or
// one command on it), and committing records one undo step, named after
// `actionKey` (a strings table key), that brings the object's text,
// background and wrapping from the start back. Main thread only.
class RZPDFTextBoxEdit {
public:
    RZPDFTextBoxEdit(RZPDFDocument &document, const std::shared_ptr<RZPDFTextImprint> &box, const QString &actionKey);

    // Whether the text (its characters or their attributes), the background
    // or the wrapping differ from the start.
    bool changed() const;
    void commit();

    // One command on `box`: `change` made on it, recorded as one step.
    static void change(RZPDFDocument &document, const std::shared_ptr<RZPDFTextImprint> &box,
                       const QString &actionKey, const std::function<void(RZPDFTextImprint &)> &change);

private:
    QPointer<RZPDFDocument> m_document;
    std::weak_ptr<RZPDFTextImprint> m_box;
    RZPDFImprintAttributes::TextState m_start;
    QString m_actionKey;
};
