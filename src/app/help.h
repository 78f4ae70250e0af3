// The program's help: an HTML page shown in a text-browser window beside the main window.
// Without a page the Help command says where it looked.
#pragma once
#include <cstdint>

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace zv {

// The command of the Help menu: show the page from its start (its table of contents).
inline constexpr int kHelpDisplayContents = 1;

// True when a help viewer can be called; the viewer is part of the program.
bool HtmlHelpAvailable();
// Shows File in the help window owned by Window (one window, reused) for the command
// kHelpDisplayContents; answers the help window, or nullptr when File cannot be read or the
// command is not known. Data is the command's parameter and unused by this command. A help
// window that is not on the screen yet comes beside Window (PlaceBeside), its frame wholly on
// the screen: placed with a stand-in for the frame until the window system has told it, and
// again with it. One the user has on the screen stays where it is.
QWidget* HtmlHelp(QWidget* Window, const QString& File, int Command, intptr_t Data);

// Where a window of Size (its frame) goes beside the frame Owner on a screen whose free area
// is Screen: to Owner's right, else to its left; else, narrowed to the wider room beside
// Owner when that is at least MinWidth wide; else over Owner a little down and right. Moved
// and, when larger than Screen, shrunk so that it lies wholly on Screen.
QRect PlaceBeside(const QRect& Owner, const QSize& Size, int MinWidth, const QRect& Screen);

// The help page found at start-up (HelpFileName); empty when there is none.
QString HelpFile();
// The Help menu's command: shows the help page's contents; without a page that can be read, a
// message names the files looked for.
void ShowHelpContents(QWidget* Window);

}  // namespace zv
