#include "app/help.h"

#include <QFileInfo>
#include <QPointer>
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

// The size the help window opens in, without its frame.
constexpr QSize kHelpSize(720, 560);

// Puts the hidden help window beside Window's window, on the screen that window is on.
void PlaceHelpWindow(QTextBrowser& Help, const QWidget& Window) {
  const QWidget& owner = *Window.window();
  const QScreen* screen = owner.screen();
  if (screen == nullptr) return;
  // The frame's extra size as far as it is known (nothing before the first showing).
  const QSize frame = Help.frameGeometry().size() - Help.size();
  const QRect place = PlaceBeside(owner.frameGeometry(), kHelpSize + frame, screen->availableGeometry());
  Help.resize(place.size() - frame);
  Help.move(place.topLeft());
}

}  // namespace

bool HtmlHelpAvailable() { return true; }

QRect PlaceBeside(const QRect& Owner, const QSize& Size, const QRect& Screen) {
  QRect place(QPoint(Owner.right() + 1, Owner.top()), Size.boundedTo(Screen.size()));
  if (place.right() > Screen.right()) place.moveLeft(Owner.left() - place.width());
  // No room on either side: over the owner, offset so that both captions show.
  if (place.left() < Screen.left()) place.moveTopLeft(Owner.topLeft() + QPoint(40, 40));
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
