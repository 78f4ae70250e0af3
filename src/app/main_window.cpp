#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/application.h"
#include "app/editor_frames.h"
#include "app/frame_view.h"
#include "app/help.h"
#include "app/import_window.h"
#include "app/prompter.h"
#include "app/settings_dialog.h"
#include "cosem/cosem_instance.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "foundation/logger.h"
#include "foundation/misc.h"
#include "platform/clock.h"
#include "server/logical_device_wrapper.h"
#include "server/misc_helpers.h"
#include "server/object_services.h"

namespace zv {

namespace {

constexpr int kPanelWidths[3] = {150, 150, 50};
constexpr int kMinTabCaptionWidth = 100;

// An item of the bar or of a menu that the keys can light.
bool Choosable(const QAction* AItem) { return AItem->isVisible() && AItem->isEnabled() && !AItem->isSeparator(); }

QWidget* Page(QTabWidget* Tabs, const char* Name, const char* Caption) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  Tabs->addTab(page, QString::fromLatin1(Caption));
  return page;
}

// F10, or a lone Alt (pressed and let go with nothing in between), in the window it watches
// opens the menu bar's first menu; F10 or Alt on the lit bar leaves it as Escape does. Any
// other key, a mouse button or the window going inactive (Alt+Tab) makes it no lone Alt. A
// window shortcut for F10 needs the window to be the active one, which without a window
// manager it may never be, while its keys still arrive.
// While a menu of the bar is open, or an item without a menu (Settings) is lit by the keys,
// the keys are the bar's and this filter, not Qt's menu bar, says where they go. The bar's own
// keyboard state (after Escape in a menu, or Qt's Alt navigation) takes the focus with no
// item shown lit, so typed keys vanished; and the pointer leaving the bar as a menu closes
// puts out a lit Settings, so Return typed a line break into the editor.
class TMenuKeyFilter : public QObject {
 public:
  TMenuKeyFilter(QWidget* Window, QMenuBar* Bar) : QObject(Window), FWindow(Window), FBar(Bar) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (QMenu* menu = BarMenu(Watched)) return MenuKey(*menu, *key);
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (widget == nullptr || widget->window() != FWindow) break;
        if (FWindow->focusWidget() != FBar) FFocus = FWindow->focusWidget();
        if (Event->type() == QEvent::KeyPress && FLit && BarKey(*key)) return true;
        if (key->isAutoRepeat()) break;
        const bool alt = key->key() == Qt::Key_Alt;
        if (Event->type() == QEvent::KeyPress) {
          FArmed = alt;
          if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            OpenBar();
            return true;
          }
        } else if (alt && FArmed) {
          FArmed = false;
          OpenBar();
        }
        break;
      }
      case QEvent::Leave:
        // Qt's bar puts out a lit item without a menu when the pointer leaves it.
        return Watched == FBar && FLit;
      case QEvent::MouseMove:
        // The pointer moved over the bar: what it lights there takes no keys.
        if (Watched == FBar && Event->spontaneous()) FLit = nullptr;
        break;
      case QEvent::MouseButtonPress:
        FArmed = false;
        if (FLit && Watched != FBar && qobject_cast<QWidget*>(Watched)) LeaveBar();
        break;
      case QEvent::WindowDeactivate:
        FArmed = false;
        // The window system's late focus for a menu of the bar that has just closed makes that
        // menu the active window for a moment; only another window takes the keys from the bar.
        if (FLit && OwnWindow(Watched) && !OwnWindow(QApplication::activeWindow())) LeaveBar();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The menu of one of the bar's items, when AObject is one.
  QMenu* BarMenu(QObject* AObject) const {
    auto* menu = qobject_cast<QMenu*>(AObject);
    return menu != nullptr && FBar->actions().contains(menu->menuAction()) ? menu : nullptr;
  }

  // The window itself or a menu of its bar, open or just closed.
  bool OwnWindow(QObject* AObject) const { return AObject != nullptr && (AObject == FWindow || BarMenu(AObject)); }

  // The bar's first item that can be chosen.
  void OpenBar() { Light(NextItem(nullptr, 1)); }

  // AItem lit: its menu opens with its first item lit, so that Return chooses what is shown
  // lit, or, without one, the bar keeps the keys while it is lit.
  void Light(QAction* AItem) {
    if (AItem == nullptr) return;
    if (QMenu* open = BarMenu(QApplication::activePopupWidget())) open->hide();
    FLit = AItem->menu() != nullptr ? nullptr : AItem;
    FBar->setActiveAction(AItem);
    if (QMenu* menu = AItem->menu())
      for (QAction* item : menu->actions())
        if (Choosable(item)) {
          menu->setActiveAction(item);
          break;
        }
  }

  // The next visible, enabled item after AFrom (ASign 1) or before it (-1), round the bar;
  // from none, the first one.
  QAction* NextItem(QAction* AFrom, int ASign) const {
    const QList<QAction*> items = FBar->actions();
    const int n = static_cast<int>(items.size());
    const int step = ASign > 0 ? 1 : n - 1;
    const int from = static_cast<int>(items.indexOf(AFrom));  // -1 for none
    for (int k = 1, i = (from + n + step) % std::max(n, 1); k <= n; ++k, i = (i + step) % n)
      if (items[i] != AFrom && Choosable(items[i]))
        return items[i];
    return nullptr;
  }

  // Nothing lit, no menu open, and the focus back where it was.
  void LeaveBar() {
    FLit = nullptr;
    if (QMenu* open = BarMenu(QApplication::activePopupWidget())) open->hide();
    // The bar's Escape puts out its item and leaves its keyboard state; without it the bar
    // would open a menu for the pointer merely passing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(FBar, &escape);
    // That state took the focus, and hands it back only in the active window.
    if (FWindow->focusWidget() == FBar && FFocus) FFocus->setFocus(Qt::MenuBarFocusReason);
  }

  // A key sent to a menu of the bar.
  bool MenuKey(QMenu& AMenu, QKeyEvent& AKey) {
    if (!AMenu.isVisible()) {
      // The window system still sends keys to a menu just closed: they are the window's.
      if (AKey.type() != QEvent::KeyPress) return false;
      QCoreApplication::sendEvent(FWindow->focusWidget() ? FWindow->focusWidget() : FWindow, &AKey);
      return true;
    }
    if (AKey.type() != QEvent::KeyPress || QApplication::activePopupWidget() != &AMenu) return false;
    switch (AKey.key()) {
      case Qt::Key_F10:
        // F10 lit the bar and a second one leaves it; Qt's menu kept it open and took the
        // keys that followed.
        if (AKey.modifiers() != Qt::NoModifier) return false;
        [[fallthrough]];
      case Qt::Key_Alt:
        // Alt leaves it too: Qt's menu closing itself on Alt destroyed its window, and the
        // keys the window system had already sent there were lost.
      case Qt::Key_Escape:
        LeaveBar();
        return true;
      case Qt::Key_Right:
        if (AMenu.activeAction() && AMenu.activeAction()->menu()) return false;  // into its submenu
        [[fallthrough]];
      case Qt::Key_Left:
        Light(NextItem(AMenu.menuAction(), AKey.key() == Qt::Key_Right ? 1 : -1));
        return true;
      default:
        return false;
    }
  }

  // A key while the keys lit an item without a menu; false lets the key through.
  bool BarKey(const QKeyEvent& AKey) {
    if (FBar->activeAction() != FLit || QApplication::activePopupWidget() != nullptr) {
      FLit = nullptr;  // put out or replaced otherwise: the keys go where the focus is
      return false;
    }
    switch (AKey.key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
        Light(NextItem(FLit, AKey.key() == Qt::Key_Right ? 1 : -1));
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: {
        QAction* item = FLit;
        LeaveBar();
        item->trigger();
        return true;
      }
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Meta:
        return false;
      default:
        // Escape, Alt, F10, or a key the bar has no use for: the bar lets go, and nothing is
        // typed.
        LeaveBar();
        return true;
    }
  }

  QWidget* FWindow;
  QMenuBar* FBar;
  bool FArmed = false;
  QPointer<QAction> FLit;  // the item without a menu that the keys lit; it has the keys
  QPointer<QWidget> FFocus;  // where the keys went before the bar took the focus
};

QAction* Item(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = Menu->addAction(QString::fromLatin1(Caption));
  a->setObjectName(QLatin1String(Name));
  return a;
}

}  // namespace

TFormMain::TFormMain(TApplicationProcessOptions Options, QWidget* Parent)
    : TFormBase<QMainWindow>(Parent),
      FHolder(Options.DeviceHolder ? *Options.DeviceHolder : LogicalDeviceWrapper()),
      FClock(Options.Clock ? *Options.Clock : DefaultClock()) {
  setObjectName(QStringLiteral("FormMain"));

  QMenuBar* menu = menuBar();
  menu->setObjectName(QStringLiteral("MainMenu"));
  MMRun = menu->addMenu(QStringLiteral("Run"));
  MMRun->setObjectName(QStringLiteral("MMRun"));
  MMRunRun = Item(MMRun, "MMRunRun", "Run");
  // Run keeps Ctrl+R wherever the focus is in the window; the device editor yields it below.
  MMRunRun->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  MMRunClearLog = Item(MMRun, "MMRunClearLog", "Clear Log");
  MMRunAbort = Item(MMRun, "MMRunAbort", "Abort");
  MMSettings = menu->addAction(QStringLiteral("Settings"));
  MMSettings->setObjectName(QStringLiteral("MMSettings"));
  MMTools = menu->addMenu(QStringLiteral("Tools"));
  MMTools->setObjectName(QStringLiteral("MMTools"));
  MMToolsImportDevice = Item(MMTools, "MMToolsImportDevice", "Import Device...");
  MMHelp = menu->addMenu(QStringLiteral("Help"));
  MMHelp->setObjectName(QStringLiteral("MMHelp"));
  MMHelpHelp = Item(MMHelp, "MMHelpHelp", "Help...");
  MMHelpAbout = Item(MMHelp, "MMHelpAbout", "About...");
  // F10 and a lone Alt open the menu bar's first menu, wherever the focus is in the window.
  new TMenuKeyFilter(this, menu);

  PGControl = new QTabWidget;
  PGControl->setObjectName(QStringLiteral("PGControl"));
  setCentralWidget(PGControl);
  TSDevice = Page(PGControl, "TSDevice", "  Device");
  TSLog = Page(PGControl, "TSLog", "LOG");

  QStatusBar* status = statusBar();
  status->setObjectName(QStringLiteral("StatusBar"));
  status->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel;
    // At least the panel's width; wider when its text needs it (a cursor in a long line).
    StatusPanels[i]->setMinimumWidth(kPanelWidths[i]);
    StatusPanels[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    status->addWidget(StatusPanels[i]);
  }
  TMRRunning = new QTimer(this);
  TMRRunning->setInterval(1000);

  // FormCreate.
  PadTabCaptions();
  FApplicationProcess = std::make_unique<TApplicationProcess>(std::move(Options));
  // Called on the server's thread: only a queued call reaches the window.
  FApplicationProcess->SetOnStateChanged(
      [this] { QMetaObject::invokeMethod(this, [this] { ProcessStateChanged(); }, Qt::QueuedConnection); });

  DeviceEditorFrame = new TFrameDeviceEditor(this);
  DeviceEditorFrame->setObjectName(QStringLiteral("DeviceEditorFrame"));
  TSDevice->layout()->addWidget(DeviceEditorFrame);
  DeviceEditorFrame->SetFileKey(QStringLiteral("DEVICE"));
  DeviceEditorFrame->SetFileExtension(QStringLiteral("txt"));
  DeviceEditorFrame->OnEditorStatusChanged = [this](TFrameKit* Sender, const QString& Text) {
    EditorStatusChanged(Sender, Text);
  };
  DeviceEditorFrame->OnFileNameChanged = [this](TFrameKit*) { UpdateCaption(); };
  DeviceEditorFrame->YieldShortcut(MMRunRun->shortcut());
  RunCommand([this] { DeviceEditorFrame->InitialLoad(); });

  LogFrame = new TFrameLog(this);
  LogFrame->setObjectName(QStringLiteral("LogFrame"));
  TSLog->layout()->addWidget(LogFrame);
  LogFrame->SetFileKey(QStringLiteral("LOG"));
  LogFrame->SetFileExtension(QStringLiteral("txt"));
  LogFrame->OnEditorStatusChanged = DeviceEditorFrame->OnEditorStatusChanged;
  LogFrame->YieldShortcut(MMRunRun->shortcut());
  RunCommand([this] { LogFrame->InitialLoad(); });
  // Entries of other threads wake the event loop, which writes them into the log frame.
  Logger().Attach(*LogFrame, [this] {
    QMetaObject::invokeMethod(this, [] { RunCommand([] { Logger().ProcessPending(); }); }, Qt::QueuedConnection);
  });

  UpdateCaption();
  TMRRunning->start();
  MMTools->menuAction()->setVisible(IniFile().ReadBool("Misc", "Tools", false));

  connect(MMRun, &QMenu::aboutToShow, this, [this] { UpdateStatus(); });
  connect(MMRunRun, &QAction::triggered, this, [this] { RunCommand([this] { RunServer(); }); });
  connect(MMRunClearLog, &QAction::triggered, this, [] { Logger().ClearLog(); });
  connect(MMRunAbort, &QAction::triggered, this, [this] { Abort(); });
  connect(MMSettings, &QAction::triggered, this, [this] { RunCommand([this] { FormPreferences().exec(); }); });
  connect(MMToolsImportDevice, &QAction::triggered, this, [this] { FormImportDevice().Restore(); });
  connect(MMHelpHelp, &QAction::triggered, this, [this] { ShowHelpContents(this); });
  connect(MMHelpAbout, &QAction::triggered, this, [this] { About(); });
  connect(TMRRunning, &QTimer::timeout, this, [this] { UpdateStatus(); });
  // The cursor panel shows the cursor of the page in view.
  connect(PGControl, &QTabWidget::currentChanged, this, [this] {
    (PGControl->currentWidget() == TSDevice ? static_cast<TFrameKit*>(DeviceEditorFrame) : LogFrame)->StatusChanged();
  });
  UpdateStatus();
}

TFormMain::~TFormMain() {
  TMRRunning->stop();
  // Nothing reaches the window from here on; then the server's thread ends (a running
  // session is aborted first).
  Logger().Detach();
  FApplicationProcess.reset();
}

app::TFormPreferences& TFormMain::FormPreferences() {
  if (!FFormPreferences) FFormPreferences = new app::TFormPreferences(this);
  return *FFormPreferences;
}

TFormImportDevice& TFormMain::FormImportDevice() {
  if (!FFormImportDevice) {
    FFormImportDevice = new TFormImportDevice(this);
    // Make device! writes the device description to the log: the log comes to the front,
    // and the window with it, over the import window that would cover it.
    FFormImportDevice->OnDeviceWritten = [this] {
      PGControl->setCurrentWidget(TSLog);
      setWindowState(windowState() & ~Qt::WindowMinimized);
      raise();
      activateWindow();
    };
  }
  return *FFormImportDevice;
}

void TFormMain::PadTabCaptions() {
  const QFontMetrics metrics(font());
  for (int i = 0; i < PGControl->count(); ++i) {
    QString caption = PGControl->tabText(i);
    for (bool front = true; metrics.horizontalAdvance(caption) < kMinTabCaptionWidth; front = !front)
      caption = front ? QLatin1Char(' ') + caption : caption + QLatin1Char(' ');
    PGControl->setTabText(i, caption);
  }
}

void TFormMain::RunServer() {
  TApplicationProcessJob job;
  job.Kind = tjRunServer;
  RunJob(job);
}

void TFormMain::RunJob(const TApplicationProcessJob& Job) {
  TApplicationProcessJob job = Job;
  switch (DeviceEditorFrame->SaveQuery()) {
    case TFrameKit::saCancelled: return;
    case TFrameKit::saNotSaved:
      // The user asked for the save and did not get it: the session's log tells what it serves.
      job.Note = QStringLiteral("*** %1 file not saved; Run uses the text in the editor")
                     .arg(DeviceEditorFrame->FileKey())
                     .toStdString();
      break;
    default: break;
  }
  std::unique_ptr<TSequence> device;
  try {
    device = TMiscHelpers::MakeLogicalDevice(DeviceEditorFrame->Text().toStdString());
    // Checked before it is installed: a rejected device must never be served or ticked,
    // and the device served until now stays.
    TLogicalDeviceHelper::CheckDuplicateInstanceIds(*device);
  } catch (const EXMLError& e) {
    PGControl->setCurrentWidget(TSDevice);
    DeviceEditorFrame->GotoPosAndFocus(e.PosX, e.PosY);
    // The place follows the text as the status panel shows the caret there: column and line,
    // both from 0, in the editor's own columns.
    const QPoint at = DeviceEditorFrame->KitView().CursorPos();
    MessageDlg(this, QStringLiteral("%1 (%2:%3)").arg(QString::fromUtf8(e.what())).arg(at.x()).arg(at.y()), mtError,
               mbOK);
    return;
  }
  FHolder.SetLogicalDevice(std::move(device));
  PGControl->setCurrentWidget(TSLog);
  Logger().SetMaxLogSize(TFormPreferences::GetMaxLogSize());
  FApplicationProcess->Run(job);
}

void TFormMain::Abort() { AbortRequested = true; }

void TFormMain::UpdateStatus() {
  const TApplicationProcessState state = FApplicationProcess->State();
  QString text = QString::fromLatin1(TApplicationProcess::StateString(state));
  if (state != isIdle)
    text += QLatin1Char(' ') +
            QString::fromStdString(MsToElapsedText(FClock.NowMs() - FApplicationProcess->StateChangeTick(), false));
  StatusPanels[0]->setText(text);
  StatusPanels[1]->clear();
  // Also kept current for the shortcut, which works without opening the menu.
  MMRunRun->setEnabled(state == isIdle);
  MMRunAbort->setEnabled(state != isIdle);
}

void TFormMain::ProcessStateChanged() {
  // What the session logged before it changed state is shown first.
  RunCommand([] { Logger().ProcessPending(); });
  UpdateStatus();
  if (ForcedCloseRequested && FApplicationProcess->State() == isIdle) {
    ForcedCloseRequested = false;
    close();
  }
}

void TFormMain::EditorStatusChanged(TFrameKit* Sender, const QString& Text) {
  for (QWidget* w = Sender; w; w = w->parentWidget()) {
    if (PGControl->indexOf(w) < 0) continue;
    if (PGControl->currentWidget() == w) StatusPanels[2]->setText(Text);
    return;
  }
}

void TFormMain::UpdateCaption() {
  setWindowTitle(QStringLiteral("%1 - [%2] %3")
                     .arg(QString::fromLatin1(kProductName))
                     .arg(InstanceNr())
                     .arg(QFileInfo(DeviceEditorFrame->CurrentFileName()).fileName()));
}

void TFormMain::ReadWriteMainState(bool Write) {
  TIniFile& ini = IniFile();
  for (const QPointer<QWidget>& form : FloatingForms) {
    if (!form) continue;
    const std::string section = form->objectName().toStdString();
    if (Write) ini.WriteBool(section, "Visible", form->isVisible());
    else form->setVisible(ini.ReadBool(section, "Visible", false));
  }
  const std::string section = objectName().toStdString();
  if (Write) ini.WriteInteger(section, "0", PGControl->currentIndex());
  else PGControl->setCurrentIndex(ini.ReadInteger(section, "0", 0));
  const QString lastLog = QString::fromStdString(LastLogFileName());
  if (lastLog.isEmpty()) return;
  if (Write) LogFrame->SaveToFile(lastLog);
  else if (QFileInfo(lastLog).isFile()) LogFrame->LoadFromFile(lastLog);
}

void TFormMain::FormShow() {
  RunCommand([this] { ReadWriteMainState(false); });
  // The keyboard starts in the text of the page in view, not on the page tabs.
  TFrameKit* frame = PGControl->currentWidget() == TSLog ? static_cast<TFrameKit*>(LogFrame) : DeviceEditorFrame;
  frame->KitView().Widget()->setFocus();
}

bool TFormMain::FormCloseQuery() {
  // Confirmed already: the window closes once the session has ended.
  if (ForcedCloseRequested && FApplicationProcess->State() == isRunning) return false;
  // The save question first; Cancel, or a save that failed, ends the close.
  const bool answered = FAnsweredText && *FAnsweredText == DeviceEditorFrame->Text();
  FAnsweredText.reset();
  if (!answered && !DeviceEditorFrame->CloseQuery()) return false;
  if (FApplicationProcess->State() != isRunning) return true;
  if (MessageDlg(this, QStringLiteral("Server is running, close anyway?"), mtConfirmation, mbYes | mbNo) != mrYes)
    return false;
  // The session may have ended while the question was open: no state change is left to wait for.
  if (FApplicationProcess->State() != isRunning) return true;
  ForcedCloseRequested = true;
  FAnsweredText = DeviceEditorFrame->Text();
  Abort();
  return false;
}

void TFormMain::FormClose() {
  if (FApplicationProcess->State() == isRunning) Abort();
  ReadWriteMainState(true);
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  bool canClose = false;
  RunCommand([&] { canClose = FormCloseQuery(); });
  if (!canClose) {
    Event->ignore();
    return;
  }
  RunCommand([this] { FormClose(); });
  Event->accept();
}

void TFormMain::About() {
  Prompter().MessageBox(this, QStringLiteral("About"),
                        QStringLiteral("%1 %2\nDLMS/COSEM server simulator").arg(QString::fromLatin1(kProductName),
                                                                                  QStringLiteral("(FREE) 101")),
                        mtCustom, mbOK);
}

}  // namespace zv
