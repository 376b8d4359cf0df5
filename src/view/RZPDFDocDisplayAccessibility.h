#pragma once

#include "model/RZPDFPage.h"

#include <QtGlobal>

class RZPDFDocDisplay;

// What screen readers and other assistive tools see of a document view: the
// view is a group of its pages; a page is a group holding one static text
// (the page's text, with the view's selection on that page, which can also
// be set) and then its page objects; text fields, check boxes, radio
// buttons and push buttons answer their role, name and value, and buttons
// can be pressed. When the main window's document forbids copying its text,
// the pages stay and their text and objects are hidden. The interfaces are
// made by a factory installed once; these are the view's questions they
// share. Main thread only.
class RZPDFDocDisplayAccessibility {
public:
    // Installs the factory of the view's accessibility interfaces (once).
    static void install();

    // The pages on screen: those meeting the visible area when scrolling
    // continuously, else the editing page and, in the facing view, its
    // partner.
    static RZPDFPageList accessibilityVisiblePages(RZPDFDocDisplay &view);

    // The text selection as a range of the document's text (the pages'
    // texts one after the other); location -1 when nothing is selected.
    struct Range {
        qint64 location = -1;
        qint64 length = 0;
    };
    static Range rangeOfSelection(const RZPDFDocDisplay &view);
};
