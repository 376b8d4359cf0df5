/*
 * Keeps one shared pointer to the installed control, which install() replaces and the control's
 * destructor clears.
 */
#include "editing/RZLibraryPreviewControl.h"

namespace {

RZLibraryPreviewControl *&installedLibraryPreview()
{
    static RZLibraryPreviewControl *control = nullptr;
    return control;
}

} // namespace

RZLibraryPreviewControl::~RZLibraryPreviewControl()
{
    // A control that was already replaced must not remove its successor.
    if (installedLibraryPreview() == this)
        installedLibraryPreview() = nullptr;
}

void RZLibraryPreviewControl::install(RZLibraryPreviewControl *control)
{
    installedLibraryPreview() = control;
}

RZLibraryPreviewControl *RZLibraryPreviewControl::installed()
{
    return installedLibraryPreview();
}
