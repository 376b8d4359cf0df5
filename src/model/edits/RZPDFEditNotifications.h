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

// Before an edit replaces the page list (and before its undo and redo):
// views end their editing in place while the pages are still listed. No
// user info.
inline const QString RZPDFEditPageListWillChangeNotification = QStringLiteral("editPageListWillChange");

// After an edit replaced the page list (pages inserted, removed, moved or
// exchanged; its undo and redo): user info "pageIndexes" (QVariantList of
// ints, ascending) the pages views select; absent: views select nothing
// and go back to the first page.
inline const QString RZPDFEditPageListChangedNotification = QStringLiteral("editPageListChanged");
inline const QString RZPDFEditPageIndexesKey = QStringLiteral("pageIndexes");

// After an edit turned pages (its undo and redo): user info "pageIndexes"
// as above, the pages turned. Pictures made at the old angle are stale.
inline const QString RZPDFEditPagesRotatedNotification = QStringLiteral("editPagesRotated");

// After an edit moved, resized or deleted an object the page's content
// draws (its undo and redo): user info "page" and, when an object of the
// content is to be selected, "contentObject" (QVariantMap: "kind" int, the
// engine's object kind; "bounds" QRectF, engine page space).
inline const QString RZPDFEditContentObjectChangedNotification = QStringLiteral("editContentObjectChanged");
inline const QString RZPDFEditContentObjectKey = QStringLiteral("contentObject");

// In an RZPDFEditPageTextChangedNotification, "restored" (bool) is true when
// the page's text went back to what it was before the edit (its undo).
inline const QString RZPDFEditRestoredKey = QStringLiteral("restored");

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
