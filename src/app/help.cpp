#include "app/help.h"

#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QScreen>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>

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

// Puts the hidden help window beside Window's window, on the screen that window is on.
void PlaceHelpWindow(QTextBrowser& Help, const QWidget& Window) {
  const QWidget& owner = *Window.window();
  const QScreen* screen = owner.screen();
  if (screen == nullptr) return;
  // The frame's extra size (title bar and borders). The window system tells it once the window
  // has been on the screen; until then the owner's frame, a window of the same kind, stands in.
  QSize frame = Help.frameGeometry().size() - Help.size();
  if (frame.isNull()) frame = owner.frameGeometry().size() - owner.size();
  const int readable = Help.fontMetrics().averageCharWidth() * kReadableChars +
                       Help.verticalScrollBar()->sizeHint().width() + 2 * Help.frameWidth() + frame.width();
  const QRect place = PlaceBeside(owner.frameGeometry(), kHelpSize + frame, readable, screen->availableGeometry());
  Help.resize(place.size() - frame);
  Help.move(place.topLeft());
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
  place.moveLeft(std::clamp(place.left(), Screen.left(), Screen.right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), Screen.top(), Screen.bottom() + 1 - place.height()));
  return place;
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
  if (!gHelpWindow->isVisible() && Window != nullptr) PlaceHelpWindow(*gHelpWindow, *Window);
  gHelpWindow->show();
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
