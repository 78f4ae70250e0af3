// The import window beside the main window, offscreen: it opens where the main window can
// still be seen, and Make device! shows the log it writes the device description to.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/editor_frames.h"
#include "app/import/import_device.h"
#include "app/import_window.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "import/import_support.h"
#include "server/logical_device_wrapper.h"

namespace zv {
namespace {

class ImportWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteIni("[Misc]\nTools=1\n");
  }
  // The main window, shown as at start-up, with a server that would bind to loopback only.
  std::unique_ptr<TFormMain> ShownWindow(Qt::WindowFlags Flags = {}) {
    TApplicationProcessOptions options;
    options.BindAddress = "127.0.0.1";
    options.DeviceHolder = &Holder;
    options.AnyPort = true;
    auto window = std::make_unique<TFormMain>(options);
    window->setWindowFlags(window->windowFlags() | Flags);
    window->show();
    return window;
  }
  TLogicalDeviceWrapper Holder;
};

TEST_F(ImportWindowTest, OpensOffTheMainWindowsPlace) {
  std::unique_ptr<TFormMain> w = ShownWindow();
  w->MMToolsImportDevice->trigger();
  TFormImportDevice& import = w->FormImportDevice();
  ASSERT_TRUE(import.isVisible());
  // Without a place of its own it would open at the main window's default place.
  EXPECT_NE(import.geometry().topLeft(), w->geometry().topLeft());
  EXPECT_GT(import.geometry().left(), w->geometry().left());
  EXPECT_GT(import.geometry().top(), w->geometry().top());
  EXPECT_EQ(import.size(), w->size());

  // Its place is kept, and is found again when it opens next time.
  const QPoint kept = import.geometry().topLeft();
  import.close();
  w->MMToolsImportDevice->trigger();
  EXPECT_EQ(import.geometry().topLeft(), kept);

  // A place the user chose elsewhere stays as it is.
  import.close();
  IniFile().WriteInteger("FormImportDevice", "Left", w->geometry().left() + 5);
  IniFile().WriteInteger("FormImportDevice", "Top", w->geometry().top());
  w->MMToolsImportDevice->trigger();
  EXPECT_EQ(import.geometry().topLeft(), w->geometry().topLeft() + QPoint(5, 0));
}

// A window manager may move the import window as it takes it on: placed again then, it steps
// off the main window as it did when it was shown, not back onto the main window's place.
TEST_F(ImportWindowTest, OpensOffTheMainWindowsPlaceWhenTheManagerMovesIt) {
  std::unique_ptr<TFormMain> w = ShownWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  TFormImportDevice& import = w->FormImportDevice();
  const QPoint managers = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(5, 5);
  {
    TPlacingManager manager("FormImportDevice", managers);
    w->MMToolsImportDevice->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&import));
    QGuiApplication::processEvents();
    ASSERT_EQ(manager.Moves, 1);
  }
  EXPECT_GT(import.geometry().left(), w->geometry().left());
  EXPECT_GT(import.geometry().top(), w->geometry().top());
  EXPECT_EQ(import.size(), w->size());
}

// Kept at the same place by the screen's corner, the two windows are fitted to the same place
// once framed, and are compared so: with a window manager, the import window's own frame is
// not told before it is first on the screen. Offscreen every window's frame is told from its
// first showing, and the main window here has none.
TEST_F(ImportWindowTest, OpensOffTheMainWindowsPlaceByTheScreensCorner) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string place =
      Format("Left=%d\nTop=%d\nWidth=600\nHeight=400\n", screen.right() - 100, screen.bottom() - 100);
  WriteIni("[Misc]\nTools=1\n[FormMain]\n" + place + "[FormImportDevice]\n" + place);
  std::unique_ptr<TFormMain> w = ShownWindow(Qt::FramelessWindowHint);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  w->MMToolsImportDevice->trigger();
  TFormImportDevice& import = w->FormImportDevice();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&import));
  QGuiApplication::processEvents();
  // A caption's height or more up and left: the main window's caption shows.
  const QPoint off = w->geometry().topLeft() - import.geometry().topLeft();
  EXPECT_GE(off.x(), 16);
  EXPECT_GE(off.y(), 16);
  EXPECT_TRUE(screen.contains(import.frameGeometry()));
}

// The help's example as entries: the device description written to the log says what is
// missing, and the log is the main window's page in view.
TEST_F(ImportWindowTest, MakeDeviceShowsTheLog) {
  std::unique_ptr<TFormMain> w = ShownWindow();
  w->PGControl->setCurrentWidget(w->TSDevice);
  w->MMToolsImportDevice->trigger();
  TFormImportDevice& import = w->FormImportDevice();
  // Before any entries, Make device! says there are none.
  import.BTNToDevice->click();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("There is nothing to make yet (no entries)"));
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSDevice);
  Prompter.Messages.clear();

  import.Editor->AddLines(std::vector<std::string>{"Instance=\"0100010800FF\", ClassId=3, AttributeId=2", "  <Data>",
                                                   "    <DoubleLongUnsigned Value=\"0012D687\" />", "  </Data>"});
  import.BTNToDevice->click();
  EXPECT_TRUE(Prompter.Messages.empty());
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSLog);
  EXPECT_TRUE(w->LogFrame->Text().contains(QStringLiteral("// InstanceId=0100010800FF, ClassId=3: AttributeId=1 is missing")))
      << w->LogFrame->Text().toStdString();
  EXPECT_TRUE(w->LogFrame->Text().contains(QStringLiteral("</LogicalDevice>")));

  // A step two that fails writes no description: its message is the result, the page stays.
  w->PGControl->setCurrentWidget(w->TSDevice);
  import.Editor->AddLine(QStringLiteral("Instance=\"0100010800FF\", ClassId=3 AttributeId=3"));
  import.BTNToDevice->click();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_TRUE(Prompter.Messages[0].Text.startsWith(QStringLiteral("Syntax error in line 5 ")));
  EXPECT_EQ(w->PGControl->currentWidget(), w->TSDevice);
}

}  // namespace
}  // namespace zv
