// The real Qt window and its presenter, drawn offscreen, against a loopback update host in a
// throw-away home.

#include "app/qt/ActivationRelay.h"
#include "app/qt/ApplicationLook.h"
#include "app/qt/QtMainForm.h"
#include "app/window/InstallerStatus.h"
#include "app/window/MessageCatalogue.h"

#include "integration/Constants.h"
#include "integration/Registry.h"

#include "support/LibraryFixture.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "testkit/UpdateHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRawFont>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Catalogue text with each "\r\n" turned into "\n", the form in which label texts are compared
// here.
QString Text(std::string_view key) { return QString::fromStdString(MessageText(key)).replace("\r\n", "\n"); }

// Lets the window run until condition holds; false after timeout.
template <typename Condition>
bool RunUntil(Condition condition, std::chrono::milliseconds timeout = 60s)
{
    // Each poll checks the condition before processing events, so a condition already true returns
    // without running the event loop; WaitUntil repeats the poll every 2 ms until the timeout.
    const auto runOnce = [&] {
        if (condition())
            return true;
        QCoreApplication::processEvents();
        return false;
    };
    return test::WaitUntil(runOnce, timeout, 2ms);
}

// Answers the next modal dialog that has the named button from inside its own event loop: a click
// on it, or without a name an Enter on the dialog's first focus; the dialog's texts are kept for
// the test to read.
class ModalAnswer {
public:
    explicit ModalAnswer(const char* buttonName)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this, buttonName] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Message boxes and file dialogs are left to other answerers, so only the window's own
            // modal dialog is answered here.
            if (!dialog || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QFileDialog*>(dialog))
                return;
            // The texts are gathered before the answer, because the answer closes the dialog.
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                texts << label->text();
            for (const QPushButton* button : dialog->findChildren<QPushButton*>())
                texts << button->text();
            title = dialog->windowTitle();
            // Stopping first keeps the same dialog from being answered twice and leaves later
            // dialogs alone.
            FTimer.stop();
            QWidget* focused = dialog->focusWidget();
            firstFocus = focused ? focused->objectName() : QString();
            if (buttonName) {
                dialog->findChild<QPushButton*>(buttonName)->click();
            } else if (focused) {
                // Escape first: the warning has no Cancel, so it must stay open.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(focused, &escape);
                // Visibility is read between the two keys, so the flag tells whether Escape alone
                // closed the dialog.
                openAfterEscape = dialog->isVisible();
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(focused, &enter);
            }
        });
        // The timer fires from whichever event loop is running, including the dialog's own modal
        // loop.
        FTimer.start(5);
    }
    QStringList texts;
    QString title;
    QString firstFocus;
    bool openAfterEscape = false;

private:
    QTimer FTimer;
};

// Answers the message boxes that come with OK, keeping what they said and how.
class MessageBoxAnswer {
public:
    MessageBoxAnswer()
    {
        // Unlike ModalAnswer, the timer never stops, so every message box shown while this object
        // lives is recorded and accepted.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            icons << box->icon();
            box->accept();
        });
        FTimer.start(5);
    }
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer FTimer;
};

void PressEnter(QWidget& on)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&on, &enter);
}

// Library 1.2b and installer 1.0.3 published; an installer 1.0.3.0 runs from its home folder; no
// install has happened yet, so the warning comes first.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        SetUpApplicationLook();
        test::WriteStampedInstaller(RunningExecutable(), "1.0.3.0");
        fixture.PublishHost("1.0.3", "1.2b", test::LibraryPackage(fixture.home.Root() / "merger-arguments"));
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        // The stored link points the form's start-up check at the loopback host.
        settings.WriteString(HostUpdateLinkValue, fixture.host.BaseLink());
    }
    ~MainWindowTest() override
    {
        // The form goes first, so the window is gone before the language is put back to English
        // for later tests.
        form.reset();
        SelectLanguage(LangEnglish);
    }

    fs::path RunningExecutable() const { return fixture.home.InstallerHome() / InstallerFileName; }

    // Opens the window as window mode does, answers the warning with "continue" and waits for the
    // start-up check to settle on the main button.
    void Open(int languageId = LangEnglish, const char* warningAnswer = "bNoIContine")
    {
        Create(languageId, warningAnswer);
        // The monitor exists from the first showing on; the status is final once the check ends.
        ASSERT_TRUE(RunUntil([&] {
            // Both conditions are needed: the thread appears at the first showing, while the
            // status leaves sChecking only when the check ends.
            return form->Presenter().MonitoringThread() && InstallerStatus != sChecking;
        })) << Message().toStdString();
        form->Presenter().MonitoringThread()->WaitUntilSettled();
        QCoreApplication::processEvents(); // applies the row handed over
    }

    void Create(int languageId = LangEnglish, const char* warningAnswer = "bNoIContine")
    {
        // The system services, with the executable, language, updater payload and updater start
        // replaced. startUpdater only records the path, so nothing is launched.
        TMainWindowServices services = TMainWindowServices::System();
        services.runningExecutable = RunningExecutable();
        services.userLanguageId = [languageId] { return languageId; };
        services.updaterPayload = [] { return std::span<const unsigned char>(UpdaterBytes); };
        services.startUpdater = [this](const fs::path& updater) { startedUpdaters.push_back(updater); };
        form = std::make_unique<TQtMainForm>(fixture.lib, std::move(services));
        // The answerer's timer must run before Show, which brings up the warning.
        warning = std::make_unique<ModalAnswer>(warningAnswer);
        form->Show();
    }

    // The library installed by an earlier run, and a stored host link that nothing answers.
    void InstallBeforehand()
    {
        // The check runs first so the library has a version to install. Restart then makes the
        // next form start from the installed state.
        fixture.CheckHost();
        fixture.lib->FAutogenLibPath = fixture.home.InstallerHome().string();
        fixture.lib->InstallLibrary();
        fixture.Restart();
    }
    void StoreRefusingHostLink()
    {
        std::string deadLink;
        {
            // The host lives only inside this scope, so its link names a loopback port that
            // nothing answers any more.
            const testkit::UpdateHost gone;
            deadLink = gone.BaseLink();
        }
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, deadLink);
    }

    template <typename Widget>
    Widget* Get(const char* name)
    {
        Widget* widget = form->Window().findChild<Widget*>(name);
        // A missing widget fails the current test but still returns nullptr, which the callers
        // then use.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString Message() { return Get<QLabel>("mMessage")->text(); }
    QString Version() { return Get<QLineEdit>("eInstalledVersion")->text(); }
    QString Caption() { return Get<QPushButton>("bProcess")->text(); }
    bool MainButtonReads(const char* caption, bool enabled)
    {
        // Caption and enabled state change through queued events, so they are polled together
        // until both match.
        return RunUntil([&] { return Caption() == caption && Get<QPushButton>("bProcess")->isEnabled() == enabled; });
    }

    // The four bytes the test later finds in the written updater file.
    static constexpr std::array<unsigned char, 4> UpdaterBytes{'u', 'p', 'd', '!'};
    test::LibraryFixture fixture;
    std::unique_ptr<ModalAnswer> warning;
    std::unique_ptr<TQtMainForm> form;
    std::vector<fs::path> startedUpdaters;
};

TEST_F(MainWindowTest, LaysOutBothWindowsInLogicalPixels)
{
    Open();
    QWidget& window = form->Window();
    // A fixed size in logical pixels; the control rectangles below are checked in the same units.
    EXPECT_EQ(window.size(), QSize(528, 326));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    struct Placed {
        const char* name;
        QRect geometry;
    };
    const Placed controls[] = {
        {"eAutogenLibPath", {8, 88, 457, 24}}, {"bBrowse", {471, 88, 49, 25}},
        {"bProcess", {269, 292, 251, 25}},     {"chkRemove", {158, 128, 213, 18}},
        {"eInstalledVersion", {471, 58, 49, 24}}, {"chkAutoUpdate", {8, 299, 187, 18}},
        {"pForMemo", {80, 152, 369, 97}},      {"prbDownload", {8, 258, 512, 26}},
        {"imgasLogo", {8, 8, 97, 65}},         {"lLogo", {114, 8, 316, 30}},
        {"lInstalledVersion", {374, 61, 91, 16}},
    };
    for (const Placed& control : controls)
        EXPECT_EQ(Get<QWidget>(control.name)->geometry(), control.geometry) << control.name;

    const QLabel* logo = Get<QLabel>("lLogo");
    EXPECT_EQ(logo->text(), "Autogen Library Installer");
    EXPECT_EQ(logo->font().pixelSize(), 25);
    EXPECT_TRUE(logo->font().bold());
    EXPECT_EQ(logo->palette().color(QPalette::WindowText), QColor(0x10, 0x10, 0x10));
    EXPECT_FALSE(Get<QLabel>("imgasLogo")->pixmap().isNull()) << "the logo travels inside the program";
    // The family is compared only where the Wine copy of Tahoma exists to be picked.
    if (QFileInfo::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(QFontInfo(window.font()).family(), "Tahoma");
    }

    // The warning's answers, seen from inside it.
    EXPECT_EQ(warning->title, "Kestrio Autogen Library Installer");
    EXPECT_TRUE(warning->texts.contains(
        "I don't have the previously manually installed Library and I will continue the installation"));
}

TEST_F(MainWindowTest, FirstStartWarnsThenChecksAndOffersTheInstall)
{
    Open();
    EXPECT_EQ(Message(), Text("ids_programready"));
    EXPECT_EQ(Caption(), "Install Autogen Library");
    EXPECT_EQ(Version(), "N/A");
    EXPECT_TRUE(Get<QPushButton>("bBrowse")->isEnabled());
    EXPECT_FALSE(Get<QLineEdit>("eInstalledVersion")->isEnabled());
    EXPECT_EQ(Get<QLineEdit>("eAutogenLibPath")->text().toStdString(), fixture.home.InstallerHome().string());
    EXPECT_TRUE(warning->texts.contains(Text("ids_manuallywarning")));

    const QMenu* menu = Get<QMenu>("windowMenu");
    const QList<QAction*> entries = menu->actions();
    ASSERT_GE(entries.size(), 2);
    // The second-to-last entry is a separator, and the last shows the stamped 1.0.3.0.
    EXPECT_TRUE(entries[entries.size() - 2]->isSeparator());
    EXPECT_EQ(entries.back()->text(), "Installer Version - 1.0.3.0");
}

TEST_F(MainWindowTest, InstallMovesTheProgressBarThenRemoveTakesTheLibraryAway)
{
    const std::string package = test::LibraryPackage(fixture.home.Root() / "merger-arguments");
    // Slices of size/6 + 1 bytes cut the package into at most six parts with 5 ms pauses, so the
    // bar gets values between 0 and 100.
    fixture.host.SetRule("KestrioAutogenLib.zip", {.sliceBytes = package.size() / 6 + 1, .slicePause = 5ms});
    Open();
    QList<int> steps;
    // Every value the bar takes is recorded, for checking that it only grows and ends at 100.
    QObject::connect(Get<QProgressBar>("prbDownload"), &QProgressBar::valueChanged, [&](int value) { steps << value; });

    Get<QPushButton>("bProcess")->click();

    EXPECT_EQ(Message(), Text("ids_installsuccess"));
    EXPECT_EQ(Version(), "1.2b");
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.back(), 100);
    EXPECT_GE(steps.size(), 3) << "the bar moves on the way, not only at the end";
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    // After the install, the caption stays on install but the button is disabled, since the
    // published version is already in place.
    EXPECT_TRUE(MainButtonReads("Install Autogen Library", false));
    EXPECT_TRUE(Get<QCheckBox>("chkRemove")->isEnabled());
    EXPECT_TRUE(fs::exists(fixture.home.InstallerHome() / "scenery" / "autogen.bgl"));

    Get<QCheckBox>("chkRemove")->click();
    // Ticking the removal box turns the main button into the removal command.
    ASSERT_TRUE(MainButtonReads("Remove Autogen Library", true));
    Get<QPushButton>("bProcess")->click();

    EXPECT_EQ(Message(), Text("ids_removesuccess"));
    EXPECT_EQ(Version(), "N/A");
    EXPECT_TRUE(MainButtonReads("Install Autogen Library", true));
    EXPECT_FALSE(fs::exists(fixture.home.InstallerHome() / "scenery"));
}

TEST_F(MainWindowTest, RussianUserSeesRussianTexts)
{
    Open(LangRussian);
    EXPECT_EQ(Message(), Text("ids_programready"));
    EXPECT_TRUE(Message().startsWith(QString::fromUtf8("Программа готова")));
    EXPECT_EQ(Caption(), QString::fromUtf8("Установить библиотеку автогена"));
    EXPECT_EQ(Get<QCheckBox>("chkRemove")->text(), QString::fromUtf8("Удалить библиотеку автогена"));
    EXPECT_EQ(Get<QCheckBox>("chkAutoUpdate")->text(), QString::fromUtf8("Обновлять автоматически"));
    EXPECT_EQ(Get<QLabel>("lInstalledVersion")->text(), QString::fromUtf8("Установленная версия:"));
    EXPECT_TRUE(warning->texts.contains(Text("ids_manuallywarning")));
    EXPECT_TRUE(warning->texts.contains(QString::fromUtf8("Прежняя ручная версия Библиотеки отсутствует, я продолжу установку")));
    EXPECT_EQ(warning->title, "Kestrio Autogen Library Installer") << "the title stays English";
}

TEST_F(MainWindowTest, UpdateLibraryInstallerStartsTheUpdaterAndCloses)
{
    fixture.PublishHost("1.0.4", "1.2b", test::LibraryPackage(fixture.home.Root() / "merger-arguments"));
    Open();
    EXPECT_EQ(Message(), Text("ids_centerupdate"));
    ASSERT_EQ(Caption(), "Update Library Installer");

    Get<QPushButton>("bProcess")->click();

    const fs::path updater = fixture.home.InstallerHome() / UpdaterFileName;
    // Exactly one updater start is recorded, with the path beside the installer, and the file
    // holds the payload bytes.
    EXPECT_EQ(startedUpdaters, std::vector<fs::path>{updater});
    EXPECT_EQ(test::ReadFile(updater), "upd!");
    EXPECT_TRUE(fs::exists(fixture.home.InstallerHome() / ReplacementFileName));
    EXPECT_TRUE(RunUntil([&] { return !form->Window().isVisible(); })) << "the window closes";
}

TEST_F(MainWindowTest, BrowsePutsTheLibraryFolderIntoTheChosenFolder)
{
    Open();
    const fs::path chosen = fixture.home.Root() / "Sim";
    fs::create_directories(chosen);
    const auto browse = [&](bool accept) {
        // The timer waits for the folder prompt, then either chooses the prepared folder or
        // cancels.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* prompt = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            timer.stop();
            if (accept) {
                prompt->setDirectory(QString::fromStdString(chosen.string()));
                prompt->selectFile(QString::fromStdString(chosen.string()));
                static_cast<QDialog*>(prompt)->accept(); // the prompt's own accept checks the choice
            } else {
                prompt->reject();
            }
        });
        timer.start(5);
        Get<QPushButton>("bBrowse")->click();
    };

    browse(false);
    // A cancelled prompt leaves the path unchanged.
    EXPECT_EQ(Get<QLineEdit>("eAutogenLibPath")->text().toStdString(), fixture.home.InstallerHome().string());
    browse(true);
    // An accepted folder gets "Kestrio Autogen Library" appended, not taken as it is.
    EXPECT_EQ(Get<QLineEdit>("eAutogenLibPath")->text().toStdString(), (chosen / "Kestrio Autogen Library").string());
}

TEST_F(MainWindowTest, ActivationFromAnotherThreadBringsTheWindowBack)
{
    Open();
    form->Window().showMinimized();
    ASSERT_TRUE(RunUntil([&] { return form->Window().isMinimized(); }));
    std::function<void()> activate;
    {
        // The relay is scoped so that its destruction can be tested below with the same callback.
        const TActivationRelay relay(form->Window());
        activate = relay.Callback();
        // The callback runs on another thread and is joined; the window is restored only once
        // events are processed, which RunUntil does.
        std::thread(activate).join();
        EXPECT_TRUE(RunUntil([&] { return !form->Window().isMinimized(); }));
    }
    form->Window().showMinimized();
    std::thread(activate).join(); // the relay has gone: nothing reaches the window any more
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->Window().isMinimized());
}

// --- the keyboard, as on Windows -----------------------------------------------------------------

TEST_F(MainWindowTest, EnterGoesOnFromTheWarningThenRunsTheCommandOfTheMainButton)
{
    // A null button name makes the answerer press Escape and then Enter on whatever has the first
    // focus.
    Open(LangEnglish, nullptr);
    EXPECT_EQ(warning->firstFocus, "bNoIContine") << "a stray Enter must not end the program";
    EXPECT_TRUE(warning->openAfterEscape) << "Escape ended the warning";
    EXPECT_EQ(InstallerStatus, sNotInstalled) << "Enter on the first focus continues";
    EXPECT_TRUE(form->Window().isVisible());
    auto* process = Get<QPushButton>("bProcess");
    EXPECT_EQ(form->Window().focusWidget(), process) << "the check ends with the focus on its command";

    // No button focused: Enter presses the main button.
    Get<QCheckBox>("chkAutoUpdate")->setFocus();
    PressEnter(*Get<QCheckBox>("chkAutoUpdate"));
    EXPECT_EQ(Message(), Text("ids_installsuccess"));
    EXPECT_TRUE(fs::exists(fixture.home.InstallerHome() / "scenery" / "autogen.bgl"));
}

TEST_F(MainWindowTest, TabIntoThePathFieldSelectsNothing)
{
    Open();
    // Focus changes reach widgets only in the active window, so activation is waited for first.
    form->Window().activateWindow();
    ASSERT_TRUE(RunUntil([&] { return form->Window().isActiveWindow(); }));
    auto* path = Get<QLineEdit>("eAutogenLibPath");
    ASSERT_TRUE(path->isEnabled());
    Get<QPushButton>("bProcess")->setFocus();
    // Tab is the reason for which QLineEdit normally selects all of its text, so this focus reason
    // is the case under test.
    path->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunUntil([&] { return path->hasFocus(); }));
    EXPECT_FALSE(path->hasSelectedText());
}

// --- what the user sees when things go wrong, and the dialogs' own texts -----------------------

TEST_F(MainWindowTest, HostRefusingTheCheckLeavesTheRemovalOrClosesAfterAnErrorBox)
{
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        // Both rounds run in one test, so the form, the library state and the global
        // InstallerStatus are reset before each round.
        form.reset(); // releases the manager, as the window's end does
        fixture.Restart();
        InstallerStatus = sInit;
        if (installed)
            InstallBeforehand();
        StoreRefusingHostLink();
        // The box answerer exists before the form, so the error box raised during start-up is
        // caught.
        const MessageBoxAnswer boxes;
        Create();
        if (installed) {
            ASSERT_TRUE(MainButtonReads("Remove Autogen Library", true)) << Message().toStdString();
            EXPECT_EQ(InstallerStatus, sRemovable);
            EXPECT_EQ(Message(), Text("ids_hostunreachable"));
            EXPECT_TRUE(form->Window().isVisible());
        } else {
            // Without an installed library there is nothing to offer, and the window closes once
            // the error box is answered.
            EXPECT_TRUE(RunUntil([&] { return !form->Window().isVisible(); })) << "the window closes";
        }
        // One Critical box per round, whose text starts with the catalogue message, followed by
        // details.
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(Text("ids_hostunreachable"))) << boxes.texts[0].toStdString();
        EXPECT_EQ(boxes.icons[0], QMessageBox::Critical);
    }
}

TEST_F(MainWindowTest, FolderPromptShowsItsPromptInsideAndSpeaksTheUsersLanguage)
{
    Open(LangRussian);
    QString title;
    QString prompt;
    QStringList buttons;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer.stop();
        title = dialog->windowTitle();
        if (const auto* label = dialog->findChild<QLabel*>("prompt"))
            prompt = label->text();
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            buttons << button->text().remove('&');
        dialog->reject();
    });
    timer.start(5);
    Get<QPushButton>("bBrowse")->click();

    EXPECT_EQ(prompt, Text("ids_promptselectoutdir"));
    EXPECT_NE(title, prompt) << "a title bar would cut the prompt off";
    // The prompt text comes from the catalogue, but the dialog's button labels come from Qt's own
    // Russian translation file, which may be absent.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm"))
        GTEST_SKIP() << "qt6-translations-l10n is not installed: Qt's own labels have no Russian here";
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("Отмена"))) << buttons.join('|').toStdString();
}

TEST_F(MainWindowTest, HeadingUsesTheRealBoldFace)
{
    Open();
    if (!QFileInfo::exists("/usr/share/wine/fonts/tahomabd.ttf"))
        GTEST_SKIP() << "fonts-wine is not installed: no Tahoma to compare with";
    // QRawFont reports the face actually loaded, which tells a real bold file from a synthesised
    // bold.
    const QRawFont heading = QRawFont::fromFont(Get<QLabel>("lLogo")->font());
    EXPECT_EQ(heading.familyName(), "Tahoma");
    EXPECT_EQ(heading.styleName(), "Bold") << "a synthesised bold reads Regular here";
}

} // namespace
} // namespace kestrio
