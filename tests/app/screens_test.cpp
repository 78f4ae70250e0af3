// The shell's windows on a desktop of two screens of the sizes users reported: a wide primary
// screen and a small one to its right, offscreen.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>
#include <QWindow>

#include <fstream>
#include <string>

#include "app/form_base.h"
#include "app/help.h"
#include "app/shell_test_support.h"
#include "foundation/globals.h"

namespace zv {
namespace {

[[maybe_unused]] const bool gScreens = UseOffscreenScreens(R"([
  {"name": "A wide", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "B small", "x": 1366, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
])");

class ScreensTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    Wide = QGuiApplication::primaryScreen();
    Small = QGuiApplication::screens()[0] == Wide ? QGuiApplication::screens()[1] : QGuiApplication::screens()[0];
    ASSERT_EQ(Wide->geometry(), QRect(0, 0, 1366, 768));
  }
  // A help page beside the executable, where start-up looks for it.
  void WriteHelpPage() {
    std::ofstream(ExeFolder / "Zorvan.html") << "<html><head><title>Zorvan help</title></head><body></body></html>";
    InitGlobals({ConfigFolder.string(), ExeFolder.string()});
  }
  QScreen* Wide = nullptr;
  QScreen* Small = nullptr;
};

class TPlainForm : public TFormBase<QWidget> {
 public:
  TPlainForm() { setObjectName(QStringLiteral("FormTest")); }
};

// A window opens on the screen that holds the most of its stored place, fitted to that
// screen's free area; one whose stored place lies on no screen opens on the primary screen.
TEST_F(ScreensTest, AWindowOpensOnTheScreenItIsOn) {
  const QRect small = Small->availableGeometry();
  const struct {
    const char* name;
    std::string ini;
    bool maximised;
    QRect frame;  // the frame's edges; of the normal size for a maximised window
  } rows[] = {
      {"on the small screen, kept from a larger one", "Left=1400\nTop=20\nWidth=2400\nHeight=1300\n", false, small},
      {"mostly on the small screen", "Left=1200\nTop=100\nWidth=600\nHeight=300\n", false,
       QRect(small.left(), 98, 604, 304)},
      {"mostly on the wide screen", "Left=900\nTop=100\nWidth=600\nHeight=300\n", false,
       QRect(Wide->availableGeometry().right() - 603, 98, 604, 304)},
      {"on no screen, below the small one", "Left=1400\nTop=700\nWidth=600\nHeight=300\n", false,
       QRect(681, 382, 604, 304)},
      {"maximised on the small screen, kept from a larger one",
       "WindowState=2\nLeft=1400\nTop=20\nWidth=2400\nHeight=1300\n", true, small},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni("[FormTest]\n" + row.ini);
    TPlainForm form;
    form.show();
    const QMargins frame = KnownFrame(form);
    if (row.maximised) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized() && form.geometry() + frame == small; }));
      EXPECT_EQ(form.screen(), Small);
      EXPECT_EQ(form.normalGeometry() + frame, row.frame);
    } else {
      EXPECT_EQ(form.frameGeometry(), row.frame);
    }
  }
}

// Beside a window maximised on the small screen the help opens over it, wholly on that screen
// and at its full height once its own frame is known, which the stand-in for it at the first
// opening takes room from.
TEST_F(ScreensTest, TheHelpOverAMaximisedWindowOnTheSmallScreen) {
  WriteHelpPage();
  QWidget window;
  window.setGeometry(QRect(Small->availableGeometry().topLeft() + QPoint(50, 50), QSize(400, 300)));
  window.showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == Small->availableGeometry(); }));
  ShowHelpContents(&window);
  auto* help = window.findChild<QTextBrowser*>();
  ASSERT_NE(help, nullptr);
  QApplication::processEvents();
  SCOPED_TRACE(::testing::PrintToString(help->frameGeometry()));
  EXPECT_TRUE(Small->availableGeometry().contains(help->frameGeometry()));
  EXPECT_EQ(help->height(), 560);
  EXPECT_GT(help->frameGeometry().top(), Small->availableGeometry().top());
}

// A window manager answering late can leave the help's native window with an older size while
// the help has the one it asked for. Placed again with its own frame, the help asks the window
// system for its whole geometry, not for a move that keeps that older size.
TEST_F(ScreensTest, TheHelpPlacedAgainAsksForItsWholeGeometry) {
  WriteHelpPage();
  QWidget window;
  window.setGeometry(QRect(Wide->availableGeometry().topLeft() + QPoint(30, 40), QSize(200, 150)));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // With room beside the window the help keeps its full size, placed with the stand-in for its
  // frame and again with its own.
  TPlacingManager manager("HelpWindow", window.frameGeometry().topRight() + QPoint(9, 40), QSize(300, 200));
  ShowHelpContents(&window);
  auto* help = window.findChild<QTextBrowser*>();
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(manager.Moves, 1);
  EXPECT_EQ(help->windowHandle()->geometry(), help->geometry());
  QApplication::processEvents();
  EXPECT_EQ(help->size(), QSize(720, 560));
  EXPECT_EQ(help->frameGeometry().topLeft(), window.frameGeometry().topRight() + QPoint(1, 0));
}

}  // namespace
}  // namespace zv
