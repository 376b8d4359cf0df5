#include "app/RZLazyAudioDevice.h"
#include "forms/RZPDFDocDisplayScripts.h"
#include "forms/RZPDFJavaScript.h"
#include "foundation/KWModuleLoader.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFIdentity.h"
#include "model/RZTIFFWriter.h"
#include "security/RZIdentityStore.h"
#include "security/RZSecretStore.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZSpeechSynthesizer.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "fieldscripts/ScriptFixtures.h"
#include "view/ViewTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

// The cryptography library is loaded by the first signature or secret, not
// at start. The identity made here goes through both callers (the engine's
// certificates and signatures, the secret store's sealed file), with calls of
// many arguments (some on the stack) and a variadic one.
// Declared first: the Qt modules loaded by the next test may map it.
TEST(LazyModules, TheCryptographyLibraryLoadsWithTheFirstSignatureOrSecret)
{
    if (qEnvironmentVariableIsEmpty("LEDRIN_TEST_FRESH_PROCESS"))
        GTEST_SKIP() << "runs in a process of its own (ctest -R app_modules)";
    EXPECT_FALSE(mapped("libcrypto.so"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto secrets = std::make_shared<RZSecretStore>(folder.filePath(QStringLiteral("secrets")));
    RZIdentityStore identities(folder.filePath(QStringLiteral("identities")), secrets);
    const KWPDFCertificate made =
        identities.createIdentityForNameAndEmail(QStringLiteral("Ada Field"), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(mapped("libcrypto.so"));
    EXPECT_TRUE(made.commonName().contains(QStringLiteral("Ada Field"))) << qPrintable(made.commonName());

    const auto found = RZIdentityStore(folder.filePath(QStringLiteral("identities")),
                                       std::make_shared<RZSecretStore>(folder.filePath(QStringLiteral("secrets"))))
                           .findIdentities();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found.front()->signData("signed bytes").isEmpty());
}

// Sound, speech, field scripts and TIFF output pull in libraries (Qt
// modules, sound servers' and codecs' libraries) that most runs never need:
// they are loaded on first use. Only meaningful in a process that used none before: ctest runs it
// alone as app_modules, and the whole program's run skips it.
TEST(LazyModules, SoundSpeechFieldScriptsAndTIFFLoadTheirLibrariesOnFirstUseAndWork)
{
    if (qEnvironmentVariableIsEmpty("LEDRIN_TEST_FRESH_PROCESS"))
        GTEST_SKIP() << "runs in a process of its own (ctest -R app_modules)";
    struct Feature {
        const char *module;
        const char *qtModule;
    };
    const Feature features[] = {{"libledrin_audio.so", "libQt6Multimedia.so"},
                                {"libledrin_speech.so", "libQt6TextToSpeech.so"},
                                {"libledrin_formscripts.so", "libQt6Qml.so"},
                                {"libledrin_tiff.so", "libtiff.so"}};
    for (const Feature &f : features) {
        EXPECT_FALSE(mapped(f.module)) << f.module;
        EXPECT_FALSE(mapped(f.qtModule)) << f.qtModule;
    }

    // A machine without a sound output plays nothing; either way the device
    // answers and the calls that follow are harmless.
    RZLazyAudioDevice audio;
    const bool played = audio.play(QByteArray(2000, '\0'), 8000, 1, 16);
    audio.pause();
    audio.resume();
    audio.stop();
    if (audio.startRecording(8000, 1, 16))
        audio.stopRecording();
    EXPECT_LE(audio.peakPower(), 0.0) << played;

    // Without a reachable speech service the synthesizer says nothing.
    std::unique_ptr<RZSpeechSynthesizer> speech = RZSpeechSynthesizer::make();
    ASSERT_NE(speech, nullptr);
    speech->startSpeakingString(QStringLiteral("One"));
    speech->stopSpeaking();

    // A form's view runs a script once scripts are allowed.
    KWPreferencesManager::sharedManager()->setEnableJavascript(true);
    RZPDFDocDisplayScripts::install();
    RZPDFDocDisplayScripts::setPermissionQuestion([](RZPDFDocument &) { return true; });
    {
        scripttest::FieldDesc field;
        field.name = QStringLiteral("A");
        field.rect = QRectF(72, 700, 200, 20);
        viewtest::ViewWindow window(scripttest::scriptsFixture(scripttest::FormDesc{{field}}), 0, QSize(400, 300),
                                    false);
        RZPDFDocDisplayScripts &scripts = RZPDFDocDisplayScripts::of(*window.view());
        EXPECT_TRUE(scripts.executeJavaScript(QStringLiteral("global.answer = 6 * 7;")));
        ASSERT_NE(scripts.javaScript(), nullptr);
        EXPECT_EQ(scripts.javaScript()->globalText(QStringLiteral("answer")), QStringLiteral("42"));
    }
    RZPDFDocDisplayScripts::setPermissionQuestion({});

    // Two pages make one TIFF file (read back below: Qt's reader loads
    // libtiff itself).
    QImage page(8, 6, QImage::Format_RGB32);
    page.fill(Qt::darkCyan);
    platform::Error error;
    QByteArray tiff = RZTIFFWriter::multiPageTIFF({{page, QSizeF(8, 6)}, {page, QSizeF(8, 6)}}, &error);

    for (const Feature &f : features) {
        EXPECT_TRUE(mapped(f.module)) << f.module;
        EXPECT_TRUE(mapped(f.qtModule)) << f.qtModule;
        EXPECT_TRUE(KWModuleLoader::isLoaded(QString::fromLatin1(f.module).mid(10).chopped(3)));
    }
    QBuffer file(&tiff);
    QImageReader reader(&file, "tiff");
    EXPECT_EQ(reader.imageCount(), 2) << qPrintable(error.localizedDescription());
}

// A module that is missing, or lacks the function asked for, leaves its
// feature unavailable with one line in the log, each time answering null.
TEST(LazyModules, AMissingModuleOrFunctionIsLoggedOnceAndAnswersNull)
{
    apptest::StderrCapture capture;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(KWModuleLoader::resolve(QStringLiteral("nowhere"), "make", QStringLiteral("Dancing")), nullptr);
        EXPECT_EQ(KWModuleLoader::resolve(QStringLiteral("audio"), "ledrin_no_such_function", QStringLiteral("Singing")),
                  nullptr);
    }
    EXPECT_FALSE(KWModuleLoader::isLoaded(QStringLiteral("nowhere")));
    const QString log = capture.text();
    EXPECT_EQ(log.count(QStringLiteral("Dancing is not available: the library libledrin_nowhere.so could not be loaded")), 1)
        << qPrintable(log);
    EXPECT_EQ(log.count(QStringLiteral("Singing is not available: libledrin_audio.so has no ledrin_no_such_function")), 1)
        << qPrintable(log);
}
