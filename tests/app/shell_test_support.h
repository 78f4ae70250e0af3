// Tests of the shell run offscreen with one application object for the whole program; each
// test gets settings and executable folders of its own and a fake prompter.
#pragma once
#include <gtest/gtest.h>

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "app/fake_prompter.h"

// Failures show Qt's texts as text and points as points.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
inline void PrintTo(const QPoint& Point, std::ostream* Out) { *Out << '(' << Point.x() << ", " << Point.y() << ')'; }
inline void PrintTo(const QRect& Rect, std::ostream* Out) {
  *Out << '(' << Rect.x() << ", " << Rect.y() << ' ' << Rect.width() << 'x' << Rect.height() << ')';
}

class QWidget;

namespace zv {

class TKitSedFindDlg;

// While it lives, each find and replace dialog that comes on screen is handed to Act, which
// must end it (a button or reject()); Seen counts them.
class TFindDialogAnswerer {
 public:
  explicit TFindDialogAnswerer(std::function<void(TKitSedFindDlg& Dialog)> AAct = {});
  std::function<void(TKitSedFindDlg& Dialog)> Act;
  int Seen = 0;

 private:
  QTimer FTimer;
};

// While it lives, a window manager that places windows itself: the window named Name, each
// time it is shown, is moved to At by the window system before it is on the screen, as such a
// manager moves a window it takes on before it maps it. With a Size, the window system gives
// the window that size as well, as a manager answering late with a size the window had before.
class TPlacingManager : public QObject {
 public:
  TPlacingManager(const char* Name, QPoint At, QSize Size = QSize());
  ~TPlacingManager() override;
  int Moves = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QString FName;
  QPoint FAt;
  QSize FSize;
};

// While it lives, the window manager has not mapped the window named Name yet: the window
// system's exposes of it are held back, so that the window is placed as before it is on the
// screen for as long as a test needs. Map() puts it on the screen then and there, as the
// manager's map does.
class TUnmapped : public QObject {
 public:
  explicit TUnmapped(const char* Name);
  ~TUnmapped() override;
  void Map();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QWidget* Window() const;
  QString FName;
};

// Gives the offscreen platform the screens of ScreensJson (its configuration's "screens" array:
// name, x, y, width, height, logicalDpi, logicalBaseDpi, dpr) instead of its one screen; the
// platform takes them in the order of their names, and the first is the primary screen. The
// program then runs offscreen whatever QT_QPA_PLATFORM names. A test program calls it before
// its tests run, from the initialiser of a global; answers true.
bool UseOffscreenScreens(std::string ScreensJson);

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes Text as the settings file.
  void WriteIni(const std::string& Text);

  std::filesystem::path ConfigFolder, ExeFolder;
  TFakePrompter Prompter;
};

}  // namespace zv
