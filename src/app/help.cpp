#include "app/help.h"

#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QScreen>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>

#include "app/form_base.h"
#include "app/prompter.h"
#include "foundation/globals.h"

namespace zv {

namespace {

QPointer<QTextBrowser> gHelpWindow;

// The size the help window opens in, without its frame, where the room beside the main window
// allows; narrower, it keeps this many characters of its text to a line before it goes over
// the main window.
constexpr QSize kHelpSize(720, 560);
constexpr int kReadableChars = 40;

// The help window's frame as far as the window system has told it. Until then (at its first
// showing, and with a window manager until the manager has framed it) a stand-in counts a
// title bar and borders, or the owner's frame where that is larger.
QMargins HelpFrame(const QWidget& Help, const QWidget& Owner) {
  if (const QMargins known = KnownFrame(Help); !known.isNull()) return known;
  const QMargins owner = KnownFrame(Owner);
  return QMargins(std::max(owner.left(), kFrameStandIn.left()), std::max(owner.top(), kFrameStandIn.top()),
                  std::max(owner.right(), kFrameStandIn.right()), std::max(owner.bottom(), kFrameStandIn.bottom()));
}

// Puts the help window with Frame round it beside Window's window, on the screen that window
// is on. Its place is set without its frame: Qt's own idea of the frame, which a move would
// count, may still be the one it had before the manager framed the window.
void PlaceHelpWindow(QTextBrowser& Help, const QWidget& Window, const QMargins& Frame) {
  const QWidget& owner = *Window.window();
  const QScreen* screen = owner.screen();
  if (screen == nullptr) return;
  const QSize extra(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
  const int readable = Help.fontMetrics().averageCharWidth() * kReadableChars +
                       Help.verticalScrollBar()->sizeHint().width() + 2 * Help.frameWidth() + extra.width();
  const QRect place =
      PlaceBeside(owner.geometry() + KnownFrame(owner), kHelpSize + extra, readable, screen->availableGeometry());
  SetWindowGeometry(Help, place - Frame);
}

}  // namespace

bool HtmlHelpAvailable() { return true; }

QRect PlaceBeside(const QRect& Owner, const QSize& Size, int MinWidth, const QRect& Screen) {
  QRect place(QPoint(), Size.boundedTo(Screen.size()));
  const int right = Screen.right() - Owner.right();  // the room beside the owner on each side
  const int left = Owner.left() - Screen.left();
  if (right >= place.width()) {
    place.moveTopLeft(QPoint(Owner.right() + 1, Owner.top()));
  } else if (left >= place.width()) {
    place.moveTopLeft(QPoint(Owner.left() - place.width(), Owner.top()));
  } else if (std::max(right, left) >= MinWidth) {
    // Narrowed to the wider room beside the owner, rather than over it.
    place.setWidth(std::max(right, left));
    place.moveTopLeft(right >= left ? QPoint(Owner.right() + 1, Owner.top()) : QPoint(Screen.left(), Owner.top()));
  } else {
    // No room beside it: over the owner, offset so that both captions show.
    place.moveTopLeft(Owner.topLeft() + QPoint(40, 40));
  }
  return FitOnScreen(place, Screen);
}

QWidget* HtmlHelp(QWidget* Window, const QString& File, int Command, intptr_t /*Data*/) {
  if (Command != kHelpDisplayContents) return nullptr;
  QFileInfo file(File);
  if (!file.isFile() || !file.isReadable()) return nullptr;
  if (!gHelpWindow || gHelpWindow->parentWidget() != Window) {
    delete gHelpWindow;
    gHelpWindow = new QTextBrowser(Window);
    gHelpWindow->setWindowFlag(Qt::Window);
    gHelpWindow->setObjectName(QStringLiteral("HelpWindow"));
    gHelpWindow->resize(kHelpSize);
  }
  gHelpWindow->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  QString title = gHelpWindow->documentTitle();
  gHelpWindow->setWindowTitle(title.isEmpty() ? file.fileName() : title);
  const bool place = !gHelpWindow->isVisible() && Window != nullptr;
  const QMargins frame = place ? HelpFrame(*gHelpWindow, *Window->window()) : QMargins();
  if (place) PlaceHelpWindow(*gHelpWindow, *Window, frame);
  gHelpWindow->show();
  // Placed with a stand-in for its frame, it is placed again with its own while the window
  // manager takes it on: beside the window, as large as the screen allows.
  if (place) {
    const QPointer<QTextBrowser> help = gHelpWindow;
    const QPointer<QWidget> owner = Window;
    WhilePlacing(*gHelpWindow, frame, [help, owner](const QMargins& Frame) {
      if (help && owner) PlaceHelpWindow(*help, *owner, Frame);
    });
  }
  gHelpWindow->raise();
  gHelpWindow->activateWindow();
  return gHelpWindow;
}

QString HelpFile() { return QString::fromStdString(HelpFileName()); }

void ShowHelpContents(QWidget* Window) {
  const QString file = HelpFile();
  if (HtmlHelpAvailable() && !file.isEmpty() && HtmlHelp(Window, file, kHelpDisplayContents, 0)) return;
  QStringList places;
  for (const std::string& place : HelpFilePlaces()) places << QString::fromStdString(place);
  ShowMessage(Window,
              QStringLiteral("No readable help page was found. Looked for:\n%1").arg(places.join(QLatin1Char('\n'))));
}

}  // namespace zv
