#pragma once

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

#include <functional>

namespace platform {
class Document;
}

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class RZImportFromHTML;

// The HTML import dialog: the start address (typed, or a local index file
// chosen through its folder), link levels, follow mode, page limit, margins
// in the preferred unit, paper and orientation, and the address footer;
// then, while the import runs, its progress. The settings are kept in the
// user defaults after every Create or Cancel (the page limit only for the
// run). The dialog deletes itself when the import has ended.
class RZImportFromHTMLDialog : public QDialog {
    Q_OBJECT
public:
    explicit RZImportFromHTMLDialog(const QString &title, QWidget *parent = nullptr);
    ~RZImportFromHTMLDialog() override;

    RZImportFromHTML *job() const { return m_job; }

    // Unit conversions of the margins (0 points, 1 inches, 2 millimetres).
    static double convertToCurrentMeasure(double value, int fromUnits, int measure);
    static double measureMultiplier(double value, int measure);   // display unit to points
    // The address the text names: a full path (or one from "~") as a file
    // address, else the last link found in it, a bare host taken as a web
    // address; empty when there is none.
    static QString findURL(const QString &text);
    // The address of a chosen local file ("file:///...").
    static QString fileURLString(const QString &path);
    static void registerDefaults();

    void initializeWindow();
    void saveDefaults();

    void doCreate();
    void doSelectIndexFile();

    // A script's import: the settings from the dialog's defaults, then
    // those `options` give ("topMargin", "leftMargin", "bottomMargin",
    // "rightMargin" in points, "maxPages", "levels", "followOption" 0, 1 or
    // 2); the window only shows the progress. `done` gets the new document,
    // or none with an error number (-128 when cancelled) and message. An
    // option that is not a number in its field's range, or margins that
    // leave no room on the paper, are refused with the scripts' bad-value
    // number before anything loads, and the window goes.
    using ScriptDone = std::function<void(platform::Document *document, int error, const QString &message)>;
    void startScripted(const QString &url, const QVariantMap &options, ScriptDone done);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Takes the options a script gave into the fields; why one cannot be
    // taken (the fields then stay as they were).
    QString takeScriptOptions(const QVariantMap &options);
    // The job's settings from the fields.
    void configureJob();
    void startImport(const QString &url);
    void showProgress();
    void importEnded(bool ok);
    void updateUnitsText();

    RZImportFromHTML *m_job;
    int m_measure = 0;
    ScriptDone m_scriptDone;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_url = nullptr;
    QPushButton *m_choose = nullptr;
    QSpinBox *m_levels = nullptr;
    QComboBox *m_follow = nullptr;
    QSpinBox *m_maxPages = nullptr;
    QDoubleSpinBox *m_margins[4] = {};   // top, left, bottom, right in the display unit
    QComboBox *m_paper = nullptr;
    QComboBox *m_orientation = nullptr;
    QCheckBox *m_includeURLs = nullptr;
    QLabel *m_processed = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_cancel = nullptr;
};
