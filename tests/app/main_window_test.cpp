#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/editor_frames.h"
#include "app/frame_view.h"
#include "app/import_window.h"
#include "app/last_files.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "cosem/logical_device.h"
#include "foundation/data_helper.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "foundation/logger.h"
#include "import/import_support.h"
#include "kit/editor/qt/find_dialog.h"
#include "server/logical_device_wrapper.h"
#include "support/full_folder.h"
#include "support/test_client.h"
#include "support/test_server.h"

namespace zv {
namespace {

// A device of one data object per logical name; Name is the device's name.
std::string SmallDevice(const std::string& Name, const std::vector<std::string>& LogicalNames = {"0000600A01FF"}) {
  std::string xml = "<LogicalDevice>\n  <Name Value=\"\\" + Name +
                    "\" />\n  <ServerSAP Value=\"0001\" />\n  <COSEMObjectList Qty=\"AUTO\" >\n";
  for (const std::string& ln : LogicalNames)
    xml += "    <DataObject>\n      <Name Value=\"" + ln +
           "\" />\n      <DataValue>\n        <LongUnsigned Value=\"0005\" />\n      </DataValue>\n    </DataObject>\n";
  return xml + "  </COSEMObjectList>\n</LogicalDevice>\n";
}

// While it lives, the modal dialog that a step opens is cancelled, and its title and place kept.
class TModalCanceller {
 public:
  TModalCanceller() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr || !modal->isVisible()) return;
      Title = modal->windowTitle();
      Frame = modal->frameGeometry();
      modal->reject();
    });
    FTimer.start(1);
  }
  QString Title;
  QRect Frame;

 private:
  QTimer FTimer;
};

class MainWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteSettings();
  }

  // TCP on a port the system picks (the server tells it, see Port), the device file as
  // the last device. A port picked here beforehand could be taken by a parallel test.
  void WriteSettings(const std::string& Extra = "") {
    WriteIni("[FormPreferences]\nRBTCPSelected=1\nEDITServerPortNr=0\nEDITSystemTitle=5A564D0000000001\n" + Extra);
  }
  // Writes Text as the device file Name and makes it the last device.
  QString DeviceFile(const std::string& Text, const char* Name = "name.txt") {
    const std::string path = (ConfigFolder / Name).string();
    std::ofstream(path, std::ios::binary) << Text;
    WriteLastFile(QStringLiteral("DEVICE"), QString::fromStdString(path));
    return QString::fromStdString(path);
  }
  // The window with a server bound to loopback and a device holder of the test's own.
  TFormMain* Window() {
    TApplicationProcessOptions options;
    options.BindAddress = "127.0.0.1";
    options.DeviceHolder = &Holder;
    options.AnyPort = true;  // the settings ask for port 0; the tests connect to the port bound
    options.OnListening = [this](int APort) {
      Port = APort;
      Listening = true;
    };
    auto* window = new TFormMain(options);
    window->resize(640, 400);
    return window;
  }
  static bool WaitFor(const std::function<bool()>& Done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Running, and the window has seen it.
  bool Started(TFormMain& W) {
    return WaitFor([&] { return Listening && W.ApplicationProcess().State() == isRunning && W.MMRunAbort->isEnabled(); });
  }
  static bool Stopped(TFormMain& W) {
    W.MMRunAbort->trigger();
    return WaitFor([&] { return W.ApplicationProcess().State() == isIdle && W.MMRunRun->isEnabled(); });
  }
  // Shows W and gives it the keyboard, as a user's click would; false when it never became
  // the active window.
  static bool ShownActive(QWidget& W) {
    W.show();
    QApplication::setActiveWindow(&W);
    return QTest::qWaitForWindowActive(&W);
  }
  std::string DeviceName() {
    TDeviceLock lock(Holder);
    return Holder.LogicalDevice() ? TLogicalDevice::Name(*Holder.LogicalDevice()) : std::string();
  }

  std::atomic<int> Port{0};  // the port the server listens on, once it does
  TLogicalDeviceWrapper Holder;
  std::atomic<bool> Listening{false};
};

TEST_F(MainWindowTest, CaptionNamesTheInstanceSlotAndTheDeviceFile) {
  DeviceFile(SmallDevice("ONE"));
  {
    std::unique_ptr<TFormMain> w(Window());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zorvan - [1] name.txt"));
    EXPECT_FALSE(w->MMTools->menuAction()->isVisible());
    EXPECT_EQ(w->PGControl->tabText(0).trimmed(), QStringLiteral("Device"));
    for (int i = 0; i < 2; ++i)
      EXPECT_GE(QFontMetrics(w->font()).horizontalAdvance(w->PGControl->tabText(i)), 100);
  }
  // A second copy of the program takes slot 2, with settings of its own.
  const std::string folder = SettingsFolder();
  DoneGlobals();
  TInstanceSlot first = AcquireInstanceSlot(folder);
  TGlobalsOptions options;
  options.ConfigRoot = ConfigFolder.string();
  options.ExeFolder = ExeFolder.string();
  InitGlobals(options);
  ASSERT_EQ(InstanceNr(), 2);
  WriteSettings("[Misc]\nTools=1\n");
  {
    std::unique_ptr<TFormMain> w(Window());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zorvan - [2] "));
    EXPECT_TRUE(w->MMTools->menuAction()->isVisible());
  }
  DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Zorvan - [2] name.txt"));
  // Save as... names another file.
  Prompter.FileAnswer = QString::fromStdString((ConfigFolder / "other.txt").string());
  w->DeviceEditorFrame->PMSaveAs->trigger();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Zorvan - [2] other.txt"));
}

TEST_F(MainWindowTest, RunAsksToSaveFirstAndNoRunsTheEditedText) {
  WriteSettings("EDITMaxLogSize=1234\n");
  DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  w->show();
  TFrameKit& editor = *w->DeviceEditorFrame;
  editor.KitView().SetCursor(16, 1);  // behind the backslash of the name
  QTest::keyClicks(editor.KitView().Widget(), QStringLiteral("X"));

  Prompter.MessageAnswers = {mrCancel};
  w->MMRunRun->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("DEVICE file not saved, save?"));
  EXPECT_EQ(DeviceName(), "");
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSDevice);
  EXPECT_EQ(w->ApplicationProcess().State(), isIdle);

  Prompter.MessageAnswers = {mrNo};
  w->MMRunRun->trigger();
  EXPECT_EQ(DeviceName(), "XONE");
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSLog);
  EXPECT_EQ(Logger().MaxLogSize(), 1234);
  ASSERT_TRUE(Started(*w));
  EXPECT_FALSE(w->MMRunRun->isEnabled());
  EXPECT_TRUE(w->MMRunAbort->isEnabled());
  EXPECT_TRUE(w->StatusPanels[0]->text().startsWith(QStringLiteral("Running 0'0")));
  ASSERT_TRUE(Stopped(*w));
  EXPECT_EQ(w->StatusPanels[0]->text(), QStringLiteral("Idle"));
  EXPECT_TRUE(w->MMRunRun->isEnabled());
  // The file itself was left as it was.
  EXPECT_EQ(test::ReadFile(editor.CurrentFileName().toStdString()), SmallDevice("ONE"));
}

// An XML error stops Run with the system's text followed by the place, counted as the status
// panel counts the caret's: column and line from 0, in the editor's columns (a tab reaches
// the next multiple of 8, a character outside the BMP takes two). The caret goes there on the
// Device page, out of any fold, also behind characters of more than one UTF-8 octet; nothing
// is installed and the server stays idle. A name two objects share is such an error, placed
// on the name of the later one.
TEST_F(MainWindowTest, AnXmlErrorSaysWhereAndPutsTheCaretThere) {
  const auto edited = [](std::string Text, const std::string& From, const std::string& To) {
    return Text.replace(Text.find(From), From.size(), To);
  };
  const struct {
    const char* name;
    std::string text;
    const char* token;  // the caret lands on the first character of its last place in the text
    int line;
    const char* message;
  } rows[] = {
      {"unknown tag in a fold", edited(SmallDevice("ONE"), "<DataValue>", "<DataVal>"), "DataVal>", 6,
       "'DataVal' unknown identifier (7:6)"},
      {"odd hex digits", edited(SmallDevice("ONE"), "\"0001\"", "\"001\""), "\"001\" />", 2,
       "HexStrToByteStr: Hex-character missing (19:2)"},
      {"behind wide characters and a tab",
       edited(SmallDevice("Z\xC3\xA4hler \xE2\x82\xAC"), "\" />\n", "\" />\t(* \xF0\x9F\x98\x80 *) <Bogus />\n"),
       "Bogus", 1, "'Bogus' unknown identifier (42:1)"},
      {"a duplicated name", SmallDevice("ONE", {"0100020800FF", "0000600A01FF", "0100020800FF"}),
       "\"0100020800FF\" />", 17, "InstanceId 0100020800FF is duplicated (18:17)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DeviceFile(row.text);
    Prompter.Messages.clear();
    std::unique_ptr<TFormMain> w(Window());
    w->show();
    TFrameView& editor = w->DeviceEditorFrame->KitView();
    TKitEditView& view = editor.View();
    view.FoldAllIn(-1, false);
    ASSERT_LT(view.GetVisibleCountScroll(), view.Document()->LinesCount());
    w->PGControl->setCurrentWidget(w->TSLog);
    w->MMRunRun->trigger();
    ASSERT_EQ(Prompter.Messages.size(), 1u);
    EXPECT_EQ(Prompter.Messages[0].Type, mtError);
    EXPECT_EQ(Prompter.Messages[0].Text, QString::fromUtf8(row.message));
    EXPECT_TRUE(Prompter.Messages[0].Text.endsWith(QStringLiteral(" (%1)").arg(w->StatusPanels[2]->text())))
        << w->StatusPanels[2]->text().toStdString();
    EXPECT_EQ(w->PGControl->currentWidget(), w->TSDevice);
    EXPECT_EQ(view.GetVisibleCountScroll(), view.Document()->LinesCount());
    const QString shown = w->DeviceEditorFrame->Text();
    ASSERT_EQ(shown, QString::fromStdString(row.text));
    EXPECT_EQ(view.CursorOffset(), shown.lastIndexOf(QString::fromUtf8(row.token)));
    EXPECT_EQ(editor.CursorLine(), row.line);
    EXPECT_EQ(DeviceName(), "");
    EXPECT_EQ(w->ApplicationProcess().State(), isIdle);
  }
}

// Each command of the menu as a user chooses it; a modal dialog is answered by a timer, a
// message by the prompter.
TEST_F(MainWindowTest, EveryMenuCommandDoesItsWork) {
  WriteSettings("[Misc]\nTools=1\n");
  // A help page beside the executable, as an installed program has it.
  std::ofstream(ExeFolder / "Zorvan.html") << "<html><head><title>Zorvan help</title></head><body>Help</body></html>";
  DoneGlobals();
  TGlobalsOptions options;
  options.ConfigRoot = ConfigFolder.string();
  options.ExeFolder = ExeFolder.string();
  InitGlobals(options);
  DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  w->show();

  // Run, then Abort (Stopped chooses it).
  w->MMRunRun->trigger();
  ASSERT_TRUE(Started(*w));
  ASSERT_TRUE(Stopped(*w));
  EXPECT_TRUE(WaitFor([&] { return w->LogFrame->Text().contains(QLatin1String("STOPPED after ")); }));
  // Clear Log.
  w->MMRunClearLog->trigger();
  EXPECT_TRUE(WaitFor([&] { return w->LogFrame->Text().isEmpty(); }));

  // Settings: modal, centred on the window; Cancel.
  {
    TModalCanceller settings;
    w->MMSettings->trigger();
    EXPECT_EQ(settings.Title, QStringLiteral("Settings"));
    EXPECT_LE((settings.Frame.center() - w->frameGeometry().center()).manhattanLength(), 4);
  }

  // Import Device: the modeless import window.
  w->MMToolsImportDevice->trigger();
  EXPECT_TRUE(w->FormImportDevice().isVisible());
  EXPECT_EQ(w->FormImportDevice().windowTitle(), QStringLiteral("Import Device"));
  w->FormImportDevice().close();

  // Help: the page in the help window.
  w->MMHelpHelp->trigger();
  auto* help = w->findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), QStringLiteral("Zorvan help"));
  EXPECT_TRUE(help->toPlainText().contains(QLatin1String("Help")));
  help->close();

  // About.
  w->MMHelpAbout->trigger();
  ASSERT_FALSE(Prompter.Messages.empty());
  EXPECT_EQ(Prompter.Messages.back().Caption, QStringLiteral("About"));
  EXPECT_TRUE(Prompter.Messages.back().Text.startsWith(QStringLiteral("Zorvan (FREE) 101\n")));
  EXPECT_EQ(Prompter.Messages.back().Buttons, mbOK);
}

// The keyboard as a user meets the window: it starts in the device editor, and a lone Alt or
// F10 opens the first menu.
TEST_F(MainWindowTest, TheKeyboardStartsInTheEditorAndReachesTheMenus) {
  DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  ASSERT_TRUE(ShownActive(*w));
  QWidget* editor = w->DeviceEditorFrame->KitView().Widget();
  EXPECT_EQ(QApplication::focusWidget(), editor);

  // Each way opens the first menu: the menu bar has the keyboard.
  const auto opened = [&] { return w->menuBar()->activeAction() == w->MMRun->menuAction() && w->MMRun->isVisible(); };
  QTest::keyClick(editor, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_TRUE(opened());
  w->MMRun->close();
  ASSERT_TRUE(ShownActive(*w));
  editor->setFocus();
  // Alt with another key is no lone Alt.
  QTest::keyPress(editor, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(editor, Qt::Key_X, Qt::AltModifier);
  QTest::keyRelease(editor, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_FALSE(w->MMRun->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), editor);

  QTest::keyClick(editor, Qt::Key_F10);
  EXPECT_TRUE(opened());
  w->MMRun->close();
}

// Moved by the keyboard onto Settings, which has no menu, the bar keeps the keys: Return
// opens the settings instead of typing a line break into the editor, which still has the
// focus; Right goes on to the next menu, and Escape gives the keys back.
TEST_F(MainWindowTest, TheMenuBarKeepsTheKeysOnAnItemWithoutAMenu) {
  DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  ASSERT_TRUE(ShownActive(*w));
  QWidget* editor = w->DeviceEditorFrame->KitView().Widget();
  const QString text = w->DeviceEditorFrame->Text();
  const auto toSettings = [&] {
    QTest::keyClick(editor, Qt::Key_F10);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    ASSERT_EQ(w->menuBar()->activeAction(), w->MMSettings);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  };

  {
    TModalCanceller settings;
    toSettings();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(settings.Title, QStringLiteral("Settings"));
  }
  EXPECT_EQ(w->DeviceEditorFrame->Text(), text);
  EXPECT_EQ(w->menuBar()->activeAction(), nullptr);

  // Tools shows only when the settings file turns it on.
  QMenu* next = w->MMTools->menuAction()->isVisible() ? w->MMTools : w->MMHelp;
  toSettings();
  QTest::keyClick(editor, Qt::Key_Right);
  EXPECT_TRUE(next->isVisible());
  next->close();
  toSettings();
  QTest::keyClick(editor, Qt::Key_Left);
  EXPECT_TRUE(w->MMRun->isVisible());
  w->MMRun->close();

  toSettings();
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(w->menuBar()->activeAction(), nullptr);
  EXPECT_EQ(w->DeviceEditorFrame->Text(), text);
  QTest::keyClick(editor, Qt::Key_Z);
  EXPECT_NE(w->DeviceEditorFrame->Text(), text);
}

// Keys typed after the bar is left reach the editor at once: Escape, Alt or a second F10 in a
// menu opened by F10 or a lone Alt leaves the bar with nothing lit (Qt's bar kept the keys in a
// state of its own and dropped them, and its menu stayed open on F10 and took them), and an
// item that the pointer lights by passing over the bar takes no keys. The keys come as the
// window system sends them, through the window.
TEST_F(MainWindowTest, KeysTypedAfterLeavingTheMenuBarReachTheEditor) {
  DeviceFile(SmallDevice("ONE"));
  const struct {
    const char* name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    bool hover;  // the pointer passes over the bar before the keys are typed
  } rows[] = {
      {"F10, Escape", {{Qt::Key_F10, {}}, {Qt::Key_Escape, {}}}, false},
      {"lone Alt, Escape", {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_Escape, {}}}, false},
      {"F10, Right onto Settings, Escape", {{Qt::Key_F10, {}}, {Qt::Key_Right, {}}, {Qt::Key_Escape, {}}}, false},
      {"F10, F10", {{Qt::Key_F10, {}}, {Qt::Key_F10, {}}}, false},
      {"lone Alt, F10", {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_F10, {}}}, false},
      {"F10, Right onto Settings, F10", {{Qt::Key_F10, {}}, {Qt::Key_Right, {}}, {Qt::Key_F10, {}}}, false},
      {"F10, Right onto Settings, Alt", {{Qt::Key_F10, {}}, {Qt::Key_Right, {}}, {Qt::Key_Alt, {}}}, false},
      {"F10, F10, the pointer over the bar", {{Qt::Key_F10, {}}, {Qt::Key_F10, {}}}, true},
      {"F10, Escape, the pointer over the bar", {{Qt::Key_F10, {}}, {Qt::Key_Escape, {}}}, true},
      {"Clear Log chosen by the keys, the pointer over the bar",
       {{Qt::Key_F10, {}}, {Qt::Key_Down, {}}, {Qt::Key_Return, {}}},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TFormMain> w(Window());
    ASSERT_TRUE(ShownActive(*w));
    QWindow* window = w->windowHandle();
    QMenuBar* bar = w->menuBar();
    QWidget* editor = w->DeviceEditorFrame->KitView().Widget();
    const QString text = w->DeviceEditorFrame->Text();
    const QPoint help = bar->mapTo(w.get(), bar->actionGeometry(w->MMHelp->menuAction()).center());
    const QPoint away = editor->mapTo(w.get(), QPoint(60, 60));
    QTest::mouseMove(window, away);
    for (const auto& [key, modifiers] : row.keys) QTest::keyClick(window, static_cast<Qt::Key>(key), modifiers);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    if (row.hover) {
      QTest::mouseMove(window, help);
      // Lit by the pointer, without its menu.
      EXPECT_EQ(bar->activeAction(), w->MMHelp->menuAction());
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    QTest::keyClick(window, Qt::Key_A);
    QTest::keyClick(window, Qt::Key_B);
    QTest::mouseMove(window, away);
    QTest::keyClick(window, Qt::Key_C);
    EXPECT_EQ(w->DeviceEditorFrame->Text(), QStringLiteral("abc") + text);
  }
}

// The window system sends the keys typed right after leaving a menu to the menu's own window
// until it has taken in that the menu closed, and these reach the editor through the window.
// That window must still be there for them: Qt's menu closing itself on Alt destroyed it, and
// under a real X server a key typed 5 to 20 ms after the Alt was now and then lost.
TEST_F(MainWindowTest, KeysSentToTheMenuJustLeftReachTheEditor) {
  DeviceFile(SmallDevice("ONE"));
  const struct {
    const char* name;
    Qt::Key open, leave;
  } rows[] = {
      {"F10, Alt", Qt::Key_F10, Qt::Key_Alt},
      {"lone Alt, Alt", Qt::Key_Alt, Qt::Key_Alt},
      {"F10, F10", Qt::Key_F10, Qt::Key_F10},
      {"lone Alt, Escape", Qt::Key_Alt, Qt::Key_Escape},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TFormMain> w(Window());
    ASSERT_TRUE(ShownActive(*w));
    QWindow* window = w->windowHandle();
    QWidget* editor = w->DeviceEditorFrame->KitView().Widget();
    const QString text = w->DeviceEditorFrame->Text();
    QTest::keyClick(window, row.open);
    ASSERT_EQ(QApplication::activePopupWidget(), w->MMRun);
    QWindow* menu = w->MMRun->windowHandle();
    QTest::keyPress(window, row.leave);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(w->menuBar()->activeAction(), nullptr);
    if (menu->handle() == nullptr) {
      ADD_FAILURE() << "the menu's window is gone: the keys sent to it are lost";
      continue;
    }
    QTest::keyRelease(menu, row.leave);
    QTest::keyClick(menu, Qt::Key_A);
    QTest::keyClick(window, Qt::Key_B);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(w->DeviceEditorFrame->Text(), QStringLiteral("ab") + text);
  }
}

// Lit by the keys, Settings has them until it is left, also when the pointer resting on the
// bar leaves it as the menu closes (Qt's bar puts the item out then, and Return typed a line
// break into the editor), when the window system still sends the next key to the menu just
// closed (it was lost), and when its focus for that menu comes late, after the menu closed
// (the window went inactive for a moment and the bar was left). Another window taking the
// keyboard leaves the bar.
TEST_F(MainWindowTest, TheMenuBarHasTheKeysFromTheMomentItIsLit) {
  DeviceFile(SmallDevice("ONE"));
  const struct {
    const char* name;
    bool leave;  // the pointer leaves the bar
    bool lateFocus;  // the closed menu becomes the active window, as a late focus makes it
    bool toMenu;  // Return goes to the closed menu, else to the window, active again
    bool other;  // another window has the keyboard before the window gets it back
  } rows[] = {
      {"the pointer leaves the bar", true, false, false, false},
      {"Return sent to the closed menu", false, false, true, false},
      {"a late focus for the closed menu, then the window's", false, true, false, false},
      {"a late focus for the closed menu, Return sent to it", false, true, true, false},
      {"another window", false, false, false, true},
      {"a late focus for the closed menu, then another window", false, true, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TFormMain> w(Window());
    ASSERT_TRUE(ShownActive(*w));
    QWindow* window = w->windowHandle();
    const QString text = w->DeviceEditorFrame->Text();
    QTest::keyClick(window, Qt::Key_F10);
    QTest::keyClick(window, Qt::Key_Right);
    ASSERT_EQ(w->menuBar()->activeAction(), w->MMSettings);
    ASSERT_FALSE(w->MMRun->isVisible());
    if (row.leave) {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(w->menuBar(), &leave);
    }
    // The activation the window system's focus brings, as Qt makes it.
    if (row.lateFocus) QApplication::setActiveWindow(w->MMRun);
    QWidget other;
    if (row.other) {
      ASSERT_TRUE(ShownActive(other));
    }
    if (!row.toMenu) {
      ASSERT_TRUE(ShownActive(*w));
    }
    if (row.other) {
      EXPECT_EQ(w->menuBar()->activeAction(), nullptr);
      continue;
    }
    EXPECT_EQ(w->menuBar()->activeAction(), w->MMSettings);
    {
      TModalCanceller settings;
      if (row.toMenu) QTest::keyClick(w->MMRun, Qt::Key_Return);
      else QTest::keyClick(window, Qt::Key_Return);
      EXPECT_EQ(settings.Title, QStringLiteral("Settings"));
    }
    EXPECT_EQ(w->DeviceEditorFrame->Text(), text);
    EXPECT_EQ(w->menuBar()->activeAction(), nullptr);
  }
}

// A menu the keys open shows its first item lit, and Return chooses it; from an item lit
// without a menu too (Qt's bar opened the menu with nothing lit, and Return did nothing). The
// first item is the first that can be chosen: a separator above it is passed over.
TEST_F(MainWindowTest, AMenuTheKeysOpenHasItsFirstItemLit) {
  DeviceFile(SmallDevice("ONE"));
  const struct {
    const char* name;
    std::vector<Qt::Key> keys;
    bool help;  // Help... chosen, else About...
    bool separatorFirst = false;  // the Help menu begins with a separator
  } rows[] = {
      {"F10, Right onto Settings, Right, Return", {Qt::Key_F10, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}, true},
      {"F10, Left, Return", {Qt::Key_F10, Qt::Key_Left, Qt::Key_Return}, true},
      {"F10, Left, Down, Return", {Qt::Key_F10, Qt::Key_Left, Qt::Key_Down, Qt::Key_Return}, false},
      {"F10, Left, Return, a separator first", {Qt::Key_F10, Qt::Key_Left, Qt::Key_Return}, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TFormMain> w(Window());
    if (row.separatorFirst) w->MMHelp->insertSeparator(w->MMHelpHelp);
    ASSERT_TRUE(ShownActive(*w));
    int help = 0, about = 0;
    QObject::connect(w->MMHelpHelp, &QAction::triggered, [&] { ++help; });
    QObject::connect(w->MMHelpAbout, &QAction::triggered, [&] { ++about; });
    for (const Qt::Key key : row.keys) QTest::keyClick(w->windowHandle(), key);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(std::make_pair(help, about), std::make_pair(row.help ? 1 : 0, row.help ? 0 : 1));
    if (auto* window = w->findChild<QTextBrowser*>(QStringLiteral("HelpWindow"))) window->close();
  }
}

// Each status panel shows its whole text: the server's state with its time, and the cursor
// far into a long line.
TEST_F(MainWindowTest, TheStatusPanelsShowTheirWholeText) {
  DeviceFile(SmallDevice("ONE") + "// " + std::string(1300, 'x') + "\n");
  std::unique_ptr<TFormMain> w(Window());
  w->show();
  w->MMRunRun->trigger();
  ASSERT_TRUE(Started(*w));
  w->PGControl->setCurrentWidget(w->TSDevice);
  w->DeviceEditorFrame->GotoPosAndFocus(1213, 13);
  QApplication::processEvents();
  ASSERT_TRUE(w->StatusPanels[0]->text().startsWith(QStringLiteral("Running ")));
  ASSERT_EQ(w->StatusPanels[2]->text(), QStringLiteral("1213:12"));
  for (QLabel* panel : w->StatusPanels)
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
        << panel->text().toStdString();
  EXPECT_TRUE(Stopped(*w));
}

// The editor's status panel names the encoding of a device file that is not UTF-8, and is
// wide enough to show it.
TEST_F(MainWindowTest, TheStatusNamesTheEncodingOfADeviceFileThatIsNotUTF8) {
  DeviceFile(SmallDevice("ONE") + "<!-- Z\xE4hler -->\n");
  std::unique_ptr<TFormMain> w(Window());
  w->show();
  w->resize(800, 400);
  QApplication::processEvents();
  QLabel* panel = w->StatusPanels[2];
  EXPECT_EQ(panel->text(), QStringLiteral("0:0 Windows-1252"));
  EXPECT_GE(panel->width(), panel->sizeHint().width());
}

// A device with two objects of one name is refused before it is installed: the device
// served until then stays.
TEST_F(MainWindowTest, ADuplicateNameKeepsThePreviousDevice) {
  const QString file = DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  w->MMRunRun->trigger();
  ASSERT_TRUE(Started(*w));
  ASSERT_TRUE(Stopped(*w));
  ASSERT_EQ(DeviceName(), "ONE");
  TSequence* served = Holder.LogicalDevice();

  std::ofstream(file.toStdString(), std::ios::binary) << SmallDevice("TWO", {"0000600A01FF", "0000600A01FF"});
  w->DeviceEditorFrame->LoadFromFile(file);
  Prompter.Messages.clear();
  w->MMRunRun->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Type, mtError);
  EXPECT_TRUE(Prompter.Messages[0].Text.startsWith(QStringLiteral("InstanceId 0000600A01FF is duplicated (")))
      << Prompter.Messages[0].Text.toStdString();
  EXPECT_EQ(Holder.LogicalDevice(), served);
  EXPECT_EQ(DeviceName(), "ONE");
  EXPECT_EQ(w->ApplicationProcess().State(), isIdle);
}

// Ctrl+R is Run wherever the focus is in the main window, also in the device editor and
// the log; Ctrl+F stays the editor's search. The import window has no Run: there Ctrl+R is
// the editor's Replace... The editor claims its own keys ahead of the window's shortcuts
// through ShortcutOverride and leaves Run's to the window.
TEST_F(MainWindowTest, CtrlRRunsExceptInTheImportWindow) {
  DeviceFile(SmallDevice("ONE"));
  std::unique_ptr<TFormMain> w(Window());
  ASSERT_TRUE(ShownActive(*w));
  std::vector<QString> captions;
  TFindDialogAnswerer answer([&](TKitSedFindDlg& Dialog) {
    captions.push_back(Dialog.windowTitle());
    Dialog.reject();
  });
  auto claims = [](QWidget* Editor, int Key) {
    QKeyEvent event(QEvent::ShortcutOverride, Key, Qt::ControlModifier);
    event.ignore();
    QApplication::sendEvent(Editor, &event);
    return event.isAccepted();
  };
  QWidget* device = w->DeviceEditorFrame->KitView().Widget();
  QWidget* log = w->LogFrame->KitView().Widget();
  EXPECT_FALSE(claims(device, Qt::Key_R));
  EXPECT_FALSE(claims(log, Qt::Key_R));
  EXPECT_TRUE(claims(device, Qt::Key_F));
  // The popup still offers Replace..., without the key.
  EXPECT_TRUE(w->DeviceEditorFrame->PMReplace->shortcut().isEmpty());
  EXPECT_EQ(w->DeviceEditorFrame->PMSearch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));

  device->setFocus();
  QTest::keyClick(device, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(Started(*w));
  // Ctrl+F is still the editor's search.
  w->PGControl->setCurrentWidget(w->TSDevice);
  device->setFocus();
  QTest::keyClick(device, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(captions, (std::vector<QString>{"Search text"}));
  EXPECT_TRUE(Stopped(*w));

  TFormImportDevice& import = w->FormImportDevice();
  ASSERT_TRUE(ShownActive(import));
  QWidget* editor = import.Editor->KitView().Widget();
  EXPECT_TRUE(claims(editor, Qt::Key_R));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(captions, (std::vector<QString>{"Search text", "Replace text"}));
  EXPECT_EQ(w->ApplicationProcess().State(), isIdle);
}

// Closing asks the save question first when the text has unsaved changes, then, while the
// server runs, "Server is running, close anyway?". Cancel on the first question, a save that
// fails, or No on the second ends the close: the window, the text and the session stay. Yes
// on the second stops the session and the window closes once it is idle, without asking the
// first question again.
TEST_F(MainWindowTest, ClosingAsksToSaveThenWhetherToStopTheServer) {
  // Asked while the session ends on its own: a real message box runs the event loop, and the
  // window sees the end before the answer.
  class TEndingPrompter : public TFakePrompter {
   public:
    std::function<void()> OnServerQuestion;
    TModalResult MessageBox(QWidget* Parent, const QString& Caption, const QString& Text, TMsgDlgType Type,
                            TMsgDlgButtons Buttons) override {
      if (OnServerQuestion && Text == QLatin1String("Server is running, close anyway?")) OnServerQuestion();
      return TFakePrompter::MessageBox(Parent, Caption, Text, Type, Buttons);
    }
  };
  const QString save = QStringLiteral("DEVICE file not saved, save?");
  const QString server = QStringLiteral("Server is running, close anyway?");
  test::TFullFolder full(ConfigFolder / "full");
  const struct {
    const char* name;
    bool running, typed;
    std::deque<TModalResult> answers;
    std::vector<QString> questions;
    bool closes, saved;
    bool diskFull = false;
    bool endsDuringQuestion = false;  // the session ends while "close anyway?" is open
    bool typedWhileEnding = false;    // a key is typed after Yes, before the session has ended
  } rows[] = {
      {"idle: Cancel", false, true, {mrCancel}, {save}, false, false},
      {"idle: No", false, true, {mrNo}, {save}, true, false},
      {"idle: Yes", false, true, {mrYes}, {save}, true, true},
      {"idle: Yes on a full disk", false, true, {mrYes}, {save}, false, false, true},
      {"running: Cancel", true, true, {mrCancel, mrYes}, {save}, false, false},
      {"running: No, No", true, true, {mrNo, mrNo, mrYes}, {save, server}, false, false},
      {"running: No, Yes", true, true, {mrNo, mrYes, mrYes}, {save, server}, true, false},
      {"running: Yes, No", true, true, {mrYes, mrNo, mrYes}, {save, server}, false, true},
      {"running: Yes, Yes", true, true, {mrYes, mrYes, mrYes}, {save, server}, true, true},
      {"running: Yes on a full disk", true, true, {mrYes, mrYes}, {save}, false, false, true},
      {"running, nothing typed: No", true, false, {mrNo}, {server}, false, false},
      {"running, nothing typed: Yes", true, false, {mrYes}, {server}, true, false},
      {"running: Yes, Yes as the session ends", true, true, {mrYes, mrYes, mrYes}, {save, server}, true, true, false,
       true},
      // The answer given stands for the text it was given for only.
      {"running: No, Yes, typed on, Yes", true, true, {mrNo, mrYes, mrYes}, {save, server, save}, true, true, false,
       false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = full.File("name.txt");
    std::ofstream(file, std::ios::binary) << SmallDevice("ONE");
    WriteLastFile(QStringLiteral("DEVICE"), QString::fromStdString(file));
    Listening = false;
    TFormMain* w = Window();
    w->show();
    if (row.running) {
      w->MMRunRun->trigger();
      ASSERT_TRUE(Started(*w));
      w->PGControl->setCurrentWidget(w->TSDevice);
    }
    TFrameKit& editor = *w->DeviceEditorFrame;
    if (row.typed) {
      editor.KitView().SetCursor(16, 1);  // behind the backslash of the name
      QTest::keyClicks(editor.KitView().Widget(), QStringLiteral("X"));
    }
    if (row.diskFull) full.Fill(0);
    TEndingPrompter prompter;
    prompter.MessageAnswers = row.answers;
    if (row.endsDuringQuestion)
      prompter.OnServerQuestion = [&] {
        w->MMRunAbort->trigger();
        EXPECT_TRUE(WaitFor([&] { return w->MMRunRun->isEnabled(); }));
      };
    // Closed at once, or only once the session has ended.
    EXPECT_EQ(w->close(), row.closes && (!row.running || row.endsDuringQuestion));
    if (row.typedWhileEnding) QTest::keyClicks(editor.KitView().Widget(), QStringLiteral("Y"));
    const QString shown = editor.Text();
    if (row.closes) {
      EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }));
    }
    full.MakeRoom();
    std::vector<QString> questions;
    for (const TFakePrompter::TMessage& m : prompter.Messages)
      if (m.Type == mtConfirmation) questions.push_back(m.Text);
    EXPECT_EQ(questions, row.questions);
    EXPECT_EQ(prompter.Messages.size() - questions.size(), row.diskFull ? 1u : 0u);  // the full disk is reported
    EXPECT_EQ(w->isVisible(), !row.closes);
    EXPECT_EQ(test::ReadFile(file), row.saved ? shown.toStdString() : SmallDevice("ONE"));
    EXPECT_EQ(full.Names(), std::vector<std::string>{"name.txt"});
    EXPECT_EQ(editor.Text(), shown);
    EXPECT_EQ(editor.KitView().Document().Modified(), row.typed && !row.saved);
    const bool serving = row.running && !row.closes;
    EXPECT_EQ(w->ApplicationProcess().State(), serving ? isRunning : isIdle);
    if (row.running) {
      EXPECT_EQ(AbortRequested.load(), row.closes);  // the window asked the session to end
    }
    if (serving) {
      EXPECT_TRUE(Stopped(*w));
    }
    delete w;
  }
}

// The log of the session is written to "LastLog.txt" on close through a new file: on a full
// disk the log of the session before stays whole, and the failure is reported.
TEST_F(MainWindowTest, AFullDiskOnCloseKeepsTheLastLog) {
  std::unique_ptr<test::TFullFolder> full = std::make_unique<test::TFullFolder>(ConfigFolder / "full");
  auto settingsIn = [&](const std::filesystem::path& Root) {
    DoneGlobals();
    TGlobalsOptions options;
    options.ConfigRoot = Root.string();
    options.ExeFolder = ExeFolder.string();
    InitGlobals(options);
  };
  settingsIn(full->Path());
  WriteSettings();
  const std::string previous = "STARTED before\nSTOPPED after 00m 01s\n";
  std::ofstream(LastLogFileName(), std::ios::binary) << previous;
  TFormMain* w = Window();
  w->show();
  for (int i = 0; i < 3000; ++i) w->LogFrame->AddLine(QStringLiteral("a line of the session, number %1").arg(i));
  QApplication::processEvents();
  ASSERT_GT(w->LogFrame->Text().size(), 65536);
  full->Fill(8192);  // the settings still fit, the log does not
  Prompter.Messages.clear();
  EXPECT_TRUE(w->close());
  const std::string reason = std::strerror(full->Error());
  full->MakeRoom();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text,
            QString::fromStdString("Stream write error: " + LastLogFileName() + ": " + reason));
  EXPECT_EQ(test::ReadFile(LastLogFileName()), previous);
  for (const auto& entry : std::filesystem::directory_iterator(SettingsFolder()))
    EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
  delete w;
  settingsIn(ConfigFolder);
  full.reset();
}

// The whole road: settings and a device file as a user has them, Run, a client's session
// over loopback, Abort, close, and a new window that shows the old log.
TEST_F(MainWindowTest, ServesAClientAndRestoresTheLogAfterARestart) {
  DeviceFile(test::ReadFile(ZV_EXAMPLES_DIR "/meter.txt"), "meter.txt");
  TFormMain* w = Window();
  w->show();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Zorvan - [1] meter.txt"));
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSDevice);
  w->MMRunRun->trigger();
  ASSERT_TRUE(Started(*w));
  {
    test::TTestClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", Port));
    ASSERT_TRUE(client.RequestXml(test::AarqXml({})));
    COSEMpduPtr answer = client.RequestXml(test::GetXml(8, "0000010000FF", 2));
    ASSERT_TRUE(answer);
    EXPECT_NE(test::Flat(answer).find("<Data>"), std::string::npos) << test::Flat(answer);
    ASSERT_TRUE(client.RequestXml(test::RlrqXml()));
  }
  auto logHas = [&](const char* Text) { return w->LogFrame->Text().contains(QLatin1String(Text)); };
  EXPECT_TRUE(WaitFor([&] { return logHas("ReleaseResponse"); }));
  ASSERT_TRUE(Stopped(*w));
  EXPECT_TRUE(WaitFor([&] { return logHas("STOPPED after "); }));
  const QStringList lines = w->LogFrame->Lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("STARTED ")));
  for (const char* text : {"<AssociationRequest>", "<AssociationResponse>", "<GetRequest>", "<GetResponse>",
                           "<ReleaseRequest>", "<ReleaseResponse>"})
    EXPECT_TRUE(logHas(text)) << text;
  // Received before sent, in the order they happened.
  EXPECT_LT(w->LogFrame->Text().indexOf(QLatin1String("<GetRequest>")),
            w->LogFrame->Text().indexOf(QLatin1String("<GetResponse>")));
  EXPECT_TRUE(lines.back().contains(QLatin1String("STOPPED after 00m 0")));
  const QString log = w->LogFrame->Text();

  EXPECT_TRUE(w->close());
  delete w;
  EXPECT_EQ(test::ReadFile(LastLogFileName()), log.toStdString());
  EXPECT_EQ(IniFile().ReadInteger("FormMain", "0", -1), 1);

  std::unique_ptr<TFormMain> again(Window());
  again->show();
  EXPECT_EQ(again->LogFrame->Text(), log);
  EXPECT_EQ(again->PGControl->currentWidget(), again->TSLog);
}

// A client's flood of GETs from a thread of its own while the window takes the log: every
// line arrives, in the order the server logged it.
TEST_F(MainWindowTest, HeavyLoggingKeepsEveryLineInOrder) {
  DeviceFile(test::ReadFile(ZV_EXAMPLES_DIR "/meter.txt"), "meter.txt");
  std::unique_ptr<TFormMain> w(Window());
  w->show();
  w->MMRunRun->trigger();
  ASSERT_TRUE(Started(*w));
  constexpr int kGets = 2000;
  std::atomic<bool> done{false}, failed{false};
  std::thread client([&] {
    test::TTestClient c;
    failed = !c.Connect("127.0.0.1", Port) || !c.RequestXml(test::AarqXml({}));
    const PduStr get = test::ApduFromXml(test::GetXml(3, "0100010800FF", 2));
    for (int i = 0; i < kGets && !failed; ++i) failed = !c.SendApdu(get) || c.ReceiveApdu().empty();
    done = true;
  });
  // The window answers while the flood goes on.
  int turns = 0;
  EXPECT_TRUE(WaitFor([&] {
    ++turns;
    return done.load();
  }));
  client.join();
  ASSERT_FALSE(failed);
  EXPECT_GT(turns, 1);
  auto count = [&](const char* Text) { return w->LogFrame->Text().count(QLatin1String(Text)); };
  ASSERT_TRUE(WaitFor([&] { return count("<GetResponse>") == kGets; }));
  // Each request is followed by its answer, and the time stamps never go back.
  int expectRequest = 1, stamps = 0;
  QString lastStamp;
  for (const QString& line : w->LogFrame->Lines()) {
    if (line.contains(QLatin1String("<GetRequest>"))) {
      EXPECT_EQ(expectRequest, 1);
      expectRequest = 0;
    } else if (line.contains(QLatin1String("<GetResponse>"))) {
      EXPECT_EQ(expectRequest, 0);
      expectRequest = 1;
    }
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString stamp = line.left(blank);
    if (blank > 0 && stamp.contains(QLatin1Char('\'')) && stamp.contains(QLatin1Char('.'))) {
      const QString padded = stamp.rightJustified(12, QLatin1Char('0'));
      EXPECT_GE(padded, lastStamp) << line.toStdString();
      lastStamp = padded;
      ++stamps;
    }
  }
  EXPECT_GT(stamps, 0);
  EXPECT_TRUE(Stopped(*w));
}

// The import window over the main window's log: a raw log becomes entries in its editor,
// the entries become a device description in the log, which comes to the front with its
// window (restored when minimized), and errors reach the exception box.
TEST_F(MainWindowTest, TheImportWindowTurnsARawLogIntoADevice) {
  test::TRawLogWriter raw;
  raw.GetDevice(*MakeLogicalDevice(SmallDevice("ONE", {"0000600A01FF", "0000600A02FF"})));
  const std::string rawFile = (ConfigFolder / "raw.txt").string();
  {
    std::ofstream out(rawFile, std::ios::binary);
    for (const std::string& line : raw.Lines) out << line << "\r\n";
  }
  std::unique_ptr<TFormMain> w(Window());
  TFormImportDevice& import = w->FormImportDevice();
  EXPECT_EQ(import.windowTitle(), QStringLiteral("Import Device"));
  import.BTNRawLog->click();  // cancelled
  EXPECT_EQ(import.Editor->Text(), QString());
  ASSERT_EQ(Prompter.FileDialogs.size(), 1u);
  EXPECT_EQ(Prompter.FileDialogs[0].Filter, QStringLiteral("*.txt|*.txt"));

  Prompter.FileAnswer = QString::fromStdString(rawFile);
  import.BTNRawLog->click();
  EXPECT_TRUE(Prompter.Messages.empty());
  EXPECT_EQ(ReadLastFile(QStringLiteral("IMPORT")), QString::fromStdString(rawFile));
  const QStringList entries = import.Editor->Lines();
  EXPECT_EQ(entries.filter(QStringLiteral("Instance=")).size(), 4);
  EXPECT_EQ(entries[0], QStringLiteral("Instance=\"0000600A01FF\", ClassId=1, AttributeId=1"));
  EXPECT_TRUE(w->LogFrame->Text().contains(QLatin1String("*** SERVICES ****")));

  ASSERT_TRUE(ShownActive(*w));
  w->showMinimized();
  ASSERT_TRUE(ShownActive(import));
  ASSERT_EQ(QApplication::activeWindow(), &import);
  ASSERT_EQ(w->PGControl->currentWidget(), w->TSDevice);
  import.BTNToDevice->click();
  EXPECT_TRUE(Prompter.Messages.empty());
  std::unique_ptr<TSequence> device = MakeLogicalDevice(w->LogFrame->Text().toStdString());
  EXPECT_EQ(TLogicalDevice::ObjectCount(*device), 2);
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSLog);
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == w.get(); }));

  // A syntax error in the edited entries names its line; the log stays as it was.
  const QString log = w->LogFrame->Text();
  import.Editor->AddLine(QStringLiteral("Instance=\"0000600A03FF\", ClassId=1 AttributeId=1"));
  import.BTNToDevice->click();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_TRUE(Prompter.Messages[0].Text.startsWith(QStringLiteral("Syntax error in line %1 ").arg(entries.size() + 1)))
      << Prompter.Messages[0].Text.toStdString();
  EXPECT_EQ(w->LogFrame->Text(), log);

  // A line of broken hex ends step one; the editor keeps its entries.
  std::ofstream(rawFile, std::ios::binary) << "7E A0 0G\r\n";
  const QString edited = import.Editor->Text();
  import.BTNRawLog->click();
  EXPECT_EQ(Prompter.Messages.size(), 2u);
  EXPECT_EQ(import.Editor->Text(), edited);
}

// Step one in the window reads the log on a thread of its own while the window answers:
// the entries in its editor and the lines in the log pane are those of the core on the same
// log (segmented frames, data blocks, and more APDUs and entries than the window takes in
// one turn).
TEST_F(MainWindowTest, TheImportWindowGivesWhatTheCoreGives) {
  test::TRawLogWriter raw;
  raw.Note("capture of a long session");
  raw.GetDevice(*MakeLogicalDevice(SmallDevice("ONE", {"0000600A01FF", "0000600A02FF"})));
  const PduStr name("\x00\x00\x60\x0A\x03\xFF", 6);
  raw.Get(1, name, 1, *TDataHelper::MakeFromXml("<Data><OctetString Value=\"0000600A03FF\" /></Data>"));
  raw.Get(1, name, 2, *TDataHelper::MakeFromXml("<Data><OctetString Value=\"" + std::string(1200, 'A') + "\" /></Data>"),
          100);
  for (int i = 0; i < 3000; ++i)
    raw.Get(1, name, 2, *TDataHelper::MakeFromXml("<Data><Unsigned Value=\"" + IntToHex(i % 256, 2) + "\" /></Data>"));
  const std::string rawFile = (ConfigFolder / "raw.txt").string();
  {
    std::ofstream out(rawFile, std::ios::binary);
    for (const std::string& line : raw.Lines) out << line << "\r\n";
  }
  test::TRecordingLog pane;
  TImportDevice core(pane);
  const std::vector<std::string> entries = core.RawLogToEntries(raw.Lines);

  std::unique_ptr<TFormMain> w(Window());
  TFormImportDevice& import = w->FormImportDevice();
  // A file that does not open is reported before anything starts; the window stays usable.
  Prompter.FileAnswer = QString::fromStdString(rawFile + ".gone");
  import.BTNRawLog->click();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_TRUE(Prompter.Messages[0].Text.startsWith(QStringLiteral("Cannot open file"))) << Prompter.Messages[0].Text.toStdString();
  EXPECT_TRUE(import.BTNRawLog->isEnabled());
  Prompter.Messages.clear();

  Prompter.FileAnswer = QString::fromStdString(rawFile);
  // A turn of the event loop while the step runs: the buttons wait for it to end.
  bool turned = false;
  QTimer::singleShot(0, &import, [&] {
    turned = true;
    EXPECT_FALSE(import.BTNRawLog->isEnabled());
    EXPECT_FALSE(import.BTNToDevice->isEnabled());
  });
  import.BTNRawLog->click();
  EXPECT_TRUE(turned);
  EXPECT_TRUE(import.BTNRawLog->isEnabled());
  EXPECT_TRUE(import.BTNToDevice->isEnabled());
  EXPECT_TRUE(Prompter.Messages.empty());

  QStringList expected;
  for (const std::string& line : entries) expected << QString::fromStdString(line);
  ASSERT_GT(expected.size(), 6000);
  EXPECT_EQ(import.Editor->Lines(), expected);
  // The log pane's lines are the core's, those written as single lines behind a time stamp.
  const QStringList log = w->LogFrame->Lines();
  ASSERT_EQ(static_cast<size_t>(log.size()), pane.Lines.size());
  ASSERT_GT(pane.Lines.size(), 50000u);
  for (size_t i = 0; i < pane.Lines.size(); ++i) {
    const QString line = QString::fromStdString(pane.Lines[i]);
    if (line.startsWith(QLatin1String("PDU: ")) || line.startsWith(QLatin1String("*** ")))
      EXPECT_TRUE(log[static_cast<qsizetype>(i)].endsWith(QLatin1Char(' ') + line)) << i;
    else
      EXPECT_EQ(log[static_cast<qsizetype>(i)], line) << i;
  }
}

// A device file in Windows-1252 with a comment at its end, and the text of it the user has
// after typing characters that code page lacks at the comment's end; the comment's line.
struct TUnwritableDevice {
  std::string File = SmallDevice("ONE") + "<!-- Z\xE4hler -->\n";
  std::string Typed = SmallDevice("ONE") + "<!-- Z\xC3\xA4hler\xCE\xA9\xD0\x96\xE2\x82\xAC -->\n";
  int Line = 12;
  QString Question = QStringLiteral(
      "The character \"\u03A9\" (U+03A9) at line 12, column 11 cannot be written in Windows-1252.\n"
      "Save the file as UTF-8 instead?");
  void Type(TFrameKit& Editor) const {
    ASSERT_EQ(Editor.Lines()[Line], QStringLiteral("<!-- Z\u00E4hler -->"));
    Editor.KitView().SetCursor(11, Line);
    for (const QChar c : QStringLiteral("\u03A9\u0416\u20AC"))
      QTest::sendKeyEvent(QTest::Click, Editor.KitView().Widget(), Qt::Key_unknown, QString(c), {});
    ASSERT_EQ(Editor.Text().toStdString(), Typed);
  }
};

// Closing and Run ask to save the edited description; Yes meets characters the file's
// Windows-1252 lacks and asks whether to save as UTF-8. Yes saves the file as UTF-8, which the
// status shows, and the close or the Run goes on. Cancel ends either with nothing written. No
// writes nothing either: a close ends as after Cancel (the window, the text and a running
// session stay, no question follows); Run serves the text in the editor, and the session's
// log says that the file was not saved.
TEST_F(MainWindowTest, TheSaveQuestionsYesAsksBeforeSavingAsUTF8) {
  const TUnwritableDevice device;
  const QString notSaved = QStringLiteral(" *** DEVICE file not saved; Run uses the text in the editor");
  const struct {
    const char* name;
    bool run;      // Run; otherwise the window is closed
    bool running;  // a session runs from before
    TModalResult answer;  // to the UTF-8 question
    bool goesOn;  // the window closes, or the session starts
  } rows[] = {
      {"close: Cancel", false, false, mrCancel, false},
      {"close: No", false, false, mrNo, false},
      {"close while running: No", false, true, mrNo, false},
      {"close: Yes", false, false, mrYes, true},
      {"Run: Cancel", true, false, mrCancel, false},
      {"Run: No", true, false, mrNo, true},
      {"Run: Yes", true, false, mrYes, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString file = DeviceFile(device.File);
    Listening = false;
    Holder.SetLogicalDevice(nullptr);
    std::unique_ptr<TFormMain> w(Window());
    w->show();
    if (row.running) {
      w->MMRunRun->trigger();
      ASSERT_TRUE(Started(*w));
      w->PGControl->setCurrentWidget(w->TSDevice);
    }
    TFrameKit& editor = *w->DeviceEditorFrame;
    device.Type(editor);
    Prompter.Messages.clear();
    Prompter.MessageAnswers = {mrYes, row.answer};
    if (row.run) w->MMRunRun->trigger();
    else EXPECT_EQ(w->close(), row.goesOn);
    ASSERT_EQ(Prompter.Messages.size(), 2u);
    EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("DEVICE file not saved, save?"));
    EXPECT_EQ(Prompter.Messages[1].Text, device.Question);
    EXPECT_EQ(Prompter.Messages[1].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(test::ReadFile(file.toStdString()), row.answer == mrYes ? device.Typed : device.File);
    EXPECT_EQ(editor.Text().toStdString(), device.Typed);
    EXPECT_EQ(editor.KitView().Document().Modified(), row.answer != mrYes);
    EXPECT_EQ(w->isVisible(), row.run || !row.goesOn);
    const bool serving = row.running || (row.run && row.goesOn);
    EXPECT_EQ(DeviceName(), serving ? "ONE" : "");
    if (row.run && row.goesOn) {
      EXPECT_EQ(w->PGControl->currentWidget(), w->TSLog);
      ASSERT_TRUE(Started(*w));
      // The note comes first behind the session's first line, before the line of the port.
      ASSERT_TRUE(WaitFor([&] { return w->LogFrame->Text().contains(QLatin1String("TCP, port ")); }));
      const QStringList lines = w->LogFrame->Lines();
      ASSERT_GE(lines.size(), 2);
      EXPECT_TRUE(lines[0].startsWith(QStringLiteral("STARTED ")));
      EXPECT_EQ(lines[1].endsWith(notSaved), row.answer == mrNo) << lines[1].toStdString();
      EXPECT_EQ(w->LogFrame->Text().count(notSaved), row.answer == mrNo ? 1 : 0);
    } else {
      EXPECT_EQ(w->PGControl->currentWidget(), w->TSDevice);
      EXPECT_EQ(w->ApplicationProcess().State(), serving ? isRunning : isIdle);
    }
    if (row.running) {
      EXPECT_FALSE(AbortRequested.load());
    }
    w->PGControl->setCurrentWidget(w->TSDevice);
    EXPECT_EQ(w->StatusPanels[2]->text(),
              row.answer == mrYes ? QStringLiteral("11:12") : QStringLiteral("11:12 Windows-1252"));
    if (serving) {
      EXPECT_TRUE(Stopped(*w));
    }
  }
}

}  // namespace
}  // namespace zv
