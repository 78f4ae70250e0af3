#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <string>
#include <vector>

#include "app/form_base.h"
#include "app/shell_test_support.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"

namespace zv {
namespace {

template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// A window with one control of every kind that keeps a value, a frame, a tab page holding
// a control, and controls that are not the window's own.
class TTestForm : public TFormBase<QWidget> {
 public:
  TTestForm() {
    setObjectName(QStringLiteral("FormTest"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Edit = Named(new QLineEdit, "EDITName"));
    layout->addWidget(Spin = Named(new QSpinBox, "SPINCount"));
    layout->addWidget(Check = Named(new QCheckBox, "CHKFlag"));
    layout->addWidget(Radio = Named(new QRadioButton, "RBOne"));
    layout->addWidget(List = Named(new QListWidget, "LBItems"));
    layout->addWidget(Combo = Named(new QComboBox, "CBChoice"));
    Combo->setEditable(true);
    layout->addWidget(Checks = Named(new QListWidget, "CLBOptions"));
    for (const char* text : {"a", "b", "c"}) {
      auto* item = new QListWidgetItem(QLatin1String(text), Checks);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(Table = Named(new QTableWidget(2, 2), "VLEValues"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    for (int row = 0; row < 2; ++row) {
      Table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("K%1").arg(row)));
      Table->setItem(row, 1, new QTableWidgetItem());
    }
    layout->addWidget(Pages = Named(new QTabWidget, "PGControl"));
    Pages->addTab(new QWidget, QStringLiteral("one"));
    auto* page = new QWidget;
    OnPage = Named(new QLineEdit(page), "EDITOnPage");
    Pages->addTab(page, QStringLiteral("two"));
    auto* frame = Named(new QWidget, "FrameA");
    MarkAsFrame(frame);
    InFrame = Named(new QLineEdit(frame), "EDITInner");
    layout->addWidget(frame);
    layout->addWidget(Unnamed = new QLineEdit);
    auto* dialog = new QDialog(this);
    InDialog = Named(new QLineEdit(dialog), "EDITInDialog");
  }

  QLineEdit *Edit, *OnPage, *InFrame, *Unnamed, *InDialog;
  QSpinBox* Spin;
  QCheckBox* Check;
  QRadioButton* Radio;
  QListWidget *List, *Checks;
  QComboBox* Combo;
  QTableWidget* Table;
  QTabWidget* Pages;
};

// A window without a layout, free to take any size.
class TPlainForm : public TFormBase<QWidget> {
 public:
  TPlainForm() { setObjectName(QStringLiteral("FormTest")); }
};

// A fixed-size window: only its place is kept.
class TTestDialog : public TFormBase<QDialog> {
 public:
  TTestDialog() {
    setObjectName(QStringLiteral("FormDialog"));
    SetDialogBorder(true);
    setFixedSize(240, 120);
  }
};

using FormBaseTest = ShellTest;

TEST_F(FormBaseTest, ControlValuesGoToTheWindowsSectionAndComeBack) {
  {
    TTestForm form;
    form.Edit->setText(QStringLiteral("text = with \"quotes\""));
    form.Spin->setValue(42);
    form.Check->setChecked(true);
    form.Radio->setChecked(true);
    form.List->addItems({QStringLiteral("x"), QStringLiteral("y")});
    form.Combo->addItems({QStringLiteral("first"), QStringLiteral("second")});
    form.Combo->setCurrentIndex(1);
    form.Combo->setEditText(QStringLiteral("typed"));
    form.Checks->item(0)->setCheckState(Qt::Checked);
    form.Checks->item(2)->setCheckState(Qt::Checked);
    form.Table->item(0, 1)->setText(QStringLiteral("v0"));
    form.Table->item(1, 1)->setText(QStringLiteral("v1"));
    form.Pages->setCurrentIndex(1);
    form.OnPage->setText(QStringLiteral("on page"));
    form.InFrame->setText(QStringLiteral("in frame"));
    form.Unnamed->setText(QStringLiteral("lost"));
    form.InDialog->setText(QStringLiteral("not mine"));
    form.DoProfileActions(paWriteControls);
  }
  TIniFile& ini = IniFile();
  EXPECT_EQ(ini.ReadString("FormTest", "EDITName", ""), "text = with \"quotes\"");
  EXPECT_EQ(ini.ReadString("FormTest", "SPINCount", ""), "42");
  EXPECT_EQ(ini.ReadString("FormTest", "CHKFlag", ""), "1");
  EXPECT_EQ(ini.ReadInteger("FormTest.LBItems", "c", -1), 2);
  EXPECT_EQ(ini.ReadString("FormTest.LBItems", "1", ""), "y");
  EXPECT_EQ(ini.ReadInteger("FormTest.CBChoice", "i", -1), 1);
  EXPECT_EQ(ini.ReadString("FormTest.CBChoice", "t", ""), "typed");
  EXPECT_EQ(ini.ReadString("FormTest", "CLBOptions", ""), "a,c");
  EXPECT_EQ(ini.ReadString("FormTest.VLEValues", "K1", ""), "v1");
  EXPECT_GT(ini.ReadInteger("FormTest.VLEValues", "Key_w", 0), 0);
  EXPECT_EQ(ini.ReadInteger("FormTest", "PGControl", -1), 1);
  EXPECT_EQ(ini.ReadString("FormTest", "EDITOnPage", ""), "on page");
  EXPECT_EQ(ini.ReadString("FormTest", "FrameA.EDITInner", ""), "in frame");
  EXPECT_EQ(ini.ReadString("FormTest", "EDITInner", "absent"), "absent");
  EXPECT_EQ(ini.ReadString("FormTest", "EDITInDialog", "absent"), "absent");

  TTestForm form;
  form.List->addItems({QStringLiteral("old1"), QStringLiteral("old2"), QStringLiteral("old3")});
  form.DoProfileActions(paReadControls);
  EXPECT_EQ(form.Edit->text(), QStringLiteral("text = with \"quotes\""));
  EXPECT_EQ(form.Spin->value(), 42);
  EXPECT_TRUE(form.Check->isChecked());
  EXPECT_TRUE(form.Radio->isChecked());
  EXPECT_EQ(form.List->count(), 2);
  EXPECT_EQ(form.List->item(1)->text(), QStringLiteral("y"));
  EXPECT_EQ(form.Combo->count(), 2);
  EXPECT_EQ(form.Combo->currentIndex(), 1);
  EXPECT_EQ(form.Checks->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form.Checks->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form.Checks->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(form.Table->item(0, 1)->text(), QStringLiteral("v0"));
  EXPECT_EQ(form.Pages->currentIndex(), 1);
  EXPECT_EQ(form.OnPage->text(), QStringLiteral("on page"));
  EXPECT_EQ(form.InFrame->text(), QStringLiteral("in frame"));
}

TEST_F(FormBaseTest, MissingValuesLeaveControlsAsTheyAre) {
  // The stored text of a check list is searched for each item's text: "ab" checks "a" and
  // "b" and leaves the others as they are.
  WriteIni("[FormTest]\nCLBOptions=ab\n[FormTest.LBItems]\nc=0\n");
  TTestForm form;
  form.Edit->setText(QStringLiteral("kept"));
  form.Check->setChecked(true);
  form.List->addItems({QStringLiteral("kept")});
  form.Checks->item(2)->setCheckState(Qt::Checked);
  form.Pages->setCurrentIndex(1);
  form.DoProfileActions(paReadControls);
  EXPECT_EQ(form.Edit->text(), QStringLiteral("kept"));
  EXPECT_TRUE(form.Check->isChecked());
  EXPECT_EQ(form.List->count(), 1);
  EXPECT_EQ(form.Checks->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form.Checks->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(form.Checks->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(form.Pages->currentIndex(), 0);  // the page control's default is the first page
}

// A damaged settings file cannot make a list read more items than its section holds.
TEST_F(FormBaseTest, AStoredItemCountBeyondTheItemsIsCut) {
  WriteIni("[FormTest.LBItems]\nc=2000000000\n0=a\n1=b\n[FormTest.CBChoice]\nc=3\n0=x\n1=y\n2=z\ni=1\n");
  TTestForm form;
  form.DoProfileActions(paReadControls);
  EXPECT_EQ(form.List->count(), 2);
  EXPECT_EQ(form.List->item(1)->text(), QStringLiteral("b"));
  EXPECT_EQ(form.Combo->count(), 3);
  EXPECT_EQ(form.Combo->currentText(), QStringLiteral("y"));
}

struct GeometryRow {
  const char* name;
  const char* ini;
  // Expected place and size as fractions of the screen (-1: the stored value).
  int left, top, width, height;
  bool maximized;
};

TEST_F(FormBaseTest, GeometryIsRestoredOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int sw = screen.width(), sh = screen.height();
  const GeometryRow rows[] = {
      {"nothing stored", "", sw / 4, sh / 4, sw / 2, sh / 2, false},
      {"stored", "Left=30\nTop=40\nWidth=300\nHeight=200\n", 30, 40, 300, 200, false},
      {"no height", "Left=30\nTop=40\nWidth=300\n", 30, 40, sw / 2, sh / 2, false},
      {"off the desktop", "Left=5000\nTop=40\nWidth=300\nHeight=200\n", sw / 2, sh / 2, 300, 200, false},
      {"above the desktop", "Left=30\nTop=-500\nWidth=300\nHeight=200\n", sw / 2, sh / 2, 300, 200, false},
      {"maximised", "WindowState=2\nLeft=30\nTop=40\nWidth=300\nHeight=200\n", -1, -1, -1, -1, true},
  };
  for (const GeometryRow& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni(std::string("[FormTest]\n") + row.ini);
    TPlainForm form;
    form.show();
    EXPECT_EQ(form.isMaximized(), row.maximized);
    if (row.maximized) continue;
    EXPECT_EQ(form.geometry(), QRect(row.left, row.top, row.width, row.height));
  }
}

// A size kept from a larger screen, or a place by the screen's edge, is fitted so that the
// window's frame (title bar, borders, and the status bar inside) lies wholly on the screen;
// a maximised window stays maximised and returns to its stored size fitted the same way.
TEST_F(FormBaseTest, AStoredPlaceIsFittedToTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const int sw = screen.width(), sh = screen.height();
  const struct {
    const char* name;
    std::string ini;
    QRect frame;  // of the normal size for a maximised window
  } rows[] = {
      {"larger than the screen", Format("Left=30\nTop=40\nWidth=%d\nHeight=%d\n", 3 * sw, 2 * sh), screen},
      {"past the right and bottom edges", Format("Left=%d\nTop=%d\nWidth=300\nHeight=200\n", sw - 100, sh - 50),
       QRect(screen.right() - 303, screen.bottom() - 203, 304, 204)},
      {"partly above and left of the screen", "Left=-100\nTop=-50\nWidth=300\nHeight=200\n",
       QRect(screen.topLeft(), QSize(304, 204))},
      {"maximised, with a normal size larger than the screen",
       Format("WindowState=2\nLeft=30\nTop=40\nWidth=%d\nHeight=%d\n", 3 * sw, 2 * sh), screen},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni("[FormTest]\n" + row.ini);
    TPlainForm form;
    form.show();
    const QMargins frame = KnownFrame(form);
    ASSERT_EQ(frame, QMargins(2, 2, 2, 2));  // the offscreen platform's frame
    if (row.ini.starts_with("WindowState=2")) {
      EXPECT_TRUE(form.isMaximized());
      EXPECT_EQ(form.normalGeometry() + frame, row.frame);
    } else {
      EXPECT_EQ(form.frameGeometry(), row.frame);
    }
  }
}

// Without a frame told (a window without a window manager, or before it framed the window),
// the window is fitted with a stand-in for it, and again with the frame the window system
// tells once the window is on the screen: a window that fits stays at its stored place. A
// maximised window keeps the normal size fitted with the stand-in, so that its title bar is on
// the screen when it is restored.
TEST_F(FormBaseTest, AWindowIsFittedAgainWithTheFrameTheWindowSystemTells) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    std::string ini;
    QRect geometry;  // the normal one for a maximised window
  } rows[] = {
      {"at the screen's corner", Format("Left=%d\nTop=%d\nWidth=300\nHeight=200\n", screen.left(), screen.top()),
       QRect(screen.topLeft(), QSize(300, 200))},
      {"larger than the screen",
       Format("Left=30\nTop=40\nWidth=%d\nHeight=%d\n", 2 * screen.width(), 2 * screen.height()), screen},
      {"maximised, larger than the screen",
       Format("WindowState=2\nLeft=30\nTop=40\nWidth=%d\nHeight=%d\n", 2 * screen.width(), 2 * screen.height()),
       screen - kFrameStandIn},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni("[FormTest]\n" + row.ini);
    TPlainForm form;
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (form.isMaximized()) {
      EXPECT_EQ(form.normalGeometry(), row.geometry);
      continue;
    }
    EXPECT_EQ(form.frameGeometry(), row.geometry);
    EXPECT_EQ(form.geometry(), row.geometry);
  }
}

// A window manager may move a window it takes on. Moved before it is on the screen, the window
// is placed again from its stored place, not from where the manager put it; moved once it is
// on the screen (by the user), it stays.
TEST_F(FormBaseTest, AWindowTheManagerMovesIsPlacedAgainFromItsStoredPlace) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect stored(screen.topLeft() + QPoint(60, 50), QSize(300, 200));
  const QPoint elsewhere = screen.topLeft() + QPoint(200, 150);
  WriteIni(Format("[FormTest]\nLeft=%d\nTop=%d\nWidth=300\nHeight=200\n", stored.left(), stored.top()));
  TPlainForm form;
  {
    TPlacingManager manager("FormTest", elsewhere);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QGuiApplication::processEvents();
    ASSERT_EQ(manager.Moves, 1);
  }
  EXPECT_EQ(form.geometry(), stored);
  const QPoint moved = elsewhere + QPoint(30, 20);
  form.windowHandle()->setPosition(moved);
  QGuiApplication::processEvents();
  EXPECT_EQ(form.geometry(), QRect(moved, stored.size()));
}

// A window manager that insists on its own place for a window is left to it: the window is
// placed again from its stored place once, and when the manager puts it back there, it stays.
// Placing it each time fought the manager until the window was on the screen, and where it
// then stood came down to which answer came last.
TEST_F(FormBaseTest, AWindowTheManagerInsistsOnIsLeftWhereTheManagerPutsIt) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect stored(screen.topLeft() + QPoint(60, 50), QSize(300, 200));
  const QRect managers(screen.topLeft() + QPoint(200, 150), stored.size());
  WriteIni(Format("[FormTest]\nLeft=%d\nTop=%d\nWidth=300\nHeight=200\n", stored.left(), stored.top()));
  TPlainForm form;
  TUnmapped unmapped("FormTest");
  form.show();
  QGuiApplication::processEvents();
  ASSERT_EQ(form.geometry(), stored);
  // The manager moves it as it takes it on, and again once it was placed again.
  form.windowHandle()->setPosition(managers.topLeft());
  QGuiApplication::processEvents();
  EXPECT_EQ(form.geometry(), stored);
  form.windowHandle()->setPosition(managers.topLeft());
  QGuiApplication::processEvents();
  EXPECT_EQ(form.geometry(), managers);
  unmapped.Map();
  QGuiApplication::processEvents();
  EXPECT_EQ(form.geometry(), managers);
}

// A window manager answering late reports a window's older geometry after the program asked
// for a new one: the widget keeps the size it asked for while the native window has the older
// one. Placed again then, the window gets the whole geometry, not a move that keeps that size.
TEST_F(FormBaseTest, AWindowPlacedAgainGetsTheSizeTheWindowSystemDoesNotHave) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect shown(screen.topLeft() + QPoint(60, 50), QSize(300, 200));
  const QRect placed = shown.translated(-40, -30);
  QWidget window;
  window.setGeometry(shown);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QGuiApplication::processEvents();
  // The native window's older size, not yet reported to the widget.
  window.windowHandle()->resize(240, 150);
  ASSERT_EQ(window.size(), placed.size());
  SetWindowGeometry(window, placed);
  EXPECT_EQ(window.windowHandle()->geometry(), placed);
  QGuiApplication::processEvents();
  EXPECT_EQ(window.geometry(), placed);

  // So does a window placed again from its stored place as it comes on the screen, here without
  // a frame told, when it has the size it asked for and the native window the older one.
  WriteIni(Format("[FormTest]\nLeft=%d\nTop=%d\nWidth=300\nHeight=200\n", shown.left(), shown.top()));
  TPlainForm form;
  form.setWindowFlag(Qt::FramelessWindowHint);
  TUnmapped unmapped("FormTest");
  form.show();
  QGuiApplication::processEvents();
  ASSERT_EQ(form.geometry(), shown);
  form.windowHandle()->resize(240, 150);
  unmapped.Map();
  EXPECT_EQ(form.windowHandle()->geometry(), shown);
  QGuiApplication::processEvents();
  EXPECT_EQ(form.geometry(), shown);
}

// A window already on the screen is placed at once when the window system tells a frame other
// than the one it was placed with (a stand-in, say), and not again with the same one.
TEST_F(FormBaseTest, AWindowAlreadyOnTheScreenIsPlacedAtOnceWithTheFrameTold) {
  const struct {
    const char* name;
    QMargins used;
    std::vector<QMargins> placed;
  } rows[] = {
      {"placed with the stand-in", kFrameStandIn, {QMargins(2, 2, 2, 2)}},  // the offscreen platform's frame
      {"placed with the frame told", QMargins(2, 2, 2, 2), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    window.setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(60, 50),
                             QSize(300, 200)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<QMargins> placed;
    WhilePlacing(window, row.used, [&](const QMargins& Frame) { placed.push_back(Frame); });
    EXPECT_EQ(placed, row.placed);
    QGuiApplication::processEvents();
    EXPECT_EQ(placed, row.placed);
  }
}

// A frame the window system measures with a side below zero is one the window manager has not
// sized yet: none is told, and the window is not placed with it (its title bar would be off the
// screen at the screen's top).
TEST(FormBase, AFrameWithASideBelowZeroIsNoneTold) {
  const struct {
    const char* name;
    QMargins measured, told;
  } rows[] = {
      {"a title bar and borders", QMargins(1, 28, 1, 1), QMargins(1, 28, 1, 1)},
      {"no frame", QMargins(), QMargins()},
      {"the manager's 1 px frame round a 300x200 window", QMargins(0, 0, -299, -199), QMargins()},
      {"a title bar above the frame", QMargins(1, -28, 1, 1), QMargins()},
      {"one border below zero", QMargins(1, 28, 1, -1), QMargins()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FrameIfTold(row.measured), row.told);
  }
}

// A screen as the window system tells it: its whole area and the area its panels leave free.
struct TToldScreen {
  QRect Whole, Free;
  QRect geometry() const { return Whole; }
  QRect availableGeometry() const { return Free; }
};

// A window is fitted to the free area of its screen, below and beside the desktop's panels,
// and the screen is the one whose whole area holds the most of the window, panels included.
TEST(FormBase, AWindowIsFittedToTheFreeAreaOfItsScreen) {
  // A wide primary screen with a panel along its top, and a small one to its right with a dock
  // along its left edge; the window system lists the small one first.
  TToldScreen wide{QRect(0, 0, 1366, 768), QRect(0, 24, 1366, 744)};
  TToldScreen small{QRect(1366, 0, 1024, 600), QRect(1414, 0, 976, 600)};
  const std::vector<TScreenArea> screens = ScreenAreas<TToldScreen>(&wide, {&small, &wide});
  const QMargins frame(1, 20, 1, 5);
  const struct {
    const char* name;
    QRect place, geometry;
  } rows[] = {
      {"at the wide screen's corner: below the panel", QRect(0, 0, 300, 200), QRect(1, 44, 300, 200)},
      {"larger than the wide screen", QRect(0, 0, 2000, 1000), QRect(1, 44, 1364, 719)},
      {"at the small screen's left edge: beside the dock", QRect(1366, 300, 300, 200), QRect(1415, 300, 300, 200)},
      {"mostly on the small screen, though mostly over its dock", QRect(1300, 100, 150, 200),
       QRect(1415, 100, 150, 200)},
      {"on no screen", QRect(3000, 3000, 300, 200), QRect(1065, 563, 300, 200)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FitToScreens(row.place, frame, screens), row.geometry);
  }
  EXPECT_EQ(FitToScreens(QRect(0, 0, 2000, 1000), frame, screens, false), QRect(1, 44, 2000, 1000));
}

TEST_F(FormBaseTest, HidingStoresTheGeometryThatShowingRestores) {
  {
    TPlainForm form;
    form.show();
    form.setGeometry(50, 60, 320, 240);
    form.hide();
    form.show();
    EXPECT_EQ(form.geometry(), QRect(50, 60, 320, 240));
    form.showMaximized();
    form.hide();
  }
  TIniFile& ini = IniFile();
  EXPECT_EQ(ini.ReadInteger("FormTest", "WindowState", -1), 2);
  // A maximised window keeps the place it returns to.
  EXPECT_EQ(ini.ReadInteger("FormTest", "Left", -1), 50);
  EXPECT_EQ(ini.ReadInteger("FormTest", "Width", -1), 320);
  EXPECT_FALSE(ini.ReadBool("FormTest", "StayOnTop", true));
  TPlainForm form;
  form.show();
  EXPECT_TRUE(form.isMaximized());
  form.showNormal();
  EXPECT_EQ(form.geometry().topLeft(), QPoint(50, 60));

  // A dialog keeps its own size and takes only its place.
  WriteIni("[FormDialog]\nLeft=70\nTop=80\nWidth=999\nHeight=999\nWindowState=2\n");
  TTestDialog dialog;
  dialog.show();
  EXPECT_FALSE(dialog.isMaximized());
  EXPECT_EQ(dialog.geometry(), QRect(70, 80, 240, 120));
}

// A window stored maximised comes back maximised and returns to its stored size, or to half
// the screen when none is stored; hiding it keeps that size, not the maximised one.
TEST_F(FormBaseTest, AMaximisedWindowReturnsToItsNormalSize) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  struct Row {
    const char* ini;
    QRect normal;
  };
  const Row rows[] = {
      {"WindowState=2\nLeft=30\nTop=40\nWidth=500\nHeight=350\n", QRect(30, 40, 500, 350)},
      {"WindowState=2\nLeft=30\nTop=40\n", QRect(30, 40, screen.width() / 2, screen.height() / 2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ini);
    WriteIni(std::string("[FormTest]\n") + row.ini);
    {
      TPlainForm form;
      form.show();
      ASSERT_TRUE(form.isMaximized());
      EXPECT_EQ(form.normalGeometry(), row.normal);
      form.hide();
    }
    EXPECT_EQ(IniFile().ReadInteger("FormTest", "Width", -1), row.normal.width());
    EXPECT_EQ(IniFile().ReadInteger("FormTest", "Height", -1), row.normal.height());
    TPlainForm form;
    form.show();
    form.showNormal();
    EXPECT_EQ(form.geometry(), row.normal);
  }
}

TEST_F(FormBaseTest, StayOnTopIsKeptWhenTheWindowOffersIt) {
  {
    TPlainForm form;
    QAction* item = form.InstallStayOnTopMenuItemOnTitleBar();
    EXPECT_EQ(item->text(), QStringLiteral("Stay on top"));
    form.show();
    item->trigger();
    EXPECT_TRUE(form.IsStayOnTop());
    EXPECT_TRUE(item->isChecked());
    form.hide();
  }
  EXPECT_TRUE(IniFile().ReadBool("FormTest", "StayOnTop", false));
  TPlainForm plain;  // without the item the stored choice is not applied
  plain.show();
  EXPECT_FALSE(plain.IsStayOnTop());
  TPlainForm offering;
  QAction* item = offering.InstallStayOnTopMenuItemOnTitleBar();
  offering.show();
  EXPECT_TRUE(offering.IsStayOnTop());
  EXPECT_TRUE(item->isChecked());
}

TEST(FormBase, RoundPerCentRoundsHalvesToEven) {
  const int rows[][3] = {{5, 2, 2}, {7, 2, 4}, {3, 2, 2}, {1, 3, 0}, {2, 3, 1}, {250, 100, 2}, {-5, 2, -2}, {7, 0, 0}};
  for (const auto& row : rows) EXPECT_EQ(RoundPerCent(row[0], row[1]), row[2]) << row[0] << "/" << row[1];
}

}  // namespace
}  // namespace zv
