/*
 * Collects an import's settings from the saved defaults, the user's input or a script's options,
 * and hands them to the one import job the dialog owns. doCreate() and startScripted() are the two
 * ways in; both check the job's settings and then meet in startImport(), which shows the progress
 * page and starts the job. The job's importEnded signal brings the outcome back, to the script's
 * callback or an alert, after which the dialog hides and deletes itself. Margins are shown in the
 * preferred unit but saved and passed on in points, so they are converted at each crossing. While
 * the job runs, closing the window only cancels it.
 */
#include "htmlimport/RZImportFromHTMLDialog.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "htmlimport/RZImportFromHTML.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString LevelKey = QStringLiteral("HTMLImportLevel");
const QString URLKey = QStringLiteral("HTMLImportURL");
const QString FollowKey = QStringLiteral("HTMLImportFollow");
const QString MaxPagesKey = QStringLiteral("HTMLImportMaxPages");
const QString ExcludeKey = QStringLiteral("HTMLImportDiscludeExtensions");
const QString IncludeURLsKey = QStringLiteral("HTMLImportIncludeURLs");
const QString PaperKey = QStringLiteral("HTMLImportPaper");
const QString OrientationKey = QStringLiteral("HTMLImportOrientation");
// Top, left, bottom, right: m_margins, the field labels and the script's margin options use the
// same order and are matched by index.
const QString MarginKeys[4] = {QStringLiteral("HTMLImportTopMargin"), QStringLiteral("HTMLImportLeftMargin"),
                               QStringLiteral("HTMLImportBottomMargin"), QStringLiteral("HTMLImportRightMargin")};

// The paper box is filled in this order and configureJob() looks the choice up by index. Saved
// choices go by the paper's key, so reordering does not change what they mean.
const QPageSize::PageSizeId Papers[] = {QPageSize::Letter, QPageSize::Legal, QPageSize::A4, QPageSize::A3,
                                        QPageSize::A5, QPageSize::Tabloid};

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

} // namespace

void RZImportFromHTMLDialog::registerDefaults()
{
    static bool done = false;
    // Each dialog calls this; calls after the first do nothing.
    if (std::exchange(done, true))
        return;
    // Margins, exclusions and the footer switch are left unregistered: initializeWindow()
    // recognises a missing value by its invalid QVariant and fills in its own.
    defaults().registerDefaults({{LevelKey, 2}, {FollowKey, 0}, {MaxPagesKey, 200}});
}

double RZImportFromHTMLDialog::convertToCurrentMeasure(double value, int fromUnits, int measure)
{
    // Rows are the unit wanted, columns the unit given. 36 points become 36 / 72 = 0.5 inches, or
    // 36 * 0.35278 = 12.7 millimetres.
    static const double factor[3][3] = {
        {1, 72, 2.834645669291339},                   // shown in points
        {1.0 / 72, 1, 1 / 25.4},                      // in inches
        {0.35277777777777775, 25.4, 1},               // in millimetres
    };
    // A measure other than 0 or 1 counts as millimetres, as it does in measureMultiplier() and
    // updateUnitsText(); the three must agree.
    const int to = measure == 0 || measure == 1 ? measure : 2;
    const int from = std::clamp(fromUnits, 0, 2);
    return value * factor[to][from];
}

double RZImportFromHTMLDialog::measureMultiplier(double value, int measure)
{
    if (measure == 0)
        return value;
    if (measure == 1)
        return value * 72;
    // The way back to points: 12.7 / 25.4 * 72 = 36.
    return value / 25.4 * 72;
}

QString RZImportFromHTMLDialog::findURL(const QString &text)
{
    // A typed path names a file on this computer: a full path, or one from
    // the home folder. A path relative to nothing has no place to start from.
    const QString typed = text.trimmed();
    if (typed.startsWith(QLatin1Char('/')))
        return fileURLString(typed);
    // mid(1) keeps the slash, so "~/site/a.html" becomes the home folder followed by
    // "/site/a.html". "~name" is not expanded and goes on to the pattern below.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        return fileURLString(QDir::homePath() + typed.mid(1));
    // Web and file addresses with a scheme, or bare host names.
    static const QRegularExpression link(
        QStringLiteral(R"((?:\b(?:https?|file)://[^\s<>"]+)|(?:\b(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,}(?::\d+)?(?:/[^\s<>"]*)?))"));
    QString last;
    auto matches = link.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // A file name after a slash ("site/index.html") is part of a
        // relative path, not a host.
        if (match.capturedStart() > 0 && text.at(match.capturedStart() - 1) == QLatin1Char('/'))
            continue;
        last = match.captured(0);
    }
    if (last.isEmpty())
        return {};
    if (!last.contains(QStringLiteral("://")))
        last.prepend(QStringLiteral("http://"));
    return QUrl(last).isValid() ? last : QString();
}

QString RZImportFromHTMLDialog::fileURLString(const QString &path)
{
    // Fully encoded, so that a space in a file name becomes "%20" and the address holds together
    // as one word.
    QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    if (url.startsWith(QLatin1String("file://localhost/")))
        url = QStringLiteral("file:///") + url.mid(17);
    return url;
}

RZImportFromHTMLDialog::RZImportFromHTMLDialog(const QString &title, QWidget *parent)
    : QDialog(parent), m_job(new RZImportFromHTML(this))
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HTMLImportDialog"));

    m_pages = new QStackedWidget(this);
    auto *settings = new QWidget;
    auto *form = new QFormLayout(settings);
    auto *urlRow = new QHBoxLayout;
    m_url = new QLineEdit;
    m_url->setObjectName(QStringLiteral("url"));
    m_url->setMinimumWidth(360);
    m_choose = new QPushButton(RZLocalizedString(QStringLiteral("Choose…")));
    urlRow->addWidget(m_url);
    urlRow->addWidget(m_choose);
    form->addRow(RZLocalizedString(QStringLiteral("Address:")), urlRow);
    m_levels = new QSpinBox;
    m_levels->setObjectName(QStringLiteral("levels"));
    // This range and that of the page limit also bound the script options: takeScriptOptions()
    // reads the maximum from the field.
    m_levels->setRange(0, 99);
    form->addRow(RZLocalizedString(QStringLiteral("Link levels:")), m_levels);
    m_follow = new QComboBox;
    m_follow->setObjectName(QStringLiteral("follow"));
    // The index is passed to the job as followOption, so the order of the items must match the
    // values in RZImportURLDoc.
    m_follow->addItems({RZLocalizedString(QStringLiteral("Links under the start address")),
                        RZLocalizedString(QStringLiteral("Links on the same server")),
                        RZLocalizedString(QStringLiteral("All links"))});
    form->addRow(RZLocalizedString(QStringLiteral("Follow:")), m_follow);
    m_maxPages = new QSpinBox;
    m_maxPages->setObjectName(QStringLiteral("maxPages"));
    m_maxPages->setRange(0, 100000);
    form->addRow(RZLocalizedString(QStringLiteral("Page limit:")), m_maxPages);
    const char *marginNames[4] = {"Top margin:", "Left margin:", "Bottom margin:", "Right margin:"};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new QDoubleSpinBox;
        m_margins[i]->setObjectName(QStringLiteral("margin%1").arg(i));
        m_margins[i]->setRange(0, 10000);
        m_margins[i]->setDecimals(2);
        form->addRow(RZLocalizedString(QString::fromLatin1(marginNames[i])), m_margins[i]);
    }
    m_paper = new QComboBox;
    // The key is kept as the item's data, which lets a saved paper be found without depending on
    // the displayed name.
    for (QPageSize::PageSizeId id : Papers)
        m_paper->addItem(QPageSize::name(id), QPageSize::key(id));
    m_orientation = new QComboBox;
    m_orientation->addItems({RZLocalizedString(QStringLiteral("Portrait")), RZLocalizedString(QStringLiteral("Landscape"))});
    auto *paperRow = new QHBoxLayout;
    paperRow->addWidget(m_paper);
    paperRow->addWidget(m_orientation);
    form->addRow(RZLocalizedString(QStringLiteral("Paper:")), paperRow);
    m_includeURLs = new QCheckBox(RZLocalizedString(QStringLiteral("Print the address at the foot of every page")));
    m_includeURLs->setObjectName(QStringLiteral("includeURLs"));
    form->addRow(QString(), m_includeURLs);
    // Page 0 of the stack; the progress page added below is page 1, the index showProgress()
    // switches to.
    m_pages->addWidget(settings);

    auto *progressPage = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressPage);
    m_processed = new QLabel;
    m_progress = new QProgressBar;
    m_progress->setRange(0, 100);
    m_progressText = new QLabel;
    // Both name pages and addresses of any length.
    m_processed->setWordWrap(true);
    m_progressText->setWordWrap(true);
    progressLayout->addWidget(m_processed);
    progressLayout->addWidget(m_progress);
    progressLayout->addWidget(m_progressText);
    progressLayout->addStretch();
    m_pages->addWidget(progressPage);

    auto *buttons = new QDialogButtonBox;
    m_create = buttons->addButton(RZLocalizedString(QStringLiteral("Create")), QDialogButtonBox::AcceptRole);
    m_create->setObjectName(QStringLiteral("create"));
    m_create->setDefault(true);
    m_cancel = buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);

    connect(m_create, &QPushButton::clicked, this, &RZImportFromHTMLDialog::doCreate);
    // Escape reaches reject() as well, so both pass its check for a running import.
    connect(m_cancel, &QPushButton::clicked, this, &RZImportFromHTMLDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &RZImportFromHTMLDialog::doSelectIndexFile);
    // The job sets processedText() before its progress changes, so the line read here fits the
    // bar.
    connect(&m_job->runProgress(), &platform::Progress::changed, this, [this] {
        m_processed->setText(m_job->processedText());
        m_progress->setValue(int(std::lround(m_job->runProgress().fraction() * 100)));
        m_progressText->setText(m_job->runProgress().text());
    });
    connect(m_job, &RZImportFromHTML::importEnded, this, &RZImportFromHTMLDialog::importEnded);
    // Comes last, as it fills the fields made above and measures the finished window.
    initializeWindow();
}

RZImportFromHTMLDialog::~RZImportFromHTMLDialog() = default;

void RZImportFromHTMLDialog::initializeWindow()
{
    registerDefaults();
    platform::UserDefaults &d = defaults();
    m_levels->setValue(int(d.integerForKey(LevelKey)));
    m_url->setText(d.stringForKey(URLKey));
    m_follow->setCurrentIndex(std::clamp(int(d.integerForKey(FollowKey)), 0, 2));
    m_maxPages->setValue(int(d.integerForKey(MaxPagesKey)));
    const QVariant exclude = d.objectForKey(ExcludeKey);
    // One string with spaces between the extensions, as saveDefaults() writes it.
    m_job->excludeExtensions =
        exclude.isValid() ? exclude.toString().split(QLatin1Char(' ')) : RZImportFromHTML::defaultExcludeExtensions();
    const QVariant include = d.objectForKey(IncludeURLsKey);
    // Asked for as an object, because reading a plain bool could not tell "never saved" from
    // "off"; never saved means on.
    m_includeURLs->setChecked(include.isValid() ? include.toBool() : true);
    const QString paper = d.stringForKey(PaperKey);
    const int paperIndex = m_paper->findData(paper);
    // findData() answers -1 for a key not in the list, and the first paper is taken instead.
    m_paper->setCurrentIndex(paperIndex >= 0 ? paperIndex : 0);
    m_orientation->setCurrentIndex(d.boolForKey(OrientationKey) ? 1 : 0);
    // The unit has to be known before the suffixes and margins below are set.
    m_measure = KWPreferencesManager::sharedManager()->measurementUnits();
    updateUnitsText();
    for (int i = 0; i < 4; ++i) {
        const QVariant stored = d.objectForKey(MarginKeys[i]);
        // Without a saved margin half an inch is used, shown as 36 points, 0.50 in or 12.70 mm.
        const double points = stored.isValid() ? stored.toDouble() : 36.0;
        m_margins[i]->setValue(convertToCurrentMeasure(points, 0, m_measure));
    }
    // Centred, its middle at two thirds of the screen's height.
    adjustSize();
    if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QRect frame = screen->availableGeometry();
        // The y axis points down, so the middle lies a third below the top: on a screen 900 high,
        // a dialog 300 high starts at 300 - 150 = 150.
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + frame.height() / 3 - height() / 2);
    }
}

void RZImportFromHTMLDialog::updateUnitsText()
{
    const QString units = RZLocalizedString(m_measure == 0   ? QStringLiteral("pts")
                                            : m_measure == 1 ? QStringLiteral("in")
                                                             : QStringLiteral("mm"));
    for (QDoubleSpinBox *margin : m_margins)
        margin->setSuffix(QLatin1Char(' ') + units);
}

void RZImportFromHTMLDialog::saveDefaults()
{
    platform::UserDefaults &d = defaults();
    d.setInteger(LevelKey, m_levels->value());
    d.setInteger(FollowKey, m_follow->currentIndex());
    // Saved as typed, not as findURL() reads it, so the field shows the same text next time.
    d.setObject(URLKey, m_url->text());
    d.setObject(PaperKey, m_paper->currentData().toString());
    d.setBool(OrientationKey, m_orientation->currentIndex() == 1);
    d.setObject(ExcludeKey, m_job->excludeExtensions.join(QLatin1Char(' ')));
    // Saved in points, so that changing the preferred unit later does not change the margins
    // themselves.
    for (int i = 0; i < 4; ++i)
        d.setDouble(MarginKeys[i], measureMultiplier(m_margins[i]->value(), m_measure));
    d.setBool(IncludeURLsKey, m_includeURLs->isChecked());
    d.synchronize();
}

void RZImportFromHTMLDialog::doCreate()
{
    // Saved before any check, so that the input is kept even if it is refused below.
    saveDefaults();
    const QString url = findURL(m_url->text());
    if (url.isEmpty()) {
        platform::Alert alert;
        alert.messageText = RZLocalizedString(QStringLiteral("Invalid URL Msg"));
        alert.informativeText = RZLocalizedString(QStringLiteral("Invalid URL Info"));
        alert.runModal(this);
        return;
    }
    // Only a local file can be looked up now; a web address shows whether it works when it loads.
    // A folder is no file and is refused here too.
    if (const QUrl address(url); address.isLocalFile() && !QFileInfo(address.toLocalFile()).isFile()) {
        platform::Alert alert;
        alert.messageText = RZLocalizedString(QStringLiteral("HTMLImportNoSuchFile")).arg(address.toLocalFile());
        alert.informativeText = RZLocalizedString(QStringLiteral("Invalid URL Info"));
        alert.runModal(this);
        return;
    }
    // Settings that cannot print are said here, and the dialog stays.
    configureJob();
    if (const QString problem = m_job->settingsProblem(); !problem.isEmpty()) {
        platform::Alert alert;
        alert.messageText = RZLocalizedString(QStringLiteral("The web pages could not be imported."));
        alert.informativeText = problem;
        alert.runModal(this);
        return;
    }
    startImport(url);
}

void RZImportFromHTMLDialog::startScripted(const QString &url, const QVariantMap &options, ScriptDone done)
{
    // Held until the script has its answer. Both places that call it first empty the member, so it
    // is called once.
    m_scriptDone = std::move(done);
    // The script's address does not go through findURL(), so it needs its scheme. Unlike
    // doCreate(), this path does not save the fields as defaults.
    m_url->setText(url);
    QString problem = takeScriptOptions(options);
    if (problem.isEmpty()) {
        configureJob();
        problem = m_job->settingsProblem();
    }
    if (!problem.isEmpty()) {
        // Refused as any bad value of a script, before anything loads.
        std::exchange(m_scriptDone, {})(nullptr, RZPDFDocumentScripting::ScriptParameterError, problem);
        hide();
        // Deleted from the event loop, not here, while a method of this object is still running.
        deleteLater();
        return;
    }
    startImport(url);
}

QString RZImportFromHTMLDialog::takeScriptOptions(const QVariantMap &options)
{
    // Each option given must be a finite number in the range the dialog's
    // own field allows (whole numbers for counts); an absent one keeps the
    // dialog's value.
    struct Option {
        const char *key;
        double highest;
        bool whole;
        double value;
    };
    Option margins[4] = {{"topMargin", 10000, false, 0}, {"leftMargin", 10000, false, 0},
                         {"bottomMargin", 10000, false, 0}, {"rightMargin", 10000, false, 0}};
    // Scripts give margins in points, so the fields' values are turned into points as well and
    // both can be treated alike.
    for (int i = 0; i < 4; ++i)
        margins[i].value = measureMultiplier(m_margins[i]->value(), m_measure);
    Option pages{"maxPages", double(m_maxPages->maximum()), true, double(m_maxPages->value())};
    Option levels{"levels", double(m_levels->maximum()), true, double(m_levels->value())};
    // When the script gives no followOption, SameHost is used, whatever the field shows.
    Option follow{"followOption", 2, true, double(RZImportURLDoc::SameHost)};
    // Pointers, so that the values taken in the loop land in the variables read after it.
    for (Option *option : {&margins[0], &margins[1], &margins[2], &margins[3], &pages, &levels, &follow}) {
        const QVariant given = options.value(QString::fromLatin1(option->key));
        if (!given.isValid())
            continue;
        bool ok = false;
        const double number = given.toDouble(&ok);
        // Testing for "in range" and negating it refuses NaN along with negative and too large
        // numbers. For counts 2.5 fails as well, since its floor is 2.
        if (!ok || !(number >= 0 && number <= option->highest) || (option->whole && number != std::floor(number)))
            return (option->whole ? RZLocalizedString(QStringLiteral("“%1” must be a whole number from 0 to %2."))
                                  : RZLocalizedString(QStringLiteral("“%1” must be a number of points from 0 to %2.")))
                .arg(QString::fromLatin1(option->key))
                .arg(option->highest);
        option->value = number;
    }
    // The fields change only after each option has passed, so a refused script leaves them as they
    // were.
    for (int i = 0; i < 4; ++i)
        m_margins[i]->setValue(convertToCurrentMeasure(margins[i].value, 0, m_measure));
    m_maxPages->setValue(int(pages.value));
    m_levels->setValue(int(levels.value));
    m_follow->setCurrentIndex(int(follow.value));
    return {};
}

void RZImportFromHTMLDialog::configureJob()
{
    RZImportFromHTML *job = m_job;
    job->urlString = m_url->text();
    job->levels = m_levels->value();
    job->followOption = m_follow->currentIndex();
    job->maximumPages = m_maxPages->value();
    job->includeURLs = m_includeURLs->isChecked();
    // The box has index -1 while nothing is chosen; the clamp turns that into the first paper.
    const QPageSize::PageSizeId paper = Papers[std::clamp(m_paper->currentIndex(), 0, int(std::size(Papers)) - 1)];
    // QMarginsF wants left, top, right, bottom, while the fields are top, left, bottom, right:
    // hence 1, 0, 3, 2.
    const QMarginsF margins(measureMultiplier(m_margins[1]->value(), m_measure),
                            measureMultiplier(m_margins[0]->value(), m_measure),
                            measureMultiplier(m_margins[3]->value(), m_measure),
                            measureMultiplier(m_margins[2]->value(), m_measure));
    job->pageLayout = QPageLayout(QPageSize(paper),
                                  m_orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                                  margins, QPageLayout::Point, QMarginsF());
}

void RZImportFromHTMLDialog::startImport(const QString &url)
{
    configureJob();
    // Has to come before doImport(), which reports progress and can even end the import before it
    // returns.
    showProgress();
    m_job->doImport(url);
}

void RZImportFromHTMLDialog::showProgress()
{
    m_pages->setCurrentIndex(1);
    // Keeps a second import from being started while this one runs.
    m_create->setEnabled(false);
    m_processed->clear();
    m_progressText->clear();
    m_progress->setValue(0);
}

void RZImportFromHTMLDialog::importEnded(bool ok)
{
    // With a script waiting, the outcome goes to its callback and no alert is shown. The member is
    // emptied before the call.
    if (ScriptDone done = std::exchange(m_scriptDone, {})) {
        if (ok)
            done(m_job->madeDocument(), 0, {});
        else if (m_job->wasCancelled())
            done(nullptr, -128, RZLocalizedString(QStringLiteral("The import was cancelled.")));
        else
            done(nullptr, -61, m_job->failureMessage());
    } else if (!ok && !m_job->wasCancelled()) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::Critical;
        alert.messageText = RZLocalizedString(QStringLiteral("The web pages could not be imported."));
        alert.informativeText = m_job->failureMessage();
        alert.runModal(this);
    }
    hide();
    // The signal comes from the job, a child of this dialog whose method is still running;
    // deleting at once would destroy it underway.
    deleteLater();
}

void RZImportFromHTMLDialog::reject()
{
    if (m_job->isRunning()) {
        // The progress passes this on to the job's cancel(), which ends the import and emits
        // importEnded.
        m_job->runProgress().cancel();   // importEnded closes the window
        return;
    }
    // Leaving without an import keeps the entered settings too.
    saveDefaults();
    QDialog::reject();
}

void RZImportFromHTMLDialog::closeEvent(QCloseEvent *event)
{
    if (m_job->isRunning()) {
        // The window must outlive this event, as the job is still to report its end; importEnded()
        // then hides and deletes it.
        event->ignore();
        m_job->runProgress().cancel();
        return;
    }
    // QDialog's own handler calls reject(), so closing by the title bar saves the settings as
    // well.
    QDialog::closeEvent(event);
}

void RZImportFromHTMLDialog::doSelectIndexFile()
{
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    const QString start = preferences->startFolder();
    const QString folder = QFileDialog::getExistingDirectory(this, RZLocalizedString(QStringLiteral("HTML_FOLDER_MESSAGE")),
                                                             start);
    if (folder.isEmpty())
        return;
    // Remembered as soon as the folder is chosen, even if the file dialog that follows is
    // cancelled.
    preferences->setLocalDocumentsPath(folder);
    const QString file = QFileDialog::getOpenFileName(
        this, RZLocalizedString(QStringLiteral("Select Index File")), folder,
        RZLocalizedString(QStringLiteral("Web pages and text (*.html *.htm *.xhtml *.txt)")));
    // Entered as an encoded file address, which findURL() finds again as one match.
    if (!file.isEmpty())
        m_url->setText(fileURLString(file));
}
