// The update wizard from start to end against the local test server (tests/updateserver.py)
// and tinyproxy, both started by CTest fixtures: signed manifests published into the
// server's folder, a main window as the host, the settings in a sandbox.

#include "tests/gui/MainFormFixture.h"

#include "app/FormScale.h"
#include "core/Clock.h"
#include "core/SettingsStore.h"
#include "core/UpdateReminder.h"
#include "core/defreg.h"
#include "prefs/prefs.h"
#include "tests/TestFiles.h"
#include "tests/UpdateAttackFiles.h"
#include "updater/DataFolderAccess.h"
#include "updater/DataVersions.h"
#include "updater/HttpTransfer.h"
#include "updater/KestWizard.h"
#include "updater/ManifestSignature.h"
#include "updater/ManifestXml.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateInstall.h"
#include "updater/update.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace Fixture;

namespace {

// Whole contents, trimmed; empty when the file cannot be opened. initTestCase treats an empty port
// as a server that is not running.
QString ReadLine(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Empty when the file cannot be opened, so a missing file compares equal to empty content; fullRun
// polls its marker with this until the installer has run.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One entry of a manifest; what the server publishes for it.
struct TEntry
{
    // Written as the manifest's name attribute; names the program's components do not know lead to
    // the up-to-date page.
    QString ID{};
    QByteArray Content{}; // the update file, published beside the manifest
    QString InstallType = QStringLiteral("copy");
    QString Url{}; // instead of the published file (a server route)
    // Leaves out the location element altogether; the wizard then asks the user to visit the web
    // page instead (noLocation).
    bool NoLocation = false;
    // Publishes the digest of other bytes, so the downloaded file fails authentication.
    bool WrongDigest = false;
    // Marks the update exclusive; checking it unchecks and disables the others (exclusiveUpdate).
    bool Exclusive = false;
    QString Description = QStringLiteral("An update.");
    qint64 Size = -1; // -1: the content's size
    // Newer than the shipped data's version, so by default an entry is offered.
    QByteArray Version = "9.0";
};

// The unit data with one unit more than the standard.
const char* const kNewUnit = "Morvex spans";

// The standard rows plus one length unit; tests look for kNewUnit in the main window's unit list
// to see that the new file was loaded.
QByteArray NewUnits()
{
    std::vector<TUnitRow> rows = StandardUnits();
    rows.push_back({"Length", kNewUnit, 0.25});
    return UnitsFile(rows);
}

// Term 9 is the addition; fullRun looks it up by number.
QByteArray NewTerms()
{
    return TermsFile({{"1", "Torque", "A turning force."}, {"9", "Strut", "A member in compression."}});
}

// Temporary files of ours left in the temporary folder; installers that were started count
// separately.
QStringList Leftovers()
{
    // Names that start with the wizard's temporary prefix and end in .tmp; tests compare the list
    // before and after, so files from other runs do not count.
    return QDir(QDir::tempPath())
        .entryList({QLatin1String(TUpdateForm::kTempPrefix) + QStringLiteral("*")}, QDir::Files)
        .filter(QRegularExpression(QStringLiteral("\\.tmp$")));
}

// Installers of ours that were started; they stay in the temporary folder by design.
QStringList Installers()
{
    // Names with the same prefix and the installer suffix; fullRun removes the one it starts so
    // later counts stay right.
    return QDir(QDir::tempPath())
        .entryList({QLatin1String(TUpdateForm::kTempPrefix) + QStringLiteral("*") + QLatin1String(kInstallerSuffix)},
                   QDir::Files);
}

// Once the modal wizard shows, hands it to act (which closes it), and sets shown.
void WhenWizardShows(QObject* context, bool& shown, std::function<void(TUpdateForm&)> act)
{
    // The wizard is modal, so the caller's click blocks inside its event loop; a 20 ms timer on
    // context runs there and finds the wizard as the active modal widget. The timer is stopped and
    // released before act runs, so act runs once. shown is captured by reference and must outlive
    // the poll; if no wizard ever shows, polling goes on until context is destroyed.
    auto* poll = new QTimer(context);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, context, [poll, &shown, act] {
        auto* form = qobject_cast<TUpdateForm*>(QApplication::activeModalWidget());
        if (form == nullptr)
            return;
        poll->stop();
        poll->deleteLater();
        shown = true;
        act(*form);
    });
    poll->start();
}

// Answers the program's messages without showing them: No to questions, OK to the rest.
class TAnswers
{
public:
    TAnswers()
    {
        // The hook stays installed for the object's life; every text is recorded in Messages, in
        // order.
        SetMessageDlgHook([this](const QString& text, TMsgDlgType type) {
            Messages.append(text);
            // Confirmations and the update reminder's question get Answer, No unless a test
            // changes it; everything else gets Ok.
            if (type == TMsgDlgType::mtConfirmation || text == UpdateReminder::Question)
                return Answer;
            return QMessageBox::Ok;
        });
    }
    // The hook captures this, so it is removed here, and copies are forbidden.
    ~TAnswers() { SetMessageDlgHook({}); }
    TAnswers(const TAnswers&) = delete;
    TAnswers& operator=(const TAnswers&) = delete;
    QStringList Messages;
    QMessageBox::StandardButton Answer = QMessageBox::No;
};

} // namespace

// The main window as the wizard's host, with a program folder the user may not write (as a
// packaged installation's is for its users; root, who runs the tests, may write any folder).
class TUnwritableFolderHost : public TUpdateHost
{
public:
    // Every call but DataFolderWritable goes to the wrapped host; the reference must outlive this
    // object.
    explicit TUnwritableFolderHost(TUpdateHost& host) : FHost(host) {}
    QWidget* HostWindow() override { return FHost.HostWindow(); }
    QString DataFolder() const override { return FHost.DataFolder(); }
    bool ReadOnly() const override { return FHost.ReadOnly(); }
    void ReloadCatalogue() override { FHost.ReloadCatalogue(); }
    void ReloadTerms() override { FHost.ReloadTerms(); }
    bool DataFolderWritable() const override { return false; }

private:
    TUpdateHost& FHost;
};

class TestUpdateForm : public QObject
{
    Q_OBJECT

private:
    // A fresh settings sandbox per test; twoAccountsShareTheFoldersVersion replaces it to act as a
    // second account on the same data folder.
    std::unique_ptr<TSettingsSandbox> FSettings;
    // Data folder with the standard data files, new for every test.
    std::unique_ptr<QTemporaryDir> FData;
    std::unique_ptr<TMainForm> FMain;
    std::unique_ptr<TUpdateForm> FForm;
    // Kept inside the server's root for the whole run, so files written there are served at
    // FPublishedUrl.
    std::unique_ptr<QTemporaryDir> FPublished;
    std::unique_ptr<TAnswers> FAnswers;
    QString FBase;
    QString FPublishedUrl;
    QString FProxyPort;
    QString FProxyUser;
    QString FProxyPassword;
    // One key pair for the run: the private key signs manifests, the public key goes to every
    // form.
    TKeyPair FKeys;
    // Counter that gives each manifest and its files unique names, since FPublished lives across
    // tests.
    int FManifests = 0;

    template <typename T> T* Control(const char* name) const
    {
        auto* control = FForm->findChild<T*>(QLatin1String(name));
        if (control == nullptr)
            qFatal("no control %s", name);
        return control;
    }
    // The wizard's current page; PageName gives an empty string when there is none.
    TCustomKestWizardPage* Page() const { return FForm->KestWizard()->CurrentPage(); }
    QString PageName() const { return Page() ? Page()->objectName() : QString(); }
    TKestWizard* Wizard() const { return FForm->KestWizard(); }
    // LstUpdates lists the offers on the choose page; LstUpdates2 holds the chosen ones through
    // download and finish.
    QListWidget* Updates() const { return Control<QListWidget>("LstUpdates"); }
    QListWidget* Chosen() const { return Control<QListWidget>("LstUpdates2"); }

    // Publishes a signed manifest of the entries and returns its address.
    QString Publish(const std::vector<TEntry>& entries, bool sign = true)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updateinfo>\n";
        int n = 0;
        for (const TEntry& e : entries) {
            const QString file = QStringLiteral("u%1-%2.dat").arg(FManifests).arg(n++);
            WriteFile(FPublished->filePath(file), e.Content);
            QByteArray md5 = QCryptographicHash::hash(e.Content, QCryptographicHash::Md5).toHex();
            if (e.WrongDigest)
                md5 = QCryptographicHash::hash("other", QCryptographicHash::Md5).toHex();
            xml += "<update name=\"" + e.ID.toUtf8() + "\" version=\"" + e.Version + "\"";
            if (e.Exclusive)
                xml += " exclusive=\"yes\"";
            xml += ">\n";
            if (!e.NoLocation) {
                const QString url = e.Url.isEmpty() ? FPublishedUrl + file : e.Url;
                // Escaping matters for server routes such as /short?declared=4000&send=1000, whose
                // & would break the XML.
                xml += "<location md5hash=\"" + md5 + "\">" + url.toHtmlEscaped().toUtf8() + "</location>\n";
            }
            xml += "<size>" + QByteArray::number(e.Size < 0 ? e.Content.size() : e.Size) + "</size>\n";
            xml += "<installtype>" + e.InstallType.toUtf8() + "</installtype>\n";
            xml += "<description>" + e.Description.toHtmlEscaped().toUtf8() + "</description>\n";
            xml += "<moreinfo>" + FBase.toUtf8() + "/files/more.html</moreinfo>\n";
            xml += "</update>\n";
        }
        xml += "</updateinfo>\n";
        const QString name = QStringLiteral("m%1.xml").arg(FManifests++);
        WriteFile(FPublished->filePath(name), xml);
        if (sign)
            WriteFile(FPublished->filePath(name + ".sig"), SignManifest(xml, FKeys.PrivateKeyText));
        return FPublishedUrl + name;
    }

    // The manifest address of an attack on the manifest or its signature.
    QString AttackManifest(const QString& attack)
    {
        const QByteArray units = NewUnits();
        const QByteArray md5 = QCryptographicHash::hash(units, QCryptographicHash::Md5).toHex();
        WriteFile(FPublished->filePath("attack-units.dat"), units);
        // One update element for the unit data at a given version, pointing at the published units
        // file with its true digest and size.
        const auto entry = [&](const QByteArray& version) {
            return "<update name=\"Morvex.Tools.Units\" version=\"" + version + "\"><location md5hash=\"" + md5 +
                   "\">" + FPublishedUrl.toUtf8() + "attack-units.dat</location><size>" +
                   QByteArray::number(units.size()) + "</size><installtype>copy</installtype></update>";
        };
        const QByteArray good = "<?xml version=\"1.0\"?>\n<updateinfo>" + entry("9.0") + "</updateinfo>\n";
        const QString name = QString(attack).replace(u' ', u'-') + ".xml";
        const auto publish = [&](const QByteArray& xml, const QByteArray* signer) {
            WriteFile(FPublished->filePath(name), xml);
            if (signer != nullptr)
                WriteFile(FPublished->filePath(name + ".sig"), SignManifest(xml, *signer));
            return FPublishedUrl + name;
        };
        // Signed first, then overwritten: version 9.0 becomes 9.1 in the manifest, while the
        // signature still covers the original text.
        if (attack == "manifest changed by one byte") {
            const QString url = publish(good, &FKeys.PrivateKeyText);
            QByteArray changed = good;
            changed.replace("version=\"9.0\"", "version=\"9.1\"");
            WriteFile(FPublished->filePath(name), changed);
            return url;
        }
        // No .sig file at all; the server answers 404 for it.
        if (attack == "missing signature")
            return publish(good, nullptr);
        if (attack == "signature by another key") {
            const TKeyPair other = GenerateKeyPair();
            return publish(good, &other.PrivateKeyText);
        }
        // A signature file that is no signature, published beside a sound manifest; the helper is
        // told which of the two sizes to produce.
        if (attack == "signature file of garbage" || attack == "signature file of 10 MiB") {
            const QString url = publish(good, nullptr);
            WriteFile(FPublished->filePath(name + ".sig"), AttackFiles::GarbageSignature(attack.contains("10 MiB")));
            return url;
        }
        // Shaped manifests come with a flag: signed with the run's key, or else with a fresh one
        // so they fail as forged.
        if (const auto shaped = AttackFiles::ShapedManifest(attack)) {
            if (shaped->Signed)
                return publish(shaped->Text, &FKeys.PrivateKeyText);
            const TKeyPair other = GenerateKeyPair();
            return publish(shaped->Text, &other.PrivateKeyText);
        }
        // Some cases are served by server routes rather than files; the route's address is the
        // manifest address.
        if (const QString route = AttackFiles::ServerRoute(FBase, attack); !route.isEmpty())
            return route;
        // Both XML cases are signed with the run's key, so only the parser's refusal of entities
        // can stop them.
        if (attack == "external entity")
            return publish(AttackFiles::ExternalEntityManifest(), &FKeys.PrivateKeyText);
        if (attack == "entity expansion bomb")
            return publish(AttackFiles::EntityBombManifest(), &FKeys.PrivateKeyText);
        // A genuine earlier release, replayed: newer than the shipped data and this account's
        // settings, older than what the folder's record says is installed.
        if (attack == "replayed older release") {
            QFile::remove(FData->filePath("data-versions"));
            WriteFile(FData->filePath("data-versions"), "units.dat=9.5\n");
            return publish("<updateinfo>" + entry("9.0") + "</updateinfo>", &FKeys.PrivateKeyText);
        }
        // Older than the unit data installed (the shipped version): the version rules refuse it.
        return publish("<updateinfo>" + entry("1.3") + "</updateinfo>", &FKeys.PrivateKeyText);
    }

    void MakeForm(const QString& manifestUrl)
    {
        FForm = std::make_unique<TUpdateForm>(FMain.get());
        FForm->AppUpdater().UpdateURL = manifestUrl;
        FForm->PublicKeyText = FKeys.PublicKeyText;
        FForm->AppUpdater().Components()->FindByID(ProgramComponents::AppID)->Version = QStringLiteral("1.0.0.0");
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    }

    // Runs from the welcome page through the check; the check runs inside the click.
    void Check(const std::vector<TEntry>& entries)
    {
        MakeForm(Publish(entries));
        Wizard()->NextButton()->click();
    }

    void CheckAll()
    {
        for (int i = 0; i < Updates()->count(); ++i)
            Updates()->item(i)->setCheckState(Qt::Checked);
    }

    // Names of the visible navigation buttons in a fixed order, each disabled one marked with a
    // trailing minus: BtnBack- beside BtnFinish is a greyed Back next to an active Finish. Hidden
    // buttons are left out.
    QStringList ButtonsShown() const
    {
        QStringList shown;
        for (QPushButton* b : {Wizard()->BackButton(), Wizard()->NextButton(), Wizard()->FinishButton(),
                               Wizard()->CancelButton(), Wizard()->HelpButton()}) {
            if (!b->isHidden())
                shown.append(b->objectName() + (b->isEnabled() ? "" : "-"));
        }
        return shown;
    }

private Q_SLOTS:
    // Runs once: the CTest fixtures write the server's port and the proxy's port, user and
    // password into folders named by environment variables.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString server = qEnvironmentVariable("MORVEX_TEST_SERVER_DIR");
        const QString proxy = qEnvironmentVariable("MORVEX_TEST_PROXY_DIR");
        QVERIFY2(!server.isEmpty() && !proxy.isEmpty(), "run through CTest: the fixtures start the server and proxy");
        const QString port = ReadLine(server + "/port");
        QVERIFY2(!port.isEmpty(), "the update test server is not running");
        FBase = "http://127.0.0.1:" + port;
        // Published files live in a new folder under the server's root, served as /files/<folder
        // name>/.
        FPublished = std::make_unique<QTemporaryDir>(server + "/root/wizard-XXXXXX");
        QVERIFY(FPublished->isValid());
        FPublishedUrl = FBase + "/files/" + QFileInfo(FPublished->path()).fileName() + "/";
        FProxyPort = ReadLine(proxy + "/port");
        FProxyUser = ReadLine(proxy + "/user");
        FProxyPassword = ReadLine(proxy + "/password");
        FKeys = GenerateKeyPair();
    }

    void init()
    {
        // Every test starts from the test clock's reset state, new settings, the message hook, and
        // a main window on a new folder of standard data.
        Clock::ResetTestClock();
        FSettings = std::make_unique<TSettingsSandbox>();
        // Installed before the main window starts, so any message it shows is answered and
        // recorded.
        FAnswers = std::make_unique<TAnswers>();
        FData = std::make_unique<QTemporaryDir>();
        WriteStandardData(FData->path());
        FMain = StartForm(FData->path());
        QVERIFY(!FMain->TerminateRequested());
        // The reminder is tested on its own below.
        FMain->Timer->stop();
    }

    void cleanup()
    {
        // The form before the window it is hosted by, then the message hook; the clock goes back
        // to its reset state.
        FForm.reset();
        FMain.reset();
        FAnswers.reset();
        Clock::ResetTestClock();
    }

    void noUpdate()
    {
        // The manifest names no component of ours.
        Check({{.ID = "Acme.Other", .Content = "x"}});
        QCOMPARE(PageName(), QStringLiteral("PgUpToDate"));
        QCOMPARE(FForm->State(), TUpdateForm::TState::stUpToDate);
        // Back shown but disabled, beside Finish.
        QCOMPARE(ButtonsShown(), (QStringList{"BtnBack-", "BtnFinish"}));
        Wizard()->FinishButton()->click();
        QVERIFY(!FForm->isVisible());
    }

    void fullRun_data()
    {
        QTest::addColumn<bool>("authFails"); // the glossary's file does not match its digest
        QTest::addColumn<QString>("summary");
        QTest::newRow("all installed") << false << "All 3 updates were installed successfully.";
        // With a wrong glossary digest one of the three fails, and the summary counts it.
        QTest::newRow("one not authentic") << true << "Of 3 updates, 2 were successfully installed and 1 had errors.";
    }

    // Three updates chosen, downloaded, authenticated and installed: the application's
    // installer is started, the unit data and the glossary replaced and shown at once.
    void fullRun()
    {
        QFETCH(bool, authFails);
        QFETCH(QString, summary);
        // The application's installer leaves a marker: a script that writes it, or where only
        // programs are started (Windows) a small program of the tests that writes "started"
        // into "marker" beside itself, in the temporary folder the wizard downloads into.
#ifdef Q_OS_WIN
        const QString marker = QDir(QDir::tempPath()).filePath(QStringLiteral("marker"));
        QFile::remove(marker);
        const QByteArray installer =
            ReadAll(Bytes::ProgramFile(qEnvironmentVariable("MORVEX_BIN_DIR"), QStringLiteral("InstallerProbe")));
        const QByteArray ran = "started\n";
#else
        const QString marker = FData->filePath("installer-ran");
        const QByteArray installer = "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n";
        const QByteArray ran = "ran\n";
#endif
        // On Windows the probe program is read from the build's binary folder; an empty result
        // means it was not found there.
        QVERIFY(!installer.isEmpty());
        // Snapshots taken before the run, so only files this test leaves are counted.
        const QStringList before = Leftovers();
        const QStringList installersBefore = Installers();
        // The application's update runs as an installer; the unit data and glossary are copied.
        Check({{.ID = "Morvex.Tools", .Content = installer, .InstallType = "execute"},
               {.ID = "Morvex.Tools.Units", .Content = NewUnits()},
               {.ID = "Morvex.Tools.Terms", .Content = NewTerms(), .WrongDigest = authFails}});
        QCOMPARE(PageName(), QStringLiteral("PgUpdates"));
        QCOMPARE(FForm->State(), TUpdateForm::TState::stChoosing);
        QCOMPARE(ButtonsShown(), (QStringList{"BtnBack-", "BtnNext", "BtnCancel"}));
        QCOMPARE(Updates()->count(), 3);
        // Nothing is checked yet, so the chosen size is 0.
        QCOMPARE(Control<QLabel>("LblSize")->text(), QStringLiteral("0KB"));
        CheckAll();
        Wizard()->NextButton()->click();

        QCOMPARE(PageName(), QStringLiteral("PgFinished"));
        QCOMPARE(ButtonsShown(), QStringList{"BtnFinish"});
        QCOMPARE(Control<QLabel>("LblOverallStatus")->text(), summary);
        // The chosen list has been moved onto the finish page.
        QCOMPARE(Chosen()->parentWidget(), static_cast<QWidget*>(Wizard()->CurrentPage()));
        // 8 pixels taller than on the download page (89 as designed, grown with the font).
        QCOMPARE(Chosen()->height(), int(std::lround(89 * FormScale::Factor(FForm->font()))) + 8);
        QCOMPARE(FForm->StateIconOf(0), int(TUpdateForm::siInstalled));
        QCOMPARE(FForm->StateIconOf(1), int(TUpdateForm::siInstalled));
        QCOMPARE(FForm->StateIconOf(2), int(authFails ? TUpdateForm::siFailed : TUpdateForm::siInstalled));
        // Memo1 shows the current item's result, here the first update's.
        QCOMPARE(Control<QPlainTextEdit>("Memo1")->toPlainText(), UpdateFormMessages::Installed);
        const TAppComponentUpdate* terms =
            FForm->AppUpdater().Components()->FindByID(ProgramComponents::TermsID)->Update();
        QCOMPARE(terms->HasError(), authFails);
        if (authFails) {
            // The stored error has a CRLF; the memo reads it back with a single line feed once row
            // 2 is selected.
            QCOMPARE(terms->ErrorText(),
                     "Error downloading this update: \r\nThe update file could not be authenticated.");
            Chosen()->setCurrentRow(2);
            QCOMPARE(Control<QPlainTextEdit>("Memo1")->toPlainText(),
                     "Error downloading this update: \nThe update file could not be authenticated.");
        }

        // The new unit is in the main window's lists at once, and its version recorded.
        QVERIFY(ItemTexts(Child<QListView>(*FMain, "LstFromUnits")).contains(kNewUnit));
        QCOMPARE(ReadAll(FData->filePath("units.dat")), NewUnits());
        // Versions are recorded in the settings; a failed glossary leaves its version unset and
        // term 9 missing.
        QCOMPARE(ReadRegistryString(SettingNames::UnitDataVersion, "none"), QStringLiteral("9.0"));
        QCOMPARE(ReadRegistryString(SettingNames::TermsDataVersion, "none"), authFails ? "none" : "9.0");
        QCOMPARE(FMain->Terms().Term(9).Name, authFails ? QString() : QStringLiteral("Strut"));
        // The installer runs as its own process, so the marker is polled for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(marker) == ran, 20000);
        // Nothing left behind but the installer that was started.
        QCOMPARE(Leftovers(), before);
        // Exactly one new installer; it is removed so later runs count from the same state.
        QStringList started = Installers();
        for (const QString& old : installersBefore)
            started.removeAll(old);
        QCOMPARE(started.size(), 1);
        QFile::remove(QDir(QDir::tempPath()).filePath(started.front()));
#ifdef Q_OS_WIN
        QFile::remove(marker);
#endif
        Wizard()->FinishButton()->click();
        QVERIFY(!FForm->isVisible());
    }

    // One update through the whole run; what its installation comes to.
    void installOutcome_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("installType");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // ErrorText; empty when installed
        QTest::addColumn<QString>("unitVersion");
        const QString failed = InstallMessages::Failed;
        QTest::newRow("units COPY") << "Morvex.Tools.Units"
                                    << "COPY" << NewUnits() << ""
                                    << "9.0";
        QTest::newRow("units zip") << "Morvex.Tools.Units"
                                   << "zip" << NewUnits() << failed + "Installation type not supported ('zip')."
                                   << "none";
        QTest::newRow("glossary zip") << "Morvex.Tools.Terms"
                                      << "zip" << NewTerms() << failed + "Installation type not supported (zip)"
                                      << "none";
        QTest::newRow("application copy")
            << "Morvex.Tools"
            << "copy" << QByteArray("x") << failed + "Installation type not supported ('copy')."
            << "none";
        QTest::newRow("broken unit data")
            << "Morvex.Tools.Units"
            << "copy" << QByteArray("11garbage")
            << failed + "The new unit data file could not be loaded: Invalid data file or wrong version."
            << "none";
    }

    void installOutcome()
    {
        QFETCH(QString, id);
        QFETCH(QString, installType);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(QString, unitVersion);
        // Snapshots of the unit file and the main window's list, compared when the install fails.
        const QByteArray oldUnits = ReadAll(FData->filePath("units.dat"));
        const QStringList oldList = ItemTexts(Child<QListView>(*FMain, "LstFromUnits"));
        Check({{.ID = id, .Content = content, .InstallType = installType}});
        CheckAll();
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgFinished"));
        const TAppComponentUpdate* update = FForm->AppUpdater().Components()->FindByID(id)->Update();
        QCOMPARE(update->ErrorText(), error);
        QCOMPARE(FForm->StateIconOf(0), int(error.isEmpty() ? TUpdateForm::siInstalled : TUpdateForm::siFailed));
        QCOMPARE(Control<QLabel>("LblOverallStatus")->text(),
                 error.isEmpty() ? "All 1 updates were installed successfully."
                                 : "Of 1 updates, 0 were successfully installed and 1 had errors.");
        QCOMPARE(ReadRegistryString(SettingNames::UnitDataVersion, "none"), unitVersion);
        if (!error.isEmpty()) {
            // The old file stays in place and loaded.
            QCOMPARE(ReadAll(FData->filePath("units.dat")), oldUnits);
            QCOMPARE(ItemTexts(Child<QListView>(*FMain, "LstFromUnits")), oldList);
            // The failure does not make the window ask to quit.
            QVERIFY(!FMain->TerminateRequested());
        }
    }

    // A folder the user cannot write: the choose page says so before anything is downloaded,
    // only when a data update is offered, and a data update that then fails says why.
    void unwritableProgramFolder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("noted");
        // The note shows only for a data update when the folder is not writable; an update of the
        // program alone has none.
        QTest::newRow("unit data, writable folder") << "Morvex.Tools.Units" << true << false;
        QTest::newRow("unit data, unwritable folder") << "Morvex.Tools.Units" << false << true;
        QTest::newRow("glossary, unwritable folder") << "Morvex.Tools.Terms" << false << true;
        QTest::newRow("program only, unwritable folder") << "Morvex.Tools" << false << false;
    }

    void unwritableProgramFolder()
    {
        QFETCH(QString, id);
        QFETCH(bool, writable);
        QFETCH(bool, noted);
        // Wraps the main window in a host whose folder is never writable.
        TUnwritableFolderHost unwritable(*FMain);
        // The row picks which host the form works through; the main window is passed as well.
        FForm =
            std::make_unique<TUpdateForm>(writable ? static_cast<TUpdateHost*>(FMain.get()) : &unwritable, FMain.get());
        const QByteArray content = id.endsWith(QLatin1String("Terms")) ? NewTerms() : NewUnits();
        FForm->AppUpdater().UpdateURL =
            Publish({{.ID = id, .Content = content, .InstallType = id == "Morvex.Tools" ? "execute" : "copy"}});
        FForm->PublicKeyText = FKeys.PublicKeyText;
        FForm->AppUpdater().Components()->FindByID(ProgramComponents::AppID)->Version = QStringLiteral("1.0.0.0");
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgUpdates"));
        auto* note = Control<QLabel>("LblFolderNote");
        QCOMPARE(note->isVisible(), noted);
        QCOMPARE(note->text(), noted ? FolderMessages::NotWritable : QString());
        if (noted) {
            // All of it shows, on nothing else of the page.
            QVERIFY2(note->heightForWidth(note->width()) <= note->height(),
                     qPrintable(QString::number(note->height())));
            // Its geometry overlaps none of the page's other controls.
            for (const char* other : {"LstUpdates", "BevelDesc", "MemoDesc", "LblTotalSize", "LblSize", "LblChoose"})
                QVERIFY2(!note->geometry().intersects(Control<QWidget>(other)->geometry()), other);
        }
        // Only the unit-data row goes on to a failing install.
        if (!noted || id != "Morvex.Tools.Units")
            return;
        // The copy fails (a folder where units.dat was), and the failure gives the reason.
        QVERIFY(QFile::remove(FData->filePath("units.dat")));
        QVERIFY(QDir(FData->path()).mkdir("units.dat"));
        CheckAll();
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgFinished"));
        const TAppComponentUpdate* update = FForm->AppUpdater().Components()->FindByID(id)->Update();
        // The error joins the general failure text, the copy failure naming the file, a CRLF and
        // the folder note.
        QCOMPARE(update->ErrorText(), InstallMessages::Failed +
                                          InstallMessages::CopyFailed.arg(FData->filePath("units.dat")) +
                                          QStringLiteral("\r\n") + FolderMessages::NotWritable);
    }

    void exclusiveUpdate()
    {
        // 3000 bytes show as 2KB in the list and 1500 as 1KB: whole kilobytes rounded down, 3000 /
        // 1024 = 2.9. The size label writes the chosen total with a space.
        Check({{.ID = "Morvex.Tools.Units", .Content = QByteArray(3000, 'u'), .Description = "Units.\nMore units."},
               {.ID = "Morvex.Tools.Terms", .Content = QByteArray(1500, 't'), .Exclusive = true}});
        QCOMPARE(Updates()->count(), 2);
        QCOMPARE(Updates()->item(0)->text(), QStringLiteral("Morvex Tools Unit Data (2KB)"));
        QCOMPARE(Updates()->item(1)->text(), QStringLiteral("Morvex Tools Glossary Data (1KB)"));
        Updates()->item(0)->setCheckState(Qt::Checked);
        // The description of the checked item shows with its line break kept.
        QCOMPARE(Control<QPlainTextEdit>("MemoDesc")->toPlainText(), QStringLiteral("Units.\nMore units."));
        QCOMPARE(Control<QLabel>("LblSize")->text(), QStringLiteral("2 KB"));
        // Checking the exclusive glossary brings one message, unchecks and disables the unit data,
        // and leaves 1 KB chosen.
        Updates()->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(FAnswers->Messages, QStringList{UpdateFormMessages::Exclusive});
        QCOMPARE(Updates()->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(!(Updates()->item(0)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(Control<QLabel>("LblSize")->text(), QStringLiteral("1 KB"));
        // Unchecking brings no second message and enables the unit data again without checking it.
        Updates()->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(FAnswers->Messages.size(), 1);
        QVERIFY(Updates()->item(0)->flags() & Qt::ItemIsEnabled);
        QCOMPARE(Updates()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(Control<QLabel>("LblSize")->text(), QStringLiteral("0 KB"));
        // Nothing checked: Next goes straight to the end.
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgFinished"));
        QCOMPARE(Control<QLabel>("LblOverallStatus")->text(), UpdateFormMessages::AllApplied);
        QVERIFY(Control<QPlainTextEdit>("Memo1")->isHidden());
    }

    // A host must not be empty, though a single space passes; port 0 passes while 65536, -1 and
    // letters fail. A valid pair lets the check go on to the error page, as the server answers
    // 404.
    void proxyValidation_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message"); // empty: the wizard goes on
        QTest::newRow("empty host") << ""
                                    << "8080" << UpdateFormMessages::ProxyHost;
        QTest::newRow("port 65536") << "127.0.0.1"
                                    << "65536" << UpdateFormMessages::ProxyPort;
        QTest::newRow("letters") << "127.0.0.1"
                                 << "80a" << UpdateFormMessages::ProxyPort;
        QTest::newRow("port -1") << "127.0.0.1"
                                 << "-1" << UpdateFormMessages::ProxyPort;
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0"
                                << "";
        QTest::newRow("blank host") << " "
                                    << "1"
                                    << "";
    }

    void proxyValidation()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        // A server that answers nothing of use: only whether the wizard moves on matters.
        MakeForm(FBase + "/status/404");
        // The proxy fields stay hidden until the box is checked.
        QVERIFY(Control<QLineEdit>("EditProxyHost")->isHidden());
        Control<QCheckBox>("ChkProxy")->setChecked(true);
        QVERIFY(!Control<QLineEdit>("EditProxyHost")->isHidden());
        Control<QLineEdit>("EditProxyHost")->setText(host);
        Control<QLineEdit>("EditProxyPort")->setText(port);
        Wizard()->NextButton()->click();
        QCOMPARE(FAnswers->Messages, message.isEmpty() ? QStringList() : QStringList{message});
        // With a valid proxy the check runs and fails on the 404; with an invalid one the wizard
        // stays on the welcome page.
        QCOMPARE(PageName(), message.isEmpty() ? QStringLiteral("PgError") : QStringLiteral("PgWelcome"));
        // Focus goes to the field the message is about.
        if (message == UpdateFormMessages::ProxyHost)
            QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>("EditProxyHost"));
        if (message == UpdateFormMessages::ProxyPort)
            QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>("EditProxyPort"));
    }

    // Right credentials reach the server through the proxy; wrong ones end on the error page with
    // an HTTP status line; filled fields with the box unchecked are not used, so even a wrong
    // password reaches the server directly.
    void throughProxy_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("page");
        QTest::newRow("right password") << true << true << "PgUpToDate";
        QTest::newRow("wrong password") << true << false << "PgError";
        QTest::newRow("fields filled, box unchecked") << false << false << "PgUpToDate";
    }

    void throughProxy()
    {
        QFETCH(bool, checked);
        QFETCH(bool, rightPassword);
        QFETCH(QString, page);
        // The manifest offers nothing of the program's, so a successful check ends on the
        // up-to-date page.
        MakeForm(Publish({{.ID = "Acme.Other", .Content = "x"}}));
        Control<QCheckBox>("ChkProxy")->setChecked(true);
        Control<QLineEdit>("EditProxyHost")->setText("127.0.0.1");
        Control<QLineEdit>("EditProxyPort")->setText(FProxyPort);
        Control<QLineEdit>("EditProxyUser")->setText(FProxyUser);
        Control<QLineEdit>("EditProxyPasswd")->setText(rightPassword ? FProxyPassword : "wrong");
        // Set last, after the fields, so the unchecked row still has them filled.
        Control<QCheckBox>("ChkProxy")->setChecked(checked);
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), page);
        if (page == "PgError")
            QVERIFY2(Control<QPlainTextEdit>("MemoError")
                         ->toPlainText()
                         .startsWith(CheckMessages::DownloadError + "\nHTTP/1."),
                     qPrintable(Control<QPlainTextEdit>("MemoError")->toPlainText()));
    }

    // An update without a location cannot be downloaded. When it is the only one, the wizard goes
    // straight to the finish page; otherwise the list keeps just the one with a location.
    void noLocation_data()
    {
        QTest::addColumn<int>("withoutLocation");
        QTest::addColumn<bool>("withLocation");
        QTest::addColumn<QString>("page");
        QTest::newRow("the only update") << 1 << false << "PgFinished";
        QTest::newRow("two without, one with") << 2 << true << "PgUpdates";
    }

    void noLocation()
    {
        QFETCH(int, withoutLocation);
        QFETCH(bool, withLocation);
        QFETCH(QString, page);
        std::vector<TEntry> entries;
        if (withoutLocation > 1)
            entries.push_back({.ID = "Morvex.Tools", .Content = "x", .NoLocation = true});
        entries.push_back({.ID = "Morvex.Tools.Units", .Content = "x", .NoLocation = true});
        if (withLocation)
            entries.push_back({.ID = "Morvex.Tools.Terms", .Content = NewTerms()});
        Check(entries);
        // One message however many entries lack a location.
        QCOMPARE(FAnswers->Messages, QStringList{UpdateFormMessages::VisitWebpage});
        QCOMPARE(PageName(), page);
        // The choosing state on either page.
        QCOMPARE(FForm->State(), TUpdateForm::TState::stChoosing);
        if (page == "PgFinished") {
            QCOMPARE(Control<QLabel>("LblOverallStatus")->text(), UpdateFormMessages::AllApplied);
            QVERIFY(Control<QPlainTextEdit>("Memo1")->isHidden());
        } else {
            QCOMPARE(Updates()->count(), 1);
        }
    }

    void checkErrors_data()
    {
        QTest::addColumn<QString>("publish"); // "unsigned", "other key", "invalid", "missing"
        QTest::addColumn<QString>("error");
        const QString download = CheckMessages::DownloadError + "\n";
        QTest::newRow("signature missing") << "unsigned" << download + UpdaterMessages::NotFound404;
        QTest::newRow("another key") << "other key" << download + CheckMessages::NotAuthentic;
        // An invalid manifest's message carries no download prefix.
        QTest::newRow("manifest invalid") << "invalid" << CheckMessages::Invalid;
        QTest::newRow("manifest missing") << "missing" << download + UpdaterMessages::NotFound404;
    }

    void checkErrors()
    {
        QFETCH(QString, publish);
        QFETCH(QString, error);
        QString url = Publish({{.ID = "Morvex.Tools.Units", .Content = "x"}}, publish != "unsigned");
        // Overwrites the .sig with one made by a fresh key over the same published manifest.
        if (publish == "other key") {
            const TKeyPair other = GenerateKeyPair();
            WriteFile(FPublished->filePath(QFileInfo(url).fileName() + ".sig"),
                      SignManifest(ReadAll(FPublished->filePath(QFileInfo(url).fileName())), other.PrivateKeyText));
        } else if (publish == "invalid") {
            // Properly signed, so only the manifest check can refuse it: an unknown element name
            // and a size of -1.
            const QByteArray xml = "<updateinfo><u name=\"Morvex.Tools.Units\" version=\"9\"><size>-1</size></u>"
                                   "</updateinfo>";
            WriteFile(FPublished->filePath("invalid.xml"), xml);
            WriteFile(FPublished->filePath("invalid.xml.sig"), SignManifest(xml, FKeys.PrivateKeyText));
            url = FPublishedUrl + "invalid.xml";
        } else if (publish == "missing") {
            url = FPublishedUrl + "nothing-here.xml";
        }
        MakeForm(url);
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgError"));
        QCOMPARE(Control<QPlainTextEdit>("MemoError")->toPlainText(), error);
        // Only Cancel remains on the error page.
        QCOMPARE(ButtonsShown(), QStringList{"BtnCancel"});
        Wizard()->CancelButton()->click();
        QVERIFY(!FForm->isVisible());
    }

    // The attacks on the updater, run through the wizard as a user runs it: each is refused
    // with its message, nothing is installed or recorded, the data folder is unchanged and no
    // temporary file is left. (Cancel on a silent server: cancelDuringStep.)
    void attacks_data()
    {
        QTest::addColumn<QString>("error"); // the error page's text; the update's error; empty: up to date
        // True where the manifest is sound and the fault lies in the update file: the error then
        // belongs to the update on the finish page, not to the error page.
        QTest::addColumn<bool>("fileLevel");
        const QString download = CheckMessages::DownloadError + "\n";
        const QString notAuthentic = download + CheckMessages::NotAuthentic;
        const QString tooLarge = download + UpdaterMessages::ManifestTooLarge.arg(kMaxManifestBytes);
        QTest::newRow("manifest changed by one byte") << notAuthentic << false;
        QTest::newRow("missing signature") << download + UpdaterMessages::NotFound404 << false;
        QTest::newRow("signature by another key") << notAuthentic << false;
        QTest::newRow("signature file of garbage") << notAuthentic << false;
        QTest::newRow("signature file of 10 MiB") << tooLarge << false;
        QTest::newRow("endless manifest") << tooLarge << false;
        QTest::newRow("redirect loop") << download + "HTTP/1.0 302 Found" << false;
        QTest::newRow("redirect to a file address") << download + HttpMessages::RedirectNotHttp << false;
        QTest::newRow("status line with control characters") << download + AttackFiles::ShownStatusLine() << false;
        QTest::newRow("reply that is no HTTP") << download + HttpMessages::NotHttpReply << false;
        QTest::newRow("closed without a response") << download + HttpMessages::NoResponse << false;
        QTest::newRow("dripping manifest")
            << download + HttpMessages::DeadlinePassed.arg(AttackFiles::kDripDeadline.count()) << false;
        QTest::newRow("external entity") << download + UpdaterMessages::EntitiesRefused << false;
        QTest::newRow("entity expansion bomb") << download + UpdaterMessages::EntitiesRefused << false;
        // Both older-version cases are turned away by the version rules without an error: the
        // wizard reports up to date.
        QTest::newRow("older version offered") << QString() << false;
        QTest::newRow("replayed older release") << QString() << false;
        QTest::newRow("forged manifest nested 200,000 deep") << notAuthentic << false;
        QTest::newRow("forged manifest of 40,000 attributes") << notAuthentic << false;
        QTest::newRow("forged manifest of 100,000 namespaces") << notAuthentic << false;
        QTest::newRow("forged text that is no XML") << notAuthentic << false;
        QTest::newRow("signed manifest nested 17 deep")
            << download + ManifestLimits::TooDeep.arg(ManifestLimits::kMaxDepth) << false;
        QTest::newRow("signed manifest of 65 attributes")
            << download + ManifestLimits::TooManyAttributes.arg(ManifestLimits::kMaxAttributes) << false;
        QTest::newRow("signed manifest of 10,001 entries")
            << download + ManifestLimits::TooManyEntries.arg(ManifestLimits::kMaxEntries) << false;

        const QString failed = UpdateFormMessages::DownloadFailed;
        QTest::newRow("update file tampered") << failed + CheckMessages::FileNotAuthentic << true;
        QTest::newRow("update file truncated by an orderly close") << failed + CheckMessages::FileNotAuthentic << true;
        QTest::newRow("another signed release's file") << failed + CheckMessages::FileNotAuthentic << true;
        // The limit named is the size the manifest declares, 100000 bytes.
        QTest::newRow("endless update file") << failed + UpdaterMessages::FileTooLarge.arg(100000) << true;
        QTest::newRow("location with a file address")
            << failed + HttpMessages::NotHttp.arg("file:///etc/passwd") << true;
        // The message names the minimum bytes per window and the window's length.
        QTest::newRow("dripping update file")
            << failed + HttpMessages::TooSlow.arg(AttackFiles::kDripMinRate * AttackFiles::kDripRateWindow.count())
                            .arg(AttackFiles::kDripRateWindow.count())
            << true;
    }

    void attacks()
    {
        QFETCH(QString, error);
        QFETCH(bool, fileLevel);
        // The data tag names the case; both branches and AttackManifest dispatch on it.
        const QString attack = QString::fromLatin1(QTest::currentDataTag());
        // Snapshots for the final checks that nothing changed.
        const QByteArray unitsBefore = ReadAll(FData->filePath("units.dat"));
        const QByteArray termsBefore = ReadAll(FData->filePath("terms.dat"));
        const QStringList before = Leftovers();

        if (fileLevel) {
            // A sound units entry whose location or content is changed per case.
            TEntry entry{.ID = "Morvex.Tools.Units", .Content = NewUnits()};
            if (attack == "update file tampered") {
                QByteArray tampered = NewUnits();
                // One bit of byte 10 flipped: same size, different digest.
                tampered[10] = char(tampered[10] ^ 1);
                WriteFile(FPublished->filePath("tampered.dat"), tampered);
                entry.Url = FPublishedUrl + "tampered.dat";
            } else if (attack == "update file truncated by an orderly close") {
                // The manifest's size and digest describe 4000 bytes, but the route sends 1000 and
                // closes the connection in order.
                entry.Content = QByteArray(4000, 'x');
                entry.Url = FBase + "/short?declared=4000&send=1000";
            } else if (attack == "another signed release's file") {
                // A genuine units file of another release; the manifest's digest covers NewUnits,
                // so this file does not match it.
                WriteFile(FPublished->filePath("release-1.5.dat"), UnitsFile(StandardUnits()));
                entry.Url = FPublishedUrl + "release-1.5.dat";
            } else if (attack == "endless update file") {
                entry.Url = FBase + "/endless";
                // The declared size is the limit the endless stream runs into.
                entry.Size = 100000;
            } else if (attack == "dripping update file") {
                // Declared 500 bytes, delivered slowly by the server route.
                entry.Url = FBase + "/drip?bytes=500&interval=300";
                entry.Size = 500;
            } else {
                // A location outside HTTP, with a declared size of 10.
                entry.Url = "file:///etc/passwd";
                entry.Size = 10;
            }
            Check({entry});
            QCOMPARE(PageName(), QStringLiteral("PgUpdates"));
            // The pace limits apply to the download that Next starts; the check has already run at
            // normal pace.
            FForm->AppUpdater().SetPace(AttackFiles::kDripDeadline, AttackFiles::kDripMinRate,
                                        AttackFiles::kDripRateWindow);
            CheckAll();
            Wizard()->NextButton()->click();
            // The download step ends on the finish page even when its only update fails.
            QCOMPARE(PageName(), QStringLiteral("PgFinished"));
            QCOMPARE(FForm->StateIconOf(0), int(TUpdateForm::siFailed));
            const TAppComponentUpdate* update =
                FForm->AppUpdater().Components()->FindByID(ProgramComponents::UnitsID)->Update();
            QVERIFY(update->HasError());
            QCOMPARE(update->ErrorText(), error);
        } else {
            // The same limits apply to the manifest's own download.
            MakeForm(AttackManifest(attack));
            FForm->AppUpdater().SetPace(AttackFiles::kDripDeadline, AttackFiles::kDripMinRate,
                                        AttackFiles::kDripRateWindow);
            Wizard()->NextButton()->click();
            if (error.isEmpty()) {
                QCOMPARE(PageName(), QStringLiteral("PgUpToDate"));
            } else {
                QCOMPARE(PageName(), QStringLiteral("PgError"));
                QCOMPARE(Control<QPlainTextEdit>("MemoError")->toPlainText(), error);
            }
        }
        // Closed first, then every trace checked: both data files unchanged, no custom.dat, no
        // recorded version, no new temporary files.
        FForm->close();
        QCOMPARE(ReadAll(FData->filePath("units.dat")), unitsBefore);
        QCOMPARE(ReadAll(FData->filePath("terms.dat")), termsBefore);
        QVERIFY(!QFile::exists(FData->filePath("custom.dat")));
        QCOMPARE(ReadRegistryString(SettingNames::UnitDataVersion, "none"), QStringLiteral("none"));
        QCOMPARE(Leftovers(), before);
    }

    // The installed data's version belongs to the folder: an update installed by one account
    // is what another account's check compares against, whatever its own settings say; a
    // folder without the record falls back on the settings.
    void twoAccountsShareTheFoldersVersion()
    {
        Check({{.ID = "Morvex.Tools.Units", .Content = NewUnits(), .Version = "9.0"}});
        CheckAll();
        Wizard()->NextButton()->click();
        QCOMPARE(FForm->StateIconOf(0), int(TUpdateForm::siInstalled));
        // The folder's own record now says 9.0.
        QCOMPARE(RecordedDataVersion(FData->path() + "/", DataVersions::UnitsFile).value_or("none"),
                 QStringLiteral("9.0"));
        FForm->close();
        const QByteArray installed = ReadAll(FData->filePath("units.dat"));

        // The second account: settings of its own, the same folder. A replayed, genuinely
        // signed manifest of an earlier release is not offered.
        FSettings = std::make_unique<TSettingsSandbox>();
        // Validly signed, but 5.0 is older than the folder's 9.0.
        const QString replay = Publish({{.ID = "Morvex.Tools.Units", .Content = NewUnits(), .Version = "5.0"}});
        MakeForm(replay);
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgUpToDate"));
        FForm->close();
        QCOMPARE(ReadAll(FData->filePath("units.dat")), installed);
        // The second account's settings were never written.
        QCOMPARE(ReadRegistryString(SettingNames::UnitDataVersion, "none"), QStringLiteral("none"));

        // Without the record the settings count: this account's say nothing, so the shipped
        // version does, and the release is offered; once the settings name a newer one, not.
        QVERIFY(QFile::remove(FData->filePath("data-versions")));
        MakeForm(replay);
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgUpdates"));
        FForm->close();
        // With the settings naming 9.0, 5.0 is older again.
        WriteRegistryString(SettingNames::UnitDataVersion, "9.0");
        MakeForm(replay);
        Wizard()->NextButton()->click();
        QCOMPARE(PageName(), QStringLiteral("PgUpToDate"));
    }

    // Cancel and the close box during a step: the window stays until the step has returned,
    // then closes; a silent server is no obstacle.
    void cancelDuringStep_data()
    {
        QTest::addColumn<bool>("duringDownload");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("check, Cancel") << false << false;
        QTest::newRow("check, close box") << false << true;
        QTest::newRow("download, Cancel") << true << false;
        QTest::newRow("download, close box") << true << true;
    }

    void cancelDuringStep()
    {
        QFETCH(bool, duringDownload);
        QFETCH(bool, closeBox);
        const QStringList before = Leftovers();
        if (duringDownload) {
            // The file comes from a route that never answers, so the download hangs until
            // cancelled.
            Check({{.ID = "Morvex.Tools.Units", .Content = NewUnits(), .Url = FBase + "/silent"}});
            QCOMPARE(PageName(), QStringLiteral("PgUpdates"));
            CheckAll();
        } else {
            // Here the manifest itself comes from the silent route.
            MakeForm(FBase + "/silent");
        }
        bool visibleAfterCancel = false;
        bool busyAfterCancel = false;
        // Fires 600 ms in, while Next's click is still inside the step; the step processes events,
        // so the timer runs. Right after Cancel or close the window must still be visible and
        // busy.
        QTimer::singleShot(600, FForm.get(), [&] {
            if (closeBox)
                FForm->close();
            else
                Wizard()->CancelButton()->click();
            visibleAfterCancel = FForm->isVisible();
            busyAfterCancel = FForm->Busy();
        });
        // Returns only once the step has given up.
        Wizard()->NextButton()->click();
        QVERIFY(visibleAfterCancel);
        QVERIFY(busyAfterCancel);
        QVERIFY(FForm->Cancelled());
        QVERIFY(FForm->AppUpdater().Cancelled());
        QVERIFY(!FForm->isVisible());
        QCOMPARE(FForm->result(), int(QDialog::Rejected));
        // Cancelling is not reported as an error.
        QVERIFY(PageName() != "PgError");
        if (duringDownload) {
            // The item stays in progress and no version is recorded.
            QCOMPARE(FForm->StateIconOf(0), int(TUpdateForm::siInProgress));
            QCOMPARE(ReadRegistryString(SettingNames::UnitDataVersion, "none"), QStringLiteral("none"));
        }
        QCOMPARE(Leftovers(), before);
    }

    // Reports 100 ms apart: the display follows every fifth, with the rate since the last.
    void progressRefresh()
    {
        // 30 chunks of 4096 bytes, 120 KB in all, 20 ms apart on the server.
        const int chunks = 30;
        const int size = 4096;
        const QByteArray body(chunks * size, 's');
        Check({{.ID = "Morvex.Tools.Units",
                .Content = body,
                .Url = FBase + QStringLiteral("/slow?chunks=%1&size=%2&delay=20").arg(chunks).arg(size)}});
        QCOMPARE(PageName(), QStringLiteral("PgUpdates"));
        CheckAll();
        // The tick count is driven by hand from here on: each report advances it by 100 ms.
        Clock::SetTestTickCount(1000000);
        struct TReport
        {
            quint32 Bytes;
            quint32 LastBytesBefore;
            quint32 Seconds; // since the last refresh, at least 1
            bool Refreshed;
            QString Label;
        };
        std::vector<TReport> reports;
        // Wraps the form's own handler: advance the clock, note LastTick and LastBytes, call the
        // handler, and record whether it refreshed and what the label then says.
        FForm->AppUpdater().OnHTTPRead = [&](TAppUpdater& sender, quint32 maxBytes, quint32 bytesRead) {
            Clock::AdvanceTestTickCount(100);
            const quint32 tick = FForm->LastTick();
            const quint32 lastBytes = FForm->LastBytes();
            // Whole seconds since the last refresh, at least 1: five reports after a refresh 500
            // ms have passed, 500 / 1000 is 0, so 1.
            const quint32 seconds = std::max(1u, (Clock::TickCount() - tick) / 1000u);
            FForm->AppUpdaterHTTPRead(sender, maxBytes, bytesRead);
            reports.push_back(
                {bytesRead, lastBytes, seconds, FForm->LastTick() != tick, Control<QLabel>("LblUpdateName")->text()});
        };
        Wizard()->NextButton()->click();
        // At least 11 reports give three refreshes, at 0, 5 and 10.
        QVERIFY2(reports.size() >= 11, qPrintable(QString::number(reports.size())));
        QVERIFY(reports.front().Refreshed);
        for (size_t i = 0; i < reports.size(); ++i) {
            QCOMPARE(reports[i].Refreshed, i % 5 == 0);
            if (reports[i].Refreshed) {
                // Whole kilobytes over whole seconds; half a second counts as one.
                const quint32 rate = ((reports[i].Bytes - reports[i].LastBytesBefore) / 1024) / reports[i].Seconds;
                // Every refresh after the first comes 500 ms after the last, which counts as one
                // second.
                if (i > 0)
                    QCOMPARE(reports[i].Seconds, 1u);
                QCOMPARE(reports[i].Label, QStringLiteral("Morvex Tools Unit Data (%1KB of %2KB, %3KB/sec)")
                                               .arg(reports[i].Bytes / 1024)
                                               .arg(body.size() / 1024)
                                               .arg(rate));
            }
        }
        QCOMPARE(PageName(), QStringLiteral("PgFinished"));
    }

    // Help, Check for Updates: the wizard is modal, knows the program's version, and a unit
    // data update shows in the main window at once.
    void fromTheHelpMenu()
    {
        const QString url = Publish({{.ID = "Morvex.Tools.Units", .Content = NewUnits()}});
        QString version;
        bool shown = false;
        // Runs inside the modal loop CheckforUpdate1Click opens: notes the version the main window
        // gave the wizard, points it at the published manifest, checks, installs the first offer
        // and finishes.
        WhenWizardShows(FMain.get(), shown, [&](TUpdateForm& form) {
            version = form.AppUpdater().Components()->FindByID(ProgramComponents::AppID)->Version;
            form.AppUpdater().UpdateURL = url;
            form.PublicKeyText = FKeys.PublicKeyText;
            form.KestWizard()->NextButton()->click();
            auto* list = form.findChild<QListWidget*>("LstUpdates");
            // Guarded so an empty list fails the later checks instead of crashing here.
            if (list->count() > 0)
                list->item(0)->setCheckState(Qt::Checked);
            form.KestWizard()->NextButton()->click();
            form.KestWizard()->FinishButton()->click();
        });
        // Blocks until the wizard closes.
        FMain->CheckforUpdate1Click();
        QVERIFY(shown);
        QCOMPARE(version, FMain->FileVersion());
        // The closed wizard is gone from the window's children.
        QVERIFY(FMain->findChildren<TUpdateForm*>().isEmpty());
        QVERIFY(ItemTexts(Child<QListView>(*FMain, "LstFromUnits")).contains(kNewUnit));
        QCOMPARE(ReadRegistryString(SettingNames::UnitDataVersion, "none"), QStringLiteral("9.0"));
    }

    void fromThePreferences()
    {
        TPrefsForm prefs(FMain.get());
        // EnsureUi builds the dialog's widgets without showing it, so the button can be found and
        // clicked.
        prefs.EnsureUi();
        bool shown = false;
        WhenWizardShows(FMain.get(), shown, [](TUpdateForm& form) { form.KestWizard()->CancelButton()->click(); });
        // The button starts the wizard modally; the poll cancels it.
        prefs.findChild<QPushButton*>("BtnUpdateCheck")->click();
        QVERIFY(shown);
    }

    // The reminder, or a second command, while a wizard is open does not start another run.
    void oneWizardAtATime()
    {
        bool shown = false;
        int wizards = 0;
        WhenWizardShows(FMain.get(), shown, [&](TUpdateForm& form) {
            // A second request while the wizard is open, made from within its modal loop.
            FMain->CheckForUpdates();
            // Counted before cancelling: still one wizard.
            wizards = int(FMain->findChildren<TUpdateForm*>().size());
            form.KestWizard()->CancelButton()->click();
        });
        FMain->CheckforUpdate1Click();
        QVERIFY(shown);
        QCOMPARE(wizards, 1);
    }

    // Frequency uses the window's encoding (0 never, 1 monthly, 2 every two months). Monthly asks
    // at 30 days but not at 29, every two months does not ask at 59, and a first start with no
    // record asks unless checks are off.
    void reminder_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("daysAgo"); // -1: never checked
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("first start, No") << 1 << -1 << false << true;
        QTest::newRow("monthly, 29 days") << 1 << 29 << false << false;
        QTest::newRow("monthly, 30 days, Yes") << 1 << 30 << true << true;
        QTest::newRow("two-monthly, 59 days") << 2 << 59 << false << false;
        QTest::newRow("never") << 0 << -1 << false << false;
    }

    void reminder()
    {
        QFETCH(int, frequency);
        QFETCH(int, daysAgo);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        // A fixed moment on the test clock, so the day counts are exact.
        const QDateTime now(QDate(2031, 4, 15), QTime(9, 30));
        Clock::SetTestDateTime(now);
        // The stored day count is written with the system's decimal separator.
        const QChar decimal = SystemSeparators().Decimal;
        const QString stored =
            daysAgo < 0 ? QString()
                        : UpdateReminder::DaysText(UpdateReminder::DaysSinceEpoch(now.addDays(-daysAgo)), decimal);
        // Left unset for the never-checked rows.
        if (daysAgo >= 0)
            WriteRegistryString(SettingNames::LastUpdateCheck, stored);
        FMain->UpdateCheck = frequency;
        // Yes opens the wizard, which the poll below cancels.
        FAnswers->Answer = yes ? QMessageBox::Yes : QMessageBox::No;
        bool wizard = false;
        WhenWizardShows(FMain.get(), wizard, [](TUpdateForm& form) { form.KestWizard()->CancelButton()->click(); });
        // The reminder runs from this timer, stopped in init; the test waits until it is no longer
        // active.
        FMain->Timer->start();
        QTRY_VERIFY(!FMain->Timer->isActive());
        QCOMPARE(FAnswers->Messages, asked ? QStringList{UpdateReminder::Question} : QStringList());
        QCOMPARE(wizard, yes);
        // Once asked, the last check becomes the current day count whatever the answer; otherwise
        // the stored value stays.
        const QString expected =
            asked ? UpdateReminder::DaysText(UpdateReminder::DaysSinceEpoch(now), decimal) : stored;
        QCOMPARE(ReadRegistryString(SettingNames::LastUpdateCheck, QString()), expected);
    }
};

QTEST_MAIN(TestUpdateForm)
#include "TestUpdateForm.moc"
