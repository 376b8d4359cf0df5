#pragma once

class QWidget;

// An integer tag on a widget, by which code finds a view among its ancestors
// (the document view, for instance, is found by its tag).
namespace rzview {

// -1 for a widget never tagged.
int tag(const QWidget *view);
void setTag(QWidget *view, int tag);
// `view` itself or its nearest ancestor with `tag`, or nullptr.
QWidget *superviewWithTag(QWidget *view, int tag);

} // namespace rzview
