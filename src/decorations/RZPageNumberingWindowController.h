#pragma once

#include <QDialog>
#include <QString>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class RZPageNumberingPreview;

// The header and footer sheet of one document view: the number's place,
// format and range, the three texts, the margins and the font. Loaded once
// from the user defaults, so later openings on the same view keep what was
// last chosen; Insert stores the settings (margins excepted) and ends the
// sheet with code 1, Cancel with 0.
class RZPageNumberingWindowController : public QDialog {
    Q_OBJECT
public:
    // The sheet's user defaults, registered once.
    static void registerDefaults();

    explicit RZPageNumberingWindowController(QWidget *parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int position);
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    int format() const { return m_format; }
    void setFormat(int format);
    bool pageNumberingEnabled() const { return m_enabled; }
    void setPageNumberingEnabled(bool enabled);
    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix);
    quint64 digits() const { return m_digits; }
    void setDigits(quint64 digits);
    quint64 startingPage() const { return m_startingPage; }
    void setStartingPage(quint64 start);
    quint64 startingPageMin() const { return m_startingPageMin; }
    quint64 startingPageMax() const { return m_startingPageMax; }
    bool showOnFirstPage() const { return m_showOnFirstPage; }
    void setShowOnFirstPage(bool show);
    QString templateString() const { return m_templateString; }
    void setTemplateString(const QString &text);
    quint64 fromPageNumber() const { return m_from; }
    void setFromPageNumber(quint64 from);
    quint64 toPageNumber() const { return m_to; }
    void setToPageNumber(quint64 to);
    quint64 fromPageNumberMin() const { return 1; }
    quint64 fromPageNumberMax() const { return m_pageCount; }
    quint64 toPageNumberMin() const { return m_from; }
    quint64 toPageNumberMax() const { return m_pageCount; }
    quint64 pageCount() const { return m_pageCount; }
    void setPageCount(quint64 count);
    bool showBatesOptions() const { return m_showBates; }
    quint64 leftMargin() const { return m_leftMargin; }
    quint64 rightMargin() const { return m_rightMargin; }
    quint64 headerMargin() const { return m_headerMargin; }
    quint64 footerMargin() const { return m_footerMargin; }

    QString leftOtherText() const;
    QString centerText() const;
    // Empty while the number is on at the outside or inside.
    QString rightText() const;

    // The settings dictionary of the stamping, with the preferences' font
    // and colour.
    QVariantMap settingsDictionary() const;

    // Puts "&[Page]" or "&[Pages]" into the template at the caret (after
    // the end when the caret is at the start of a template), replacing a
    // selection.
    void insertField(const QString &token);
    // Ends the sheet with `code`; 1 stores the settings first.
    void closeWindow(int code);

    // Parts, for tests and for people.
    QLineEdit *leftTextField() const { return m_leftField; }
    QLineEdit *centerTextField() const { return m_centerField; }
    QLineEdit *rightTextField() const { return m_rightField; }
    QLabel *leftLabel() const { return m_leftLabel; }
    QPushButton *insertButton() const { return m_insert; }
    QComboBox *templateComboBox() const { return m_template; }
    RZPageNumberingPreview *preview() const { return m_preview; }

private:
    void windowDidLoad();
    void updateStartingPageBounds();
    void updateTextFields();
    void updateInsertButton();
    void controlTextDidChange();
    void updateFontExample();
    void selectFont();
    void syncControls();

    int m_position = 1;
    int m_alignment = 0;
    int m_format = 0;
    bool m_enabled = true;
    QString m_prefix;
    quint64 m_digits = 6;
    quint64 m_startingPage = 1, m_startingPageMin = 0, m_startingPageMax = 99999999;
    bool m_showOnFirstPage = true;
    QString m_templateString = QStringLiteral("&[Page]");
    quint64 m_from = 1, m_to = 1, m_pageCount = 0;
    quint64 m_leftMargin = 36, m_rightMargin = 36, m_topMargin = 36, m_bottomMargin = 36;
    quint64 m_headerMargin = 18, m_footerMargin = 18;
    bool m_showBates = false;
    bool m_syncing = false;

    QComboBox *m_positionBox = nullptr;
    QComboBox *m_alignmentBox = nullptr;
    QComboBox *m_formatBox = nullptr;
    QCheckBox *m_enabledBox = nullptr;
    QCheckBox *m_firstPageBox = nullptr;
    QLineEdit *m_prefixField = nullptr;
    QSpinBox *m_digitsField = nullptr;
    QLabel *m_prefixLabel = nullptr;
    QLabel *m_digitsLabel = nullptr;
    QSpinBox *m_startField = nullptr;
    QComboBox *m_template = nullptr;
    QSpinBox *m_fromField = nullptr;
    QSpinBox *m_toField = nullptr;
    QLabel *m_headerFooterLabel = nullptr;
    QLabel *m_leftLabel = nullptr;
    QLabel *m_centerLabel = nullptr;
    QLabel *m_rightLabel = nullptr;
    QLineEdit *m_leftField = nullptr;
    QLineEdit *m_centerField = nullptr;
    QLineEdit *m_rightField = nullptr;
    QLabel *m_fontExample = nullptr;
    QPushButton *m_insert = nullptr;
    RZPageNumberingPreview *m_preview = nullptr;
};
