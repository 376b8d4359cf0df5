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

// In an RZPDFEditSelectNotification, "insertion" (bool) is true after
// objects were put on or taken off one page (an insertion, a removal, their
// undo and redo): the view first shows that page, selects nothing when the
// last object is a highlight stroke or its tool highlights text, and takes
// the keys when nothing was inserted. Without "page" (an edit over several
// pages) the view selects those of "imprints" that lie on the page it edits.
inline const QString RZPDFEditInsertionKey = QStringLiteral("insertion");

// Posted by a form-field edit once per changed value, with "fieldName",
// "value" (text; list items joined with "|") and "widget".
inline const QString RZPDFEditFieldChangedNotification = QStringLiteral("LedrinFieldChanged");
