#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QToolButton;
class RZColorInspector;

// One page of the colour popover: a grid of swatch buttons, one per palette
// entry (tagged by the entry's index), showing discs, or rings for the
// stroke colour. It opens on the inspector's colour of its identifier
// ("textColor", "strokeColor", "fillColor"), and a click reports the
// chosen entry to the inspector and closes the popover.
class RZColorPickerViewController : public QWidget {
    Q_OBJECT
public:
    RZColorPickerViewController(const QString &identifier, RZColorInspector *inspector, QWidget *parent = nullptr);

    QString identifier() const { return m_identifier; }
    RZColorInspector *representedObject() const { return m_inspector; }
    // The chosen entry: a colour, an invalid QVariant for no colour, or the
    // string "CustomColor".
    QVariant selectedColor() const { return m_selectedColor; }
    virtual double selectedAlpha() const { return m_selectedAlpha; }
    qsizetype selectedColorIndex() const { return m_selectedColorIndex; }
    void setSelectedColorIndex(qsizetype index);
    // The swatch button of a palette index, or null.
    QToolButton *colorButton(qsizetype index) const;

signals:
    // After the inspector heard of a click: the popover closes.
    void dismissRequested();

protected:
    struct OpacityTag {};
    // The opacity picker builds its own buttons.
    RZColorPickerViewController(OpacityTag, const QString &identifier, RZColorInspector *inspector, QWidget *parent);
    void reportAndDismiss();

private:
    void colorClicked(qsizetype index);
    void setImageForButton(qsizetype index, bool selected);

    QString m_identifier;
    RZColorInspector *m_inspector = nullptr;
    QList<QToolButton *> m_colorButtons;
    qsizetype m_selectedColorIndex = -1;
    double m_selectedAlpha = 1.0;
    QVariant m_selectedColor;
    bool m_strokedOval = false;
};
