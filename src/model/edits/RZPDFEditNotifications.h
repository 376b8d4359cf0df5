#pragma once

#include <QString>

// What the document's edits (the operations of this folder) announce, so
// that whoever shows the document follows them without an edit ever
// touching a view. Posted on the main thread through
// platform::NotificationCenter with the document as sender.

// After an edit that leaves objects to be selected (an insertion, its undo
// or redo, an arranging step): user info "page" (RZPDFPagePtr) and
// "imprints" (QVariantList of RZPDFImprintPtr, in page order; empty:
// select nothing); "textRange" (QVariantList of two ints: location and
// length) when the first object's text should be selected for typing.
inline const QString RZPDFEditSelectNotification = QStringLiteral("editSelect");
inline const QString RZPDFEditPageKey = QStringLiteral("page");
inline const QString RZPDFEditImprintsKey = QStringLiteral("imprints");
inline const QString RZPDFEditTextRangeKey = QStringLiteral("textRange");

// After an edit removed objects from a page (deleted, cut, undone
// insertion): user info "page" and "imprints" as above. Views drop them
// from their selection and close their editors.
inline const QString RZPDFEditRemovedNotification = QStringLiteral("editRemoved");

// After an edit changed the text the page's own content draws (correction,
// replacement, redaction, their undo and redo): user info "page". Views
// drop their text selection of that page.
inline const QString RZPDFEditPageTextChangedNotification = QStringLiteral("editPageTextChanged");

// In an RZPDFEditPageTextChangedNotification, "restored" (bool) is true when
// the page's text went back to what it was before the edit (its undo).
inline const QString RZPDFEditRestoredKey = QStringLiteral("restored");
