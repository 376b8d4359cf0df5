#pragma once

// The library panel's part in Quick Look: a document view whose selection
// holds no file attachment hands Quick Look over to it. The panel installs
// itself while it exists (panels lie above this floor). Main thread only.
class RZLibraryPreviewControl {
public:
    virtual ~RZLibraryPreviewControl();
    // Whether the panel takes Quick Look (it is on screen).
    virtual bool acceptsPreviewPanelControl() const = 0;
    // Shows the preview of the entry last looked at, or hides it.
    virtual void togglePreviewPanel() = 0;

    // Not owned; null removes it.
    static void install(RZLibraryPreviewControl *control);
    static RZLibraryPreviewControl *installed();
};
