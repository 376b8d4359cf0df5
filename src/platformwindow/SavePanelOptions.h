#pragma once

class QFileDialog;
class QWidget;

namespace platform {

// Options a document's save panel shows, reached through
// Document::savePanelOptions: the panel that holds them and filling them in
// before it opens.
class SavePanelOptions {
public:
    virtual ~SavePanelOptions() = default;
    // The panel that shows these options; null for a plain one.
    virtual QFileDialog *makeSavePanel(QWidget *parent) = 0;
    // Fills the options before the panel opens; false keeps it from opening.
    virtual bool prepareSavePanel(QFileDialog *panel) = 0;
};

} // namespace platform
