#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

class KWPDFAnnotationStamp;
class QComboBox;
class QLabel;
class QLineEdit;

// The modal editor of a stamp of the user's own: its label, one of three
// shapes and one of six colours, with a live preview as the stamp
// thumbnails show stamps. Closing writes label, shape and colour into the
// stamp and ends with the button's tag (1 = add, 0 = cancel); the editor
// never touches the stamp store.
class RZUserDefinedStampViewController : public QDialog {
    Q_OBJECT
public:
    enum { CancelTag = 0, AddTag = 1 };

    explicit RZUserDefinedStampViewController(QWidget *parent = nullptr);
    ~RZUserDefinedStampViewController() override;

    // The stamp being edited; the fields take its label, shape and colour.
    void setCustomStamp(const std::shared_ptr<KWPDFAnnotationStamp> &stamp);
    std::shared_ptr<KWPDFAnnotationStamp> customStamp() const { return m_customStamp; }

    QString label() const;
    void setLabel(const QString &label);
    int typeTag() const;
    void setTypeTag(int tag);
    int colorTag() const;
    void setColorTag(int tag);
    // The preview; null while the label is empty.
    QImage image() const { return m_image; }
    // Preview pictures are made for this screen scale (the main screen's by default).
    void setScreenScale(qreal scale) { m_scale = scale; }

    // Shape tags 0 to 2 are stamp types 35 to 37; colour tags 0 to 5 the
    // stamp colours of the same numbers. Values outside fall back to type
    // 37, tag 2, colour 2 and tag 2.
    static int stampTypeFromTypeTag(int tag);
    static int typeTagFromStampType(int type);
    static int stampColorFromColorTag(int tag);
    static int colorTagFromStampColor(int color);

    void updateUserDefinedStampPreview();
    // Writes the fields into the stamp and ends the modal run with `tag`.
    void doClose(int tag);

signals:
    void imageChanged();

private:
    std::shared_ptr<KWPDFAnnotationStamp> m_customStamp;
    QLineEdit *m_labelField;
    QComboBox *m_typePopUp;
    QComboBox *m_colorPopUp;
    QLabel *m_preview;
    QImage m_image;
    qreal m_scale = 1;
};
