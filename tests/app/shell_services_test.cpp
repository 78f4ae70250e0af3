#include <sys/stat.h>

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/editor_frames.h"
#include "app/first_start.h"
#include "app/font_dispatcher.h"
#include "app/frame_view.h"
#include "app/help.h"
#include "app/import/import_device.h"
#include "app/last_files.h"
#include "app/library_loader.h"
#include "app/settings_dialog.h"
#include "app/shell_test_support.h"
#include "cosem/logical_device.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "import/import_support.h"
#include "platform/file_lock.h"
#include "server/misc_helpers.h"
#include "server/object_services.h"
#include "support/full_folder.h"
#include "support/test_server.h"

namespace zv {
namespace {

using ScriptFontTest = ShellTest;

TEST_F(ScriptFontTest, NameAndSizeComeFromTheSettingsWithDefaults) {
  TFontDispatcher& fonts = FontDispatcher();
  EXPECT_EQ(fonts.CurrentFontName(), QStringLiteral("Courier New"));
  EXPECT_EQ(fonts.CurrentFontSize(), 10);
  WriteIni("[ScriptFont]\n0=\n1=14\n");
  EXPECT_EQ(fonts.CurrentFontName(), QStringLiteral("Courier New"));
  EXPECT_EQ(fonts.CurrentFontSize(), 14);
  // A missing face falls back to a fixed-pitch one.
  WriteIni("[ScriptFont]\n0=No Such Face\n1=11\n");
  QFont font = fonts.CurrentFont();
  EXPECT_EQ(font.pointSize(), 11);
  EXPECT_EQ(font.styleHint(), QFont::TypeWriter);
}

TEST_F(ScriptFontTest, ChangesAreStoredThenToldToSubscribersInOrder) {
  TFontDispatcher& fonts = FontDispatcher();
  std::vector<std::string> told;
  int first = 0, second = 0, third = 0;
  fonts.Subscribe(&first, [&] {
    told.push_back("first:" + std::to_string(fonts.CurrentFontSize()));
    fonts.UnSubscribe(&second);  // leaving during a change: not told any more
  });
  fonts.Subscribe(&second, [&] { told.push_back("second"); });
  fonts.Subscribe(&third, [&] { told.push_back("third"); });
  fonts.SetCurrentFontSize(12);
  EXPECT_EQ(IniFile().ReadString("ScriptFont", "0", ""), "Courier New");
  EXPECT_EQ(IniFile().ReadInteger("ScriptFont", "1", 0), 12);
  EXPECT_EQ(told, (std::vector<std::string>{"first:12", "third"}));

  told.clear();
  fonts.SelectFont();  // cancelled
  EXPECT_TRUE(told.empty());
  ASSERT_EQ(Prompter.FontPresets.size(), 1u);
  EXPECT_EQ(Prompter.FontPresets[0].Size, 12);
  Prompter.FontAnswer = TFakePrompter::TFont{QStringLiteral("DejaVu Sans Mono"), 9};
  fonts.SelectFont();
  EXPECT_EQ(IniFile().ReadString("ScriptFont", "0", ""), "DejaVu Sans Mono");
  EXPECT_EQ(fonts.CurrentFontSize(), 9);
  EXPECT_EQ(told, (std::vector<std::string>{"first:9", "third"}));
  fonts.UnSubscribe(&first);
  fonts.UnSubscribe(&third);
}

using LastFilesTest = ShellTest;

TEST_F(LastFilesTest, TheDialogStartsAtTheLastFileAndRemembersTheChoice) {
  EXPECT_EQ(ReadLastFile(QStringLiteral("IMPORT")), QString());
  TFileDialog dialog;
  dialog.Filter = QStringLiteral("*.txt|*.txt");
  EXPECT_FALSE(ExecuteFileDialog(nullptr, dialog, QStringLiteral("IMPORT")));
  EXPECT_EQ(ReadLastFile(QStringLiteral("IMPORT")), QString());

  WriteLastFile(QStringLiteral("IMPORT"), QStringLiteral("/data/logs/raw log.txt"));
  Prompter.FileAnswer = QStringLiteral("/data/other/next.txt");
  EXPECT_TRUE(ExecuteFileDialog(nullptr, dialog, QStringLiteral("IMPORT")));
  ASSERT_EQ(Prompter.FileDialogs.size(), 2u);
  EXPECT_EQ(Prompter.FileDialogs[1].FileName, QStringLiteral("raw log.txt"));
  EXPECT_EQ(Prompter.FileDialogs[1].InitialDir, QStringLiteral("/data/logs"));
  EXPECT_EQ(dialog.FileName, QStringLiteral("/data/other/next.txt"));
  EXPECT_EQ(ReadLastFile(QStringLiteral("IMPORT")), QStringLiteral("/data/other/next.txt"));
  EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), QString());

  // A dialog that has a file name keeps it.
  Prompter.FileAnswer.reset();
  EXPECT_FALSE(ExecuteFileDialog(nullptr, dialog, QStringLiteral("DEVICE")));
  EXPECT_EQ(Prompter.FileDialogs[2].FileName, QStringLiteral("/data/other/next.txt"));
  EXPECT_EQ(QtFileFilter(dialog.Filter), QStringLiteral("*.txt (*.txt)"));
}

using HelpTest = ShellTest;

TEST_F(HelpTest, WithoutAPageHelpSaysWhereItLooked) {
  QWidget window;
  ShowHelpContents(&window);
  EXPECT_TRUE(window.findChildren<QTextBrowser*>().isEmpty());
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  const std::filesystem::path bin = std::filesystem::path(ExeFolder.string() + "/").lexically_normal();
  EXPECT_EQ(
      Prompter.Messages[0].Text,
      QString::fromStdString("No readable help page was found. Looked for:\n" + (bin / "Zorvan.html").string() + "\n" +
                             (bin.parent_path().parent_path() / "share" / "zorvan" / "Zorvan.html").string()));
  EXPECT_EQ(HtmlHelp(&window, QString::fromStdString((ExeFolder / "missing.html").string()), kHelpDisplayContents, 0),
            nullptr);

  // A page found at start-up and gone since: the same message.
  std::ofstream(ExeFolder / "Zorvan.html") << "<html></html>";
  InitGlobals({ConfigFolder.string(), ExeFolder.string()});
  std::filesystem::remove(ExeFolder / "Zorvan.html");
  ShowHelpContents(&window);
  ASSERT_EQ(Prompter.Messages.size(), 2u);
  EXPECT_EQ(Prompter.Messages[1].Text, Prompter.Messages[0].Text);
  EXPECT_TRUE(window.findChildren<QTextBrowser*>().isEmpty());
}

// The help window comes beside the window it helps, on the screen; where the room on either
// side is too narrow for it, it is narrowed to the wider room while that leaves it readable,
// and failing that it lies over the window, offset so that both captions show.
TEST(HelpPlaceTest, TheHelpWindowGoesBesideTheWindow) {
  const QRect screen(0, 24, 1280, 776);
  const QSize help(720, 560);
  const int readable = 300;
  const struct {
    const char* name;
    QRect owner, place;
  } rows[] = {
      {"room on the right", QRect(100, 100, 400, 300), QRect(500, 100, 720, 560)},
      {"room on the left only", QRect(800, 100, 400, 300), QRect(80, 100, 720, 560)},
      {"kept above the screen's bottom", QRect(10, 600, 400, 150), QRect(410, 240, 720, 560)},
      {"half the screen, centred: narrowed on the right", QRect(320, 200, 640, 400), QRect(960, 200, 320, 560)},
      {"narrowed to the wider room, on the left", QRect(500, 300, 700, 500), QRect(0, 240, 500, 560)},
      {"no readable room beside: over it, offset", QRect(100, 100, 1000, 300), QRect(140, 140, 720, 560)},
      {"no room beside: over it, offset", QRect(0, 24, 1280, 776), QRect(40, 64, 720, 560)},
      {"partly off the screen", QRect(-300, -50, 400, 300), QRect(100, 24, 720, 560)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PlaceBeside(row.owner, help, readable, screen), row.place);
  }
  // A screen smaller than the window: the window fills it.
  const QRect small(0, 0, 640, 480);
  EXPECT_EQ(PlaceBeside(QRect(0, 0, 500, 200), help, readable, small), small);
}

// A window manager may move the help as it takes it on: before the help is on the screen it is
// placed beside the window again, not left where the manager put it.
TEST_F(HelpTest, TheHelpTheManagerMovesIsPlacedBesideTheWindowAgain) {
  std::ofstream(ExeFolder / "Zorvan.html") << "<html><head><title>Zorvan help</title></head></html>";
  InitGlobals({ConfigFolder.string(), ExeFolder.string()});
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.setGeometry(QRect(screen.topLeft() + QPoint(30, 40), QSize(200, 150)));
  window.show();
  ShowHelpContents(&window);
  auto* browser = window.findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
  // Opened again, with the frame the window system told at its first opening.
  browser->close();
  TPlacingManager manager("HelpWindow", screen.topLeft());
  ShowHelpContents(&window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
  QApplication::processEvents();
  ASSERT_EQ(manager.Moves, 1);
  EXPECT_EQ(browser->frameGeometry().topLeft(), window.frameGeometry().topRight() + QPoint(1, 0));
  EXPECT_EQ(browser->height(), 560);
}

// Where a window named Name is as it comes on the screen, its frame included.
class TShownFrame : public QObject {
 public:
  explicit TShownFrame(const char* Name) : FName(QLatin1String(Name)) { qApp->installEventFilter(this); }
  QRect Frame;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // A window's pos() is its frame's, also while Qt has still to move it there.
    if (Event->type() == QEvent::Show && Watched->objectName() == FName) {
      const auto* window = static_cast<QWidget*>(Watched);
      Frame = QRect(window->pos(), window->frameGeometry().size());
    }
    return false;
  }

 private:
  QString FName;
};

// The help opens from the first time wholly on the screen (its title bar and borders too),
// beside the window where there is readable room, else over it with both captions showing.
// Until the window system tells the help's frame, a stand-in counts one, also when the window's
// own frame is not known either (here a window without one); once the frame is known the help
// is placed again with it, at its full height where the screen has room for it.
TEST_F(HelpTest, HelpShowsThePageBesideTheExecutable) {
  std::ofstream(ExeFolder / "Zorvan.html") << "<html><head><title>Zorvan help</title></head>"
                                              "<body><h1>Contents</h1></body></html>";
  InitGlobals({ConfigFolder.string(), ExeFolder.string()});  // the page is looked for at start-up
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QRect window;
    bool frameless;
    bool beside;
    bool atBottom;  // kept just above the screen's bottom
  } rows[] = {
      {"room on the right", QRect(30, 40, 200, 150), false, true, false},
      {"at the screen's bottom", QRect(30, screen.bottom() - 100, 200, 80), false, true, true},
      {"at the screen's bottom, no frame known", QRect(30, screen.bottom() - 100, 200, 80), true, true, true},
      {"at the screen's top, no frame known", QRect(30, screen.top(), 200, 80), true, true, false},
      {"no room beside", QRect(100, 40, screen.width() - 200, 300), false, false, false},
      {"no room beside, no frame known", QRect(100, 40, screen.width() - 200, 300), true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint, row.frameless);
    window.setGeometry(row.window);
    window.show();
    TShownFrame shown("HelpWindow");
    ShowHelpContents(&window);  // the first opening for this window
    auto* browser = window.findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    QApplication::processEvents();
    const QRect help = browser->frameGeometry(), owner = window.frameGeometry();
    SCOPED_TRACE("help shown at " + ::testing::PrintToString(shown.Frame) + ", then " +
                 ::testing::PrintToString(help) + ", window " + ::testing::PrintToString(owner));
    EXPECT_TRUE(screen.contains(shown.Frame));
    EXPECT_TRUE(screen.contains(help));
    EXPECT_EQ(help.intersects(owner), !row.beside);
    EXPECT_EQ(browser->height(), 560);
    EXPECT_EQ(help.bottom() == screen.bottom(), row.atBottom);
    if (!row.beside) {
      EXPECT_GT(help.top(), owner.top());
    }
  }
  EXPECT_TRUE(Prompter.Messages.empty());

  QWidget window;
  window.setGeometry(30, 40, 200, 150);
  window.show();
  ShowHelpContents(&window);
  auto* browser = window.findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  // Where the user put it while it is open; beside the window again once it was closed.
  browser->move(screen.topLeft() + QPoint(5, 5));
  ShowHelpContents(&window);
  EXPECT_EQ(browser->pos(), screen.topLeft() + QPoint(5, 5));
  browser->close();
  window.move(window.pos() + QPoint(10, 20));
  ShowHelpContents(&window);
  EXPECT_EQ(browser->frameGeometry().topLeft(), window.frameGeometry().topRight() + QPoint(1, 0));
  EXPECT_EQ(browser->windowTitle(), QStringLiteral("Zorvan help"));
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Contents")));
  ShowHelpContents(&window);
  EXPECT_EQ(window.findChildren<QTextBrowser*>().size(), 1);
  EXPECT_EQ(HtmlHelp(&window, HelpFile(), 99, 0), nullptr);
}

// The caret's position in the status bar counts as the help's editor section says: column
// then line, from 0; a tab to the next multiple of 8, a character outside the Basic
// Multilingual Plane two, on past the line's end; below a fold only the lines on screen.
TEST_F(HelpTest, TheStatusShowsTheCaretAsTheHelpSays) {
  TFrameDeviceEditor editor;
  editor.resize(400, 300);
  editor.show();
  QString status;
  editor.OnEditorStatusChanged = [&](TFrameKit*, const QString& Text) { status = Text; };
  QWidget* view = editor.KitView().Widget();
  editor.AddLines(QStringList{QStringLiteral("\tx"), QStringLiteral("ab\tx"), QString::fromUtf8("\xF0\x9F\x98\x80y")});
  editor.KitView().SetCursor(0, 0);
  EXPECT_EQ(status, QStringLiteral("0:0"));
  const struct {
    int line;
    const char* atEnd;
  } ends[] = {{0, "9:0"}, {1, "9:1"}, {2, "3:2"}};
  for (const auto& end : ends) {
    editor.KitView().SetCursor(0, end.line);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(status, QLatin1String(end.atEnd));
  }
  // Past the line's end the column counts on.
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(status, QStringLiteral("4:2"));

  const std::string file = (ConfigFolder / "meter.txt").string();
  std::ofstream(file, std::ios::binary) << test::ReadFile(ZV_EXAMPLES_DIR "/meter.txt");
  editor.LoadFromFile(QString::fromStdString(file));
  const QStringList lines = editor.Lines();
  const int list = static_cast<int>(lines.indexOf(QRegularExpression(QStringLiteral("  <COSEMObjectList.*"))));
  ASSERT_GT(list, 0);
  editor.KitView().SetCursor(0, list);
  editor.PopUpMenu->actions().at(editor.PopUpMenu->actions().size() - 2)->trigger();  // Fold childs
  const int hidden = lines.size() - editor.KitView().View().GetVisibleCountScroll();
  ASSERT_GT(hidden, 0);
  editor.KitView().SetCursor(0, list);
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_GT(editor.KitView().CursorLine(), list + 3);
  EXPECT_EQ(status, QStringLiteral("0:%1").arg(list + 3));
}

// The text of <pre id="Id"> in the help page, its entities undone.
std::string HelpBlock(const std::string& Page, const std::string& Id) {
  const std::string open = "<pre id=\"" + Id + "\">\n";
  const size_t start = Page.find(open);
  if (start == std::string::npos) return std::string();
  const size_t from = start + open.size();
  QString text = QString::fromStdString(Page.substr(from, Page.find("</pre>", from) - from));
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  return text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).toStdString();
}

// What the help page shows works as it says: its device description loads as a device,
// and its raw log imports as the attribute the response carries.
TEST_F(HelpTest, TheHelpPagesExamplesWork) {
  const std::string page = test::ReadFile(ZV_HELP_FILE);
  auto device = TMiscHelpers::MakeLogicalDevice(HelpBlock(page, "device"));
  TLogicalDeviceHelper::CheckDuplicateInstanceIds(*device);
  ASSERT_EQ(TLogicalDevice::ObjectCount(*device), 2);
  EXPECT_EQ(ByteStrToHexStr(TLogicalDevice::Object(*device, 1).LogicalName()), "0100010800FF");

  const std::string rawLog = HelpBlock(page, "rawlog");
  test::TRecordingLog pane;
  TImportDevice import(pane);
  const std::vector<std::string> entries = import.RawLogToEntries(SplitRawLogLines(rawLog));
  ASSERT_FALSE(entries.empty()) << rawLog;
  EXPECT_EQ(entries[0], "Instance=\"0100010800FF\", ClassId=3, AttributeId=2");
  std::string value;
  for (size_t i = 1; i < entries.size(); ++i) value += entries[i] + "\n";
  EXPECT_NE(value.find("<DoubleLongUnsigned Value=\"0012D687\" />"), std::string::npos) << value;
}

using FirstStartTest = ShellTest;

// The first start gives the editor a copy of the example in the user's data folder, never
// the program's own file, and keeps what the user has done with it.
TEST_F(FirstStartTest, TheExampleIsCopiedForTheUserOnce) {
  const std::filesystem::path data = ConfigFolder / "data" / "Zorvan";
  const QString copy = QString::fromStdString((data / "meter.txt").string());
  EXPECT_EQ(SeedExampleDevice(QString::fromStdString(data.string())), copy);
  EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), copy);
  EXPECT_EQ(test::ReadFile(copy.toStdString()), test::ReadFile(ZV_EXAMPLES_DIR "/meter.txt"));
  EXPECT_TRUE(QFileInfo(copy).isWritable());

  // The settings name a file: nothing happens.
  std::ofstream(copy.toStdString()) << "<LogicalDevice>changed</LogicalDevice>";
  EXPECT_EQ(SeedExampleDevice(QString::fromStdString(data.string())), QString());
  // The file named is gone: the user's copy is named again, as the user left it.
  WriteLastFile(QStringLiteral("DEVICE"), QString::fromStdString((ConfigFolder / "gone.txt").string()));
  EXPECT_EQ(SeedExampleDevice(QString::fromStdString(data.string())), copy);
  EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), copy);
  EXPECT_EQ(test::ReadFile(copy.toStdString()), "<LogicalDevice>changed</LogicalDevice>");

  // No data folder to be had: the settings stay as they are.
  WriteIni("");
  std::ofstream((ConfigFolder / "file").string()) << "x";
  EXPECT_EQ(SeedExampleDevice(QString::fromStdString((ConfigFolder / "file" / "Zorvan").string())), QString());
  EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), QString());
}

// The copy is a user file like any other: written beside its place and renamed, with the
// permissions a new file of the user gets (those of the umask), not the resource's.
TEST_F(FirstStartTest, TheExampleCopyIsANewFileOfTheUser) {
  const std::filesystem::path data = ConfigFolder / "data";
  const mode_t saved = ::umask(077);
  const QString copy = SeedExampleDevice(QString::fromStdString(data.string()));
  ::umask(saved);
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(test::ReadFile(copy.toStdString()), test::ReadFile(ZV_EXAMPLES_DIR "/meter.txt"));
  EXPECT_EQ(std::filesystem::status(copy.toStdString()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Nothing but the copy is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), std::filesystem::directory_iterator()), 1);

  // A full disk: no file is named, and none is left behind.
  WriteIni("");
  test::TFullFolder full(ConfigFolder / "full");
  full.Fill(0);
  EXPECT_EQ(SeedExampleDevice(QString::fromStdString(full.Path().string())), QString());
  full.MakeRoom();
  EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), QString());
  EXPECT_EQ(full.Names(), std::vector<std::string>());
}

// The communication profile the settings dialog shows a user, with its port, and the system
// title.
std::string ShownSettings() {
  app::TFormPreferences dialog;
  dialog.show();
  std::string shown;
  if (dialog.RBTCPSelected->isChecked()) shown += "TCP on port " + dialog.EDITServerPortNr->text().toStdString();
  if (dialog.RBHDLCSelected->isChecked()) shown += "HDLC on COM" + dialog.EDITCOMNr->text().toStdString();
  return shown + ", system title \"" + dialog.EDITSystemTitle->text().toStdString() + "\"";
}

// The first start from the desktop's menu serves the example over TCP at once: settings
// that choose no profile get TCP on port 4059 and a system title; settings that chose one
// keep what they chose.
TEST_F(FirstStartTest, SettingsWithoutAProfileAreSetToServeOverTcp) {
  const std::string seeded = "TCP on port 4059, system title \"5A564D0000000001\"";
  FirstStart();
  EXPECT_EQ(ShownSettings(), seeded);
  EXPECT_FALSE(IniFile().ReadBool("FormPreferences", "RBHDLCSelected", true));
  EXPECT_FALSE(ReadLastFile(QStringLiteral("DEVICE")).isEmpty());
  // OK in the settings dialog takes them as they are.
  {
    app::TFormPreferences dialog;
    dialog.show();
    dialog.BTNOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Prompter.Beeps, 0);
  }

  const struct {
    const char* name;
    const char* file;
    std::string shown;
  } rows[] = {
      {"HDLC chosen", "[FormPreferences]\nRBTCPSelected=0\nEDITCOMNr=2\n", "HDLC on COM2, system title \"\""},
      {"TCP chosen on another port", "[FormPreferences]\nRBTCPSelected=1\nEDITServerPortNr=5000\n",
       "TCP on port 5000, system title \"\""},
      {"a title but no profile", "[FormPreferences]\nEDITSystemTitle=\\ABCDEFGH\nEDITServerPortNr=1\n",
       "TCP on port 4059, system title \"\\ABCDEFGH\""},
      {"an empty title and no profile", "[FormPreferences]\nEDITSystemTitle=\n", seeded},
      {"other sections only", "[LastFiles]\nDEVICE=/nowhere.txt\n", seeded},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni(row.file);
    const std::string before = test::ReadFile(IniFileName());
    const bool chosen = std::string(row.file).find("RBTCPSelected") != std::string::npos;
    EXPECT_EQ(SeedCommunicationProfile(), !chosen);
    if (chosen) {
      EXPECT_EQ(test::ReadFile(IniFileName()), before);
    }
    EXPECT_EQ(ShownSettings(), row.shown);
  }
}

// A further instance, started while the first runs, would compete for the first one's port:
// its settings are left as they are.
TEST_F(FirstStartTest, AFurtherInstanceIsNotSetToTheFirstOnesPort) {
  DoneGlobals();
  TFileLock first;
  ASSERT_TRUE(first.TryAcquire((ConfigFolder / "Zorvan" / "1").string()));
  InitGlobals({ConfigFolder.string(), ExeFolder.string()});
  ASSERT_EQ(InstanceNr(), 2);
  FirstStart();
  EXPECT_TRUE(ShownSettings().starts_with("HDLC on COM")) << ShownSettings();
  EXPECT_FALSE(IniFile().ValueExists("FormPreferences", "RBTCPSelected"));
}

// Settings on a full disk keep the program from nothing: the start goes on, and the next
// start tries again.
TEST_F(FirstStartTest, SettingsThatCannotBeWrittenAreSeededOnTheNextStart) {
  test::TFullFolder full(ConfigFolder / "full");
  InitGlobals({full.Path().string(), ExeFolder.string()});
  WriteIni("[FormPreferences]\nEDITCOMNr=2\n");
  full.Fill(0);
  EXPECT_NO_THROW(FirstStart());
  full.MakeRoom();
  EXPECT_EQ(test::ReadFile(IniFileName()), "[FormPreferences]\nEDITCOMNr=2\n");
  EXPECT_EQ(ShownSettings(), "HDLC on COM2, system title \"\"");
  FirstStart();
  EXPECT_EQ(ShownSettings(), "TCP on port 4059, system title \"5A564D0000000001\"");
}

// Every window carries the program's icon, with a drawing of exactly each size a desktop asks
// an application's icon for (menus, panels, title bars and task lists, launchers, and the
// larger views of window switchers and application grids): none is a larger drawing scaled
// down, which blurs it.
TEST(ProgramIconTest, TheApplicationCarriesTheIcon) {
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> offered = icon.availableSizes();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const QSize asked(size, size);
    EXPECT_TRUE(offered.contains(asked));
    const QImage drawing = icon.pixmap(asked).toImage();
    EXPECT_EQ(drawing.size(), asked);
    // The icon scales a larger drawing down as this does.
    for (const QSize& larger : offered) {
      if (larger.width() <= size) continue;
      const QImage scaled =
          icon.pixmap(larger).toImage().scaled(asked, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      EXPECT_TRUE(drawing != scaled.convertToFormat(drawing.format())) << "the drawing of " << larger.width();
    }
  }
  QWidget window;
  EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(DelayedLibrary, FailuresNameTheLibraryAndTheEntry) {
  TDelayedLibrary missing("libzorvan-missing.so.1");
  try {
    missing.Entry("AnyEntry");
    ADD_FAILURE() << "no error";
  } catch (const ELoadLibrary& e) {
    EXPECT_EQ(e.Message(), "Could not load libzorvan-missing.so.1");
  }
  TDelayedLibrary libm("libm.so.6");
  auto cosine = libm.Entry<double (*)(double)>("cos");
  EXPECT_EQ(cosine(0.0), 1.0);
  try {
    libm.Entry("NoSuchEntry");
    ADD_FAILURE() << "no error";
  } catch (const EGetProcAddress& e) {
    EXPECT_EQ(e.Message(), "Could not load NoSuchEntry from libm.so.6");
    EXPECT_STREQ(e.ClassName(), "EGetProcAddress");
  }
}

class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw Exception("Failure in a handler");
    if (e->type() == QEvent::User + 1) throw EAbort("USER ABORT");
    return QObject::event(e);
  }
};

using ApplicationTest = ShellTest;

TEST_F(ApplicationTest, ExceptionsFromHandlersGoToTheExceptionBox) {
  Thrower thrower;
  QEvent failure(QEvent::User), abort(static_cast<QEvent::Type>(QEvent::User + 1));
  QApplication::sendEvent(&thrower, &failure);
  QApplication::sendEvent(&thrower, &abort);
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Caption, QStringLiteral("Zorvan"));
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("Failure in a handler"));
  EXPECT_EQ(Prompter.Messages[0].Type, mtError);
}

}  // namespace
}  // namespace zv
