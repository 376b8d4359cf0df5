#pragma once

#include "model/RZPDFPage.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class RZPDFDocument;

// Filling in form fields: a value set in every field of the same name, and a
// signature field's drawn appearance, each one undoable step of the
// document. The value is announced once per change
// (RZPDFEditFieldChangedNotification) for calculations and scripts. Main
// thread only.
class RZPDFFormFieldEdit {
public:
    // Sets a field's value (text, or a list for multi-select lists) with
    // undo, in every field of the same name; nothing when it is unchanged.
    static void commitValue(RZPDFDocument &document, const RZPDFImprintPtr &field, const QVariant &value);
    // The same without undo or announcement.
    static void applyValue(RZPDFDocument &document, const QString &name, const QVariant &value);
    // Registers putting a signature field's previous appearance (PDF data
    // of its normal appearance; empty: none) back, after the caller gave it
    // a new one.
    static void swapSignature(RZPDFDocument &document, const RZPDFImprintPtr &field, const QByteArray &previous);
    // The field's appearance is drawn again, on the page and on screen.
    static void redrawn(const RZPDFImprintPtr &field);
};
