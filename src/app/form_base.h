// The base of the shell's windows: each keeps its geometry and the values of its controls in
// the settings file, under a section named after the window's object name and keys named
// after the controls' object names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QMargins>
#include <QRect>
#include <QShowEvent>
#include <QString>
#include <QWidget>

class QAction;

namespace zv {

enum TProfileAction { paReadControls = 1, paWriteControls = 2, paReadGeometry = 4, paWriteGeometry = 8 };
using TProfileActions = int;

// Num / Denom rounded to the nearest integer, halves to even; 0 when Denom is 0.
int RoundPerCent(int64_t Num, int64_t Denom);

// The face name of the platform's default UI font, taken at the first call.
const QString& GuiFontName();

// The frame the window system puts round the top-level Window (title bar and borders), as far
// as it has told it: nothing before the window was first on the screen, and with a window
// manager not until the manager has framed it, a moment after it was shown. While the manager
// builds its frame the window system can tell one with sides below zero, which is none told.
QMargins KnownFrame(const QWidget& Window);
// Measured, a frame as the window system tells it, when it is one: none when a side is below zero.
QMargins FrameIfTold(const QMargins& Measured);
// The frame assumed until the window system tells it: room for the title bar and borders of
// common desktops, so that a window placed with it is on the screen whatever its frame is.
inline constexpr QMargins kFrameStandIn(8, 40, 8, 8);
// Frame moved, and shrunk to Screen's size when larger unless Resize is false, so that it lies
// wholly on Screen.
QRect FitOnScreen(QRect Frame, const QRect& Screen, bool Resize = true);
// A screen's whole area, and its free area: the whole less the panels the desktop keeps on it.
struct TScreenArea {
  QRect Whole, Free;
};
// The screens of the desktop, the primary one first.
std::vector<TScreenArea> ScreenAreas();
// The areas of Screens (anything with QScreen's geometry() and availableGeometry()), Primary
// first; none without a primary screen.
template <class TScreen>
std::vector<TScreenArea> ScreenAreas(const TScreen* Primary, const QList<TScreen*>& Screens) {
  std::vector<TScreenArea> areas;
  if (!Primary) return areas;
  areas.push_back({Primary->geometry(), Primary->availableGeometry()});
  for (const TScreen* screen : Screens)
    if (screen != Primary) areas.push_back({screen->geometry(), screen->availableGeometry()});
  return areas;
}
// The geometry for a window at Place (without its frame) on the screen of Screens whose whole
// area holds the most of Place (the first when none holds any of it): moved, and shrunk unless
// Resize is false, so that Frame round it lies wholly on that screen's free area.
QRect FitToScreens(const QRect& Place, const QMargins& Frame, const std::vector<TScreenArea>& Screens,
                   bool Resize = true);
// Places the shown Window again while the window manager takes it on, by calling Place, which
// puts it where it belongs (not from where it is) with the frame it is given: each time the
// window system tells a frame other than the last one placed with (Used: the frame, told or a
// stand-in, the window was shown with); when the manager moves the window to a place neither
// asked for nor seen before (with the frame last used: a manager that puts it there again keeps
// it there); and when the window is first exposed, with the frame then told if it differs, or
// with none when none was ever told (no window manager frames the window). All come before the
// window is first painted. The wait ends there, so that a later move by the user stays; it ends
// also when the window is hidden, and a later call for the same window replaces it (one with an
// empty Place only ends it). A window already exposed is placed at once, when its frame is told
// and not Used.
void WhilePlacing(QWidget& Window, const QMargins& Used, std::function<void(const QMargins& Frame)> Place);

// Sets the geometry (without its frame) of the top-level Window to Geometry, as setGeometry
// does, and, when it is shown, makes sure the window system is asked for all of it. The widget
// takes a geometry it asked for as had; a report of an older one that comes after (a window
// manager answering late) moves it without resizing it when the older size was the last one
// reported, and the widget's move alone would then ask the window system for that older size.
void SetWindowGeometry(QWidget& Window, const QRect& Geometry);

// Marks a widget as a frame: the keys of the controls inside it are prefixed with the
// frame's key and a dot, as a frame's controls belong to the frame and not to the window.
void MarkAsFrame(QWidget* Frame);

// What the window's section holds and how it is read and written; the widget part is
// TFormBase below. Controls are found by walking the window's children: line edits and spin
// boxes store their text, check boxes and radio buttons a Boolean, list widgets their items
// (or, when their items show check boxes, the checked texts joined with ","), combo boxes their
// items and index, tab widgets the current page, table widgets their key/value rows and
// column widths. Widgets without an object name are passed through, and other windows
// (dialogs owned by the window) are left alone.
class TFormProfile {
 public:
  virtual ~TFormProfile();
  TFormProfile(const TFormProfile&) = delete;
  TFormProfile& operator=(const TFormProfile&) = delete;

  // Runs the actions of the set in the order: write geometry, read geometry, write
  // controls, read controls.
  void DoProfileActions(TProfileActions Actions);
  virtual bool CanReadControl(QWidget*) { return true; }
  virtual bool CanWriteControl(QWidget*) { return true; }

  int BaseTxf() const { return FBaseTxf; }
  void SetBaseTxf(int Value) { FBaseTxf = Value; }

  // A window with a dialog border keeps its size: only Top and Left are read.
  bool DialogBorder() const { return FDialogBorder; }
  void SetDialogBorder(bool Value) { FDialogBorder = Value; }

  // Checked while the window is shown, unchecked when it is hidden.
  QAction* CheckedMenuItem = nullptr;

  // Makes the window's stay-on-top state a user choice kept in the settings file. The
  // platform gives no title-bar menu to put the "Stay on top" item in: the answer is the
  // checkable item, for the window to place in one of its menus.
  QAction* InstallStayOnTopMenuItemOnTitleBar();
  bool StayOnTopOnTitleBar() const { return FStayOnTopOnTitleBar; }
  bool InitialFormStyle() const { return FInitialStayOnTop; }
  bool IsStayOnTop() const;
  // What the "Stay on top" item does.
  void ToggleStayOnTop();

  // Shows the window and brings it back from the minimised state.
  void Restore();

 protected:
  explicit TFormProfile(QWidget* Form) : FForm(Form) {}
  // The show and hide handling that TFormBase runs after the window's own.
  void AfterShow();
  void AfterHide();
  // Puts the window, while it is being shown, at Place (without its frame) as if the settings
  // had put it there: fitted to the screen now, and again while the window manager takes it on.
  void PlaceAt(const QRect& Place);
  // Where the window is put from where it belongs, without its frame, once Frame is round it.
  QRect PlacedWith(const QMargins& Frame) const { return FittedGeometry(FStoredPlace, Frame); }

 private:
  QString Section() const;
  void ReadGeometry();
  void WriteGeometry();
  // The geometry for the window at Place (without its frame): on the screen that holds the
  // most of it, moved and (but for a dialog) shrunk so that Frame round it lies wholly on that
  // screen's free area.
  QRect FittedGeometry(const QRect& Place, const QMargins& Frame) const;
  // Fits the window from its stored place with the frame the window system has told meanwhile.
  void Refit(const QMargins& Frame);
  // Writes or reads the values of Control and of the controls inside it; keys get Prefix.
  void WalkControl(QWidget* Control, const QString& Prefix, bool Write);
  void WriteValue(QWidget* Control, const std::string& Key);
  void ReadValue(QWidget* Control, const std::string& Key);
  void SetStayOnTop(bool On);
  void UpdateStayOnTopCheck();

  QWidget* FForm;
  QRect FStoredPlace;  // where the settings put the window
  int FBaseTxf = 0;
  bool FDialogBorder = false;
  bool FStayOnTopOnTitleBar = false;
  bool FInitialStayOnTop = false;
  QAction* FStayOnTopItem = nullptr;
};

// A window of the shell over any top-level widget class (QMainWindow, QDialog, QWidget).
// Showing runs the window's FormShow, then restores the geometry; hiding runs FormHide,
// then stores the geometry. Minimising and restoring by the user do neither.
template <class TWidget>
class TFormBase : public TWidget, public TFormProfile {
 public:
  explicit TFormBase(QWidget* Parent = nullptr) : TWidget(Parent), TFormProfile(this) {
    QFont font = this->font();
    font.setFamily(GuiFontName());
    this->setFont(font);
  }

 protected:
  virtual void FormShow() {}
  virtual void FormHide() {}

  void showEvent(QShowEvent* Event) override {
    TWidget::showEvent(Event);
    if (Event->spontaneous()) return;
    FormShow();
    AfterShow();
  }
  void hideEvent(QHideEvent* Event) override {
    TWidget::hideEvent(Event);
    if (Event->spontaneous()) return;
    FormHide();
    AfterHide();
  }
};

}  // namespace zv
