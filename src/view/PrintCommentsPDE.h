#pragma once

#include "model/RZPrintOptions.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QSpinBox;

// The options tab the document adds to the print panel: seven check boxes
// for the application's own print options and the scale in percent. It
// keeps each choice in the options of the running print and mirrors the
// check boxes in the user defaults, so the next print panel opens with the
// same choices (and at 100 %). Main thread.
class PrintCommentsPDE : public QWidget {
    Q_OBJECT
public:
    explicit PrintCommentsPDE(QWidget *parent = nullptr);

    // Takes the running print's options (kept by the caller while the panel
    // is up) and sets every option from the user defaults.
    void setRepresentedObject(RZPrintOptions *options);
    RZPrintOptions *representedObject() const { return m_options; }

    bool option(RZPrintOptions::Option option) const;
    // Stores the choice in the print's options and in the user defaults.
    void setOption(RZPrintOptions::Option option, bool on);
    QCheckBox *checkBox(RZPrintOptions::Option option) const { return m_boxes[size_t(option)]; }
    QSpinBox *scaleField() const { return m_scale; }

signals:
    // An option changed (a preview would redraw).
    void optionsChanged();

private:
    RZPrintOptions *m_options = nullptr;
    std::array<QCheckBox *, RZPrintOptions::OptionCount> m_boxes{};
    QSpinBox *m_scale = nullptr;
};
