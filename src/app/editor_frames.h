// The editor frames: a frame around one editor view with its popup menu, file dialogs and
// the last file of its kind; the read-only log pane the logger writes into; and the device
// editor.
#pragma once
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QFrame>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/prompter.h"
#include "foundation/logger.h"

class QAction;
class QMenu;

namespace zv {

class TFrameView;
struct TKitEditSearchDlgOptions;

class TFrameKit : public QFrame {
 public:
  explicit TFrameKit(QWidget* Owner = nullptr);
  ~TFrameKit() override;

  // The kind of file ("DEVICE", "LOG"; empty in the import window): the key of the last
  // file in "LastFiles" and part of the dialogs' titles and questions.
  QString FileKey() const { return FFileKey; }
  void SetFileKey(const QString& Key) { FFileKey = Key; }
  QString CurrentFileName() const { return FCurrentFileName; }
  QString FileExtension() const { return FFileExtension; }
  // Sets the filter of both file dialogs.
  void SetFileExtension(const QString& Extension);

  // After CurrentFileName changed.
  std::function<void(TFrameKit* Sender)> OnFileNameChanged;
  // "column:line" of the cursor, after each change of the view's status, a load and a
  // clear; a blank and the encoding's name follow when the text is not UTF-8.
  std::function<void(TFrameKit* Sender, const QString& Text)> OnEditorStatusChanged;

  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  QString Text() const;
  QStringList Lines() const;

  // Append behind the last line; the view follows when the end of the text was in view.
  // The lines reach the view together when the event loop next runs (or before anything
  // else uses the view), so that a burst of log entries costs one edit of the view.
  void AddLine(const QString& S);
  void AddLines(const QStringList& List);
  void AddLines(const std::vector<std::string>& List);
  // Empties the text without undo; the text then belongs to no file.
  void Clear();
  // What came of the question whether to save a modified text: saSaved also when there was
  // nothing to save; saNo the user's No; saNotSaved a save the user asked for that wrote
  // nothing (No to the question whether to save as UTF-8, see StoreFile); saCancelled Cancel
  // of either question or of the file dialog.
  enum TSaveAnswer { saSaved, saNo, saNotSaved, saCancelled };
  TSaveAnswer SaveQuery();
  // True when the text may go: saved, unchanged, or No. A save the user asked for and did not
  // get keeps the text, as Cancel does.
  bool CloseQuery();
  virtual void LoadFromFile(const QString& FileName);
  // CurrentFileName stays. A character the text's encoding has no bytes for raises
  // EKitEditUnencodable; nothing is written then.
  void SaveToFile(const QString& FileName);
  // Loads the last file of FileKey when it exists.
  void InitialLoad();
  // Y: 1-based line, X: 0-based column in characters. Opens every fold and puts the cursor
  // there, focused.
  void GotoPosAndFocus(int X, int Y);
  void UnfoldAll();
  void FoldChildsAtCursor();
  void SetSytaxScheme(const std::vector<std::string>& List);
  void SetColorsScheme(const std::vector<std::string>& List);
  // A new item at the end of the popup menu ("-" makes a separator).
  QAction* AddMenuItem(const QString& Caption);
  // Search... (Ctrl+F) and Replace... (Ctrl+R) are the frame's own keys while the editor has
  // the focus, ahead of the window's shortcuts. Yielding a key leaves it to the window (its
  // item keeps its command but no longer shows the key).
  void YieldShortcut(const QKeySequence& Key);

  // Tells OnEditorStatusChanged where the cursor is (and the encoding, when not UTF-8).
  void StatusChanged();

  int LineCount() const;
  // Appended lines the view has yet to take in.
  qsizetype PendingLines() const { return FPending.size(); }

  // The editor: the view with its document and widget.
  TFrameView& KitView() { return View(); }
  const TFrameView& KitView() const { return View(); }

  // The popup menu. An item whose data (its tag) is an integer above 0 is always disabled.
  QMenu* PopUpMenu;
  QAction *PMUndo, *PMRedo, *PMCut, *PMCopy, *PMPaste, *PMDelete, *PMSelecteAll, *PMIndent, *PMUnindent,
      *PMSearch, *PMReplace, *PMNew, *PMLoad, *PMSave, *PMSaveAs;
  TFileDialog SaveDialog, OpenDialog;

 protected:
  void SetCurrentFileName(const QString& FileName);
  enum TStoreResult { srSaved, srNotSaved, srCancelled };
  // Save as (AskName) or save; srCancelled also when the user cancelled the file dialog. A
  // file that was not written is not the text's file.
  TStoreResult SaveFile(bool AskName);
  // Writes the text to CurrentFileName and makes it the last file of its kind. A text its
  // encoding cannot hold is not written: the cursor goes to the first character without
  // bytes and the user is asked whether to save the file as UTF-8 instead (Yes), to leave
  // it unsaved (No) or to cancel what the save was for (Cancel).
  TStoreResult StoreFile();
  // "not found", or where the search stopped (with the count of a replace-all).
  void NotFound(bool AReplaceAll = false);
  void SearchAgain();

 private:
  void FontChanged();
  void KeyUp(int Key);
  QAction* FrameCommand(const QKeySequence& Key) const;
  void UpdateItems();
  void LoadClick();
  // Puts the cursor on the character at Offset (opening a fold that hides it) and names
  // it with its line and column as the status shows them.
  QString PointAtCharacter(int Offset);
  void SearchClick();
  void ReplaceClick();

  // The view with every appended line in it.
  TFrameView& View() const {
    Flush();
    return *FView;
  }
  // Appends the first Most waiting lines to the view.
  void Flush(qsizetype Most = std::numeric_limits<qsizetype>::max()) const;
  void PostFlush();

  std::unique_ptr<TFrameView> FView;
  QList<QKeySequence> FYielded;  // the window's keys
  mutable QStringList FPending;  // appended, not yet in the view
  bool FFlushPosted = false;
  // Kept between searches: the histories, the options and what the dialog did last.
  std::unique_ptr<TKitEditSearchDlgOptions> FSearchOptions;
  QString FFileKey, FCurrentFileName, FFileExtension;
};

// The read-only log pane; the logger's entries arrive here on the GUI thread.
class TFrameLog : public TFrameKit, public ILogSink {
 public:
  explicit TFrameLog(QWidget* Owner = nullptr);

  // The log is the program's own and is saved as UTF-8: a last log that came in another
  // encoding keeps every character, whatever the session adds to it.
  void LoadFromFile(const QString& FileName) override;

  // ILogSink.
  void Clear() override { TFrameKit::Clear(); }
  void AppendLines(const std::vector<std::string>& Lines) override;
  int LineCount() const override;
};

// The device-description editor: the device syntax scheme, its colours and fold commands.
class TFrameDeviceEditor : public TFrameKit {
 public:
  explicit TFrameDeviceEditor(QWidget* Owner = nullptr);
};

}  // namespace zv
