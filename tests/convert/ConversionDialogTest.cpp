// The export dialog's choices and the conversion flow's save step: the
// languages offered, the image options each format allows, what the
// dialog ends with, the name proposed for a result and how it is put in
// its place.
#include "convert/KWVestrelDCSUIController.h"
#include "convert/RZLocalExport.h"
#include "convert/RZPDFDocDisplayVestrelDCS.h"
#include "platform/FileKind.h"
#include "platform/UserDefaults.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTabWidget>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

using UI = KWVestrelDCSUIController;

QVariantMap entry(const QString &name, const QString &code, bool on)
{
    return {{UI::LanguageNameKey, name}, {UI::LanguageCodeKey, code}, {UI::LanguageEnabledKey, on}};
}

QStringList enabledCodes(const QVariantList &list)
{
    QStringList codes;
    for (const QVariant &e : list)
        if (e.toMap().value(UI::LanguageEnabledKey).toBool())
            codes.append(e.toMap().value(UI::LanguageCodeKey).toString());
    return codes;
}

struct Dialog : ::testing::Test {
    Dialog() { clear(); }
    ~Dialog() override { clear(); }
    static void clear()
    {
        platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
        for (const QString &key : {UI::ConvertLanguagesKey, UI::ExportOptionKey, UI::ExportDPIKey, UI::ExportColorModeKey,
                                   UI::ExportSeparateImagesKey})
            d.removeObject(key);
    }
    static void choose(UI &ui, int tag)
    {
        QComboBox *popup = ui.convertOptionsPopUp();
        popup->setCurrentIndex(popup->findData(tag));
        emit popup->activated(popup->currentIndex());
    }
};

bool readsAs(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == data;
}

TEST_F(Dialog, LanguagesFollowTheStoredListAndGainNewBuiltInOnes)
{
    int first = -2;
    // First use: the interface's language only.
    for (const auto &[ui, code] : {std::pair{"en_GB", "LANG_ENG"}, std::pair{"it_IT", "LANG_ITA"}, std::pair{"ja", "LANG_JPN"}}) {
        const QVariantList list = UI::languageList({}, QString::fromLatin1(ui), &first);
        EXPECT_EQ(list.size(), 25);
        EXPECT_EQ(enabledCodes(list), QStringList{QString::fromLatin1(code)}) << ui;
        EXPECT_EQ(first, -1); // nothing was stored on
    }
    EXPECT_TRUE(enabledCodes(UI::languageList({}, QStringLiteral("pt_BR"))).isEmpty());

    // Later: the stored choices, the missing built-ins, names from the
    // built-in list, sorted by name; an unknown code keeps its state only.
    const QVariantList stored{entry(QStringLiteral("Deutsch"), QStringLiteral("LANG_GER"), true),
                              entry(QStringLiteral("Klingon"), QStringLiteral("LANG_KLI"), true),
                              entry(QStringLiteral("English"), QStringLiteral("LANG_ENG"), false)};
    const QVariantList list = UI::languageList(stored, QStringLiteral("en_US"), &first);
    EXPECT_EQ(list.size(), 26);
    EXPECT_EQ(enabledCodes(list), (QStringList{QStringLiteral("LANG_KLI"), QStringLiteral("LANG_GER")}));
    ASSERT_GE(first, 0);
    EXPECT_EQ(list[first].toMap().value(UI::LanguageCodeKey).toString(), QStringLiteral("LANG_GER"));
    EXPECT_EQ(list[first].toMap().value(UI::LanguageNameKey).toString(), QStringLiteral("German"));
    EXPECT_EQ(list[0].toMap().value(UI::LanguageNameKey).toString(), QString()); // the unknown one sorts first
    EXPECT_EQ(list[1].toMap().value(UI::LanguageNameKey).toString(), QStringLiteral("Basque"));
}

TEST_F(Dialog, ImageOptionsFollowTheFormat)
{
    platform::UserDefaults::standardUserDefaults().setInteger(UI::ExportColorModeKey, RZLocalExport::OneBit);
    platform::UserDefaults::standardUserDefaults().setBool(UI::ExportSeparateImagesKey, false);
    UI ui;
    std::unique_ptr<QDialog> panel(ui.convertPanel(true));
    QAbstractButton *oneBit = ui.colorModeButton(RZLocalExport::OneBit);
    QCheckBox *separate = ui.exportSeparateImagesCheckBox();
    ASSERT_TRUE(oneBit && separate);

    choose(ui, RZLocalExport::JPEG);
    EXPECT_EQ(ui.colorMode(), int(RZLocalExport::Grayscale));
    EXPECT_TRUE(ui.colorModeButton(RZLocalExport::Grayscale)->isChecked());
    EXPECT_FALSE(oneBit->isEnabled());
    EXPECT_TRUE(separate->isChecked());
    EXPECT_FALSE(separate->isEnabled());
    EXPECT_TRUE(ui.exportToSeparateFiles());

    choose(ui, RZLocalExport::TIFF);
    EXPECT_EQ(ui.colorMode(), int(RZLocalExport::Grayscale)); // stays grey
    EXPECT_TRUE(oneBit->isEnabled());
    EXPECT_FALSE(separate->isChecked()); // the stored wish again
    EXPECT_TRUE(separate->isEnabled());
    EXPECT_FALSE(ui.exportToSeparateFiles());

    choose(ui, RZLocalExport::PNG);
    EXPECT_TRUE(separate->isChecked() && !separate->isEnabled());
    EXPECT_TRUE(oneBit->isEnabled());

    // The option area: languages for DOCX and PDF/A, image options (and no
    // other tab) for pictures, nothing for XLSX, PPTX, text and flattened
    // PDF. The service's account only for the formats the cloud service
    // makes.
    const struct {
        int tag;
        bool shown;
        int tab;
        bool account;
    } areas[] = {{13, true, 0, false},
                 {21, true, 0, true},
                 {14, false, 0, false},
                 {15, false, 0, true},
                 {RZLocalExport::PlainText, false, 1, false},
                 {RZLocalExport::FlattenedPDF, false, 1, false},
                 {RZLocalExport::TIFF, true, 1, false},
                 {RZLocalExport::JPEG, true, 1, false},
                 {RZLocalExport::PNG, true, 1, false}};
    for (const auto &a : areas) {
        choose(ui, a.tag);
        EXPECT_EQ(!ui.tabView()->isHidden(), a.shown) << a.tag;
        EXPECT_EQ(ui.tabView()->currentIndex(), a.tab) << a.tag;
        if (a.shown) {
            EXPECT_TRUE(ui.tabView()->isTabVisible(a.tab)) << a.tag;
            EXPECT_FALSE(ui.tabView()->isTabVisible(1 - a.tab)) << a.tag;
        }
        EXPECT_EQ(!ui.serviceAccountButton()->isHidden(), a.account) << a.tag;
    }
    choose(ui, RZLocalExport::RichText);
    EXPECT_FALSE(ui.exportToSeparateFiles()); // whatever the wish
}

// Button labels show their ampersand, not a mnemonic underline.
TEST_F(Dialog, ColourModeLabelsShowTheirAmpersand)
{
    UI ui;
    std::unique_ptr<QDialog> panel(ui.convertPanel(true));
    QAbstractButton *oneBit = ui.colorModeButton(RZLocalExport::OneBit);
    ASSERT_TRUE(oneBit);
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(oneBit);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Black & White"));
}

TEST_F(Dialog, EndCodesAndTheSettingsStoredOnClosing)
{
    const struct {
        int tag;
        bool canPrint;
        int code;
    } cases[] = {
        {RZLocalExport::FlattenedPDF, false, UI::PrintingNotAllowedCode},
        {RZLocalExport::FlattenedPDF, true, UI::ExportCode},
        {RZLocalExport::PNG, false, UI::ExportCode},
    };
    for (const auto &c : cases) {
        UI ui;
        std::unique_ptr<QDialog> panel(ui.convertPanel(c.canPrint));
        choose(ui, c.tag);
        ui.resolutionButton(300)->click();
        ui.convertButton()->click();
        EXPECT_EQ(panel->result(), c.code) << c.tag;
        const platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
        EXPECT_EQ(d.integerForKey(UI::ExportOptionKey), c.tag);
        EXPECT_EQ(d.integerForKey(UI::ExportDPIKey), 300);
        EXPECT_EQ(d.arrayForKey(UI::ConvertLanguagesKey).size(), 25);
    }
    // The stored format comes back; one no longer offered leaves the first.
    {
        UI ui;
        std::unique_ptr<QDialog> panel(ui.convertPanel(true));
        EXPECT_EQ(ui.selectedConversionType(), int(RZLocalExport::PNG));
        EXPECT_TRUE(ui.resolutionButton(300)->isChecked());
    }
    platform::UserDefaults::standardUserDefaults().setInteger(UI::ExportOptionKey, 99);
    UI ui;
    std::unique_ptr<QDialog> panel(ui.convertPanel(true));
    EXPECT_EQ(ui.convertOptionsPopUp()->currentIndex(), 0);
    EXPECT_EQ(ui.selectedConversionType(), ui.convertOptionsPopUp()->itemData(0).toInt());
    // Cancel stores too and ends with 0.
    choose(ui, RZLocalExport::JPEG);
    panel->reject();
    EXPECT_EQ(panel->result(), UI::CancelCode);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(UI::ExportOptionKey),
              int(RZLocalExport::JPEG));
}

TEST(ConversionFlow, ProposedNames)
{
    using R = RZPDFDocDisplayVestrelDCS::PendingResult;
    const struct {
        R result;
        const char *documentPath;
        const char *name;
    } cases[] = {
        {{R::LocalExport, "/tmp/x.export1", false, "rtf", "text/rtf", {}}, "", "Untitled 3.rtf"},
        {{R::LocalExport, "/tmp/x.export1", false, "txt", "text/plain", {}}, "/home/a/Report.v2.pdf", "Report.v2.txt"},
        {{R::LocalExport, "/tmp/x.export1", true, "png", "image/png", {}}, "/home/a/Report.pdf", "Report"},
        {{R::Cloud, "/tmp/tempAB/Report.pptx", false, {}, {}, "/tmp/tempAB"}, "/home/a/Other.pdf", "Report.pptx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZPDFDocDisplayVestrelDCS::proposedName(c.result, QString::fromUtf8(c.documentPath),
                                                          QStringLiteral("Untitled 3")),
                  QString::fromLatin1(c.name));
}

// A result on another file system is copied into place; a disk filling up
// during the copy was reported as "The folder cannot be written to.". The
// system's reason is given (here a file size limit stands for the full
// disk), and the old file stays.
TEST(ConversionFlow, ACopyThatRunsOutOfRoomSaysWhy)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("replace"));
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/ledrin-result-XXXXXX"));
    struct stat here, there;
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(dir).constData(), &here) != 0
        || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to convert on";
    const QString result = elsewhere.filePath(QStringLiteral("result"));
    const QString target = QDir(dir).filePath(QStringLiteral("old.txt"));
    ASSERT_TRUE(ledrintest::writeFile(result, QByteArray(256 * 1024, 'x')));
    ASSERT_TRUE(ledrintest::writeFile(target, "old"));
    platform::Error error;
    bool replaced = true;
    {
        const ledrintest::FileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.set());
        replaced = RZPDFDocDisplayVestrelDCS::replaceItem(result, target, &error);
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error.localizedFailureReason().toStdString(), std::string(std::strerror(EFBIG)));
    EXPECT_TRUE(readsAs(target, "old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("old.txt")});
}

TEST(ConversionFlow, ReplacingAnExistingItemNeverLosesIt)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("replace"));
    const auto path = [&dir](const char *name) { return QDir(dir).filePath(QString::fromLatin1(name)); };
    const auto leftovers = [&dir] {
        return QDir(dir).entryList(QStringList{QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden
                                                                          | QDir::NoDotAndDotDot);
    };

    // A file over a file.
    ASSERT_TRUE(ledrintest::writeFile(path("old.txt"), "old"));
    ASSERT_TRUE(ledrintest::writeFile(path("result"), "new"));
    EXPECT_TRUE(RZPDFDocDisplayVestrelDCS::replaceItem(path("result"), path("old.txt")));
    EXPECT_TRUE(readsAs(path("old.txt"), "new"));
    EXPECT_FALSE(QFileInfo::exists(path("result")));

    // A result that cannot be moved: the old file stays and the failure is said.
    platform::Error error;
    EXPECT_FALSE(RZPDFDocDisplayVestrelDCS::replaceItem(path("gone"), path("old.txt"), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(readsAs(path("old.txt"), "new"));

    // A place that cannot take it: the old file and the result both stay.
    ASSERT_TRUE(ledrintest::writeFile(path("result"), "newer"));
    {
        ledrintest::UnwritableFile locked(path("old.txt"));
        ASSERT_TRUE(locked.locked());
        error = {};
        EXPECT_FALSE(RZPDFDocDisplayVestrelDCS::replaceItem(path("result"), path("old.txt"), &error));
        EXPECT_FALSE(error.isNull());
    }
    EXPECT_TRUE(readsAs(path("old.txt"), "new"));
    EXPECT_TRUE(readsAs(path("result"), "newer"));

    // A FIFO is no file to replace: it stays, and the error says what it is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0600), 0);
    error = {};
    EXPECT_FALSE(RZPDFDocDisplayVestrelDCS::replaceItem(path("result"), path("pipe.txt"), &error));
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("FIFO")))
        << error.localizedFailureReason().toStdString();
    EXPECT_EQ(platform::FileKind::of(path("pipe.txt")), platform::FileKind::Fifo);
    EXPECT_TRUE(readsAs(path("result"), "newer"));

    // A folder of pages over a folder.
    ASSERT_TRUE(QDir().mkpath(path("pages/old")));
    ASSERT_TRUE(QDir().mkpath(path("export")));
    ASSERT_TRUE(ledrintest::writeFile(path("export/Page 0001.png"), "p1"));
    EXPECT_TRUE(RZPDFDocDisplayVestrelDCS::replaceItem(path("export"), path("pages")));
    EXPECT_TRUE(readsAs(path("pages/Page 0001.png"), "p1"));
    EXPECT_FALSE(QFileInfo::exists(path("pages/old")));
    EXPECT_EQ(leftovers(), QStringList());
}

} // namespace
