# The document view's files (src/view/) in order, lowest first, read by the
# floors check (cmake/CheckFloors.cmake): a file includes the view headers
# of its own class and of those before it, never one after it, so the
# view's classes cannot include each other in a loop. An entry names a
# class's header and source (RZPDFDocDisplayMouse: .h and .cpp) or one file
# by its full name. The core, RZPDFDocDisplay.h (state and layout), comes
# before every companion; the view's own sources, which make the companions
# and forward to them, come after them all. A new file of src/view/ takes
# its place here.
set(LEDRIN_VIEW_ORDER
    # Plain values and small helpers.
    RZPDFPageLayout RZPDFTextRange RZPDFGuide RZPDFGuides RZPDFRecognitionOffer RZPDFExtVarsDocDisplay
    RZPDFPerDocumentSettings RZPDFDocDisplayGesture RZSpeechSynthesizer PrintCommentsPDE
    # The core.
    RZPDFDocDisplay.h
    # Its ports and companions, each seeing those above it (the core's
    # lookups need no companion, only the scroll view around the view).
    RZPDFDocDisplayInputHandler RZPDFDocDisplayPermissions RZRulerView RZPDFDocDisplayEditor
    RZCenteringClipView RZPDFDocScrollingView RZPDFDocDisplay+Lookups.cpp
    RZPDFDocDisplayZooming RZPDFDocDisplayGuides RZPDFDocDisplayDrawing RZPDFDocDisplaySelection
    RZPDFDocDisplayTextSelection RZPDFDocDisplayViewingSettings RZPDFDocDisplayNavigation RZPDFDocDisplayOpening
    RZPDFDocDisplayTextMouse RZPDFDocDisplayChanges RZPDFDocDisplayCursors RZPDFDocDisplayMouse
    RZPrintingModule RZPDFDocDisplayPrinting RZPDFDocDisplaySelectionFeedback RZPDFDocDisplayHand
    RZPDFDocDisplayToolbarValidation RZPDFDocDisplaySaving RZPDFDocDisplayPalette RZPDFDocDisplayAccessibility
    # The view's own sources: making the companions and forwarding to them.
    RZPDFDocDisplay.cpp RZPDFDocDisplay+Layout.cpp
    # The widgets that hold a view.
    RZCanvasViewController)

