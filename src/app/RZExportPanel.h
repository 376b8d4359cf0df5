#pragma once

class QWidget;
class RZPDFDocument;

// The Export command: a save panel offering the forms the document can be
// exported to (a multi-page TIFF image, plain text, rich text), writing
// the one chosen. The document itself is left as it is.
namespace RZExportPanel {

// Shows the panel as a sheet on `window`; failures are presented there.
void run(RZPDFDocument *document, QWidget *window);

} // namespace RZExportPanel
