#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QListWidget>
#include <QPalette>
#include <QRadioButton>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/editor_frames.h"
#include "app/frame_view.h"
#include "app/last_files.h"
#include "app/shell_test_support.h"
#include "foundation/logger.h"
#include "kit/editor/qt/find_dialog.h"
#include "kit/editor/qt/qt_completion_popup.h"
#include "kit/editor/scheme_collections.h"
#include "platform/clock.h"
#include "support/full_folder.h"
#include "support/test_server.h"

namespace zv {
namespace {

class FramesTest : public ShellTest {
 protected:
  std::string Path(const char* Name) { return (ConfigFolder / Name).string(); }
  static void Write(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }
  // The frame on screen with room for a few lines.
  template <class TFrame>
  static TFrame* Shown() {
    auto* frame = new TFrame;
    frame->resize(300, 160);
    frame->show();
    QApplication::processEvents();
    return frame;
  }
  static QStringList Numbered(int From, int Count) {
    QStringList lines;
    for (int i = From; i < From + Count; ++i) lines << QStringLiteral("line %1").arg(i);
    return lines;
  }
  static void Type(TFrameKit& Frame, const QString& Text) { QTest::keyClicks(Frame.KitView().Widget(), Text); }
  // Any character, as a keyboard layout gives it (keyClicks takes Latin-1 only).
  static void TypeUnicode(TFrameKit& Frame, const QString& Text) {
    for (const QChar c : Text)
      QTest::sendKeyEvent(QTest::Click, Frame.KitView().Widget(), Qt::Key_unknown, QString(c), {});
  }
};

TEST_F(FramesTest, AddLineFollowsOnlyAnEndThatIsInView) {
  TFrameKit* frame = Shown<TFrameKit>();
  auto endInView = [&] { return frame->KitView().TopLine() + frame->KitView().LinesOnScreen() >= frame->LineCount(); };
  frame->AddLines(Numbered(0, 100));
  EXPECT_EQ(frame->LineCount(), 100);
  EXPECT_TRUE(endInView());  // followed to the end
  frame->AddLine(QStringLiteral("one more"));
  QApplication::processEvents();  // appended lines reach the view with the event loop
  EXPECT_TRUE(endInView());
  EXPECT_EQ(frame->Lines().back(), QStringLiteral("one more"));

  frame->KitView().ScrollTo(0, 0);  // the user looks at the start
  ASSERT_EQ(frame->KitView().TopLine(), 0);
  frame->AddLines(Numbered(100, 50));
  EXPECT_EQ(frame->LineCount(), 151);
  QApplication::processEvents();
  EXPECT_EQ(frame->KitView().TopLine(), 0);
  EXPECT_EQ(frame->Lines()[150], QStringLiteral("line 149"));
}

TEST_F(FramesTest, TheLogFrameIsReadOnlyAndNeverOffersLoadOrReplace) {
  TFrameLog* log = Shown<TFrameLog>();
  log->AddLine(QStringLiteral("something"));
  emit log->PopUpMenu->aboutToShow();
  EXPECT_TRUE(log->ReadOnly());
  for (QAction* a : {log->PMLoad, log->PMReplace, log->PMDelete, log->PMIndent, log->PMUnindent, log->PMNew,
                     log->PMSave, log->PMUndo, log->PMPaste})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  for (QAction* a : {log->PMSearch, log->PMSelecteAll, log->PMSaveAs}) EXPECT_TRUE(a->isEnabled());
  // A file name makes Save possible; Load and Replace stay off.
  const std::string file = Path("log.txt");
  Write(file, "old log\n");
  log->LoadFromFile(QString::fromStdString(file));
  emit log->PopUpMenu->aboutToShow();
  EXPECT_TRUE(log->PMSave->isEnabled());
  EXPECT_FALSE(log->PMLoad->isEnabled());
  EXPECT_FALSE(log->PMReplace->isEnabled());
  // Typing changes nothing.
  Type(*log, QStringLiteral("xyz"));
  EXPECT_EQ(log->Text(), QStringLiteral("old log\n"));
}

// A right click on the text moves the cursor there (outside the selection) and opens the
// popup, its items enabled as the view allows.
TEST_F(FramesTest, ARightClickOpensThePopupAtTheText) {
  TFrameKit* frame = Shown<TFrameKit>();
  frame->AddLines(QStringList{"alpha", "beta"});
  TKitEditView& view = frame->KitView().View();
  auto* area = static_cast<QAbstractScrollArea*>(frame->KitView().Widget());
  // Where column 2 of line 1 is on screen.
  bool hidden = false;
  const TKitRect cell = view.ScrollPosToClient({2, 1}, hidden);
  ASSERT_FALSE(hidden);
  const QPoint at(cell.Left + 1, cell.Top + 1);
  auto rightClick = [&] {
    bool shown = false, copy = false;
    QTimer::singleShot(0, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      shown = popup == frame->PopUpMenu;
      copy = frame->PMCopy->isEnabled();
      if (popup) popup->close();
    });
    // As the window system has it: the press, the menu event, then the release.
    QTest::mousePress(area->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, area->viewport()->mapToGlobal(at));
    QApplication::sendEvent(area->viewport(), &menu);
    QTest::mouseRelease(area->viewport(), Qt::RightButton, {}, at);
    EXPECT_TRUE(shown);
    return copy;
  };
  EXPECT_FALSE(rightClick());  // nothing selected
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(2, 1));
  // Inside the selection the cursor stays and the selection with it.
  frame->PMSelecteAll->trigger();
  const QPoint end = frame->KitView().CursorPos();
  EXPECT_TRUE(rightClick());
  EXPECT_EQ(frame->KitView().CursorPos(), end);
  EXPECT_EQ(ToQString(view.SelectedText()), frame->Text());
}

TEST_F(FramesTest, CloseQueryAsksWithTheFileKey) {
  const QString file = QString::fromStdString(Path("device.txt"));
  struct TCase {
    const char* Name;
    std::vector<TModalResult> Answers;
    bool FileChosen;
    bool Result, Saved;
  } cases[] = {
      {"No keeps the text unsaved", {mrNo}, false, true, false},
      {"Cancel", {mrCancel}, false, false, false},
      {"Yes, then the save dialog is cancelled", {mrYes}, false, false, false},
      {"Yes and a file", {mrYes}, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(file.toStdString());
    WriteLastFile(QStringLiteral("DEVICE"), QString());
    TFrameKit frame;
    frame.SetFileKey(QStringLiteral("DEVICE"));
    frame.SetFileExtension(QStringLiteral("txt"));
    EXPECT_TRUE(frame.CloseQuery());  // nothing changed: no question
    Type(frame, QStringLiteral("<LogicalDevice>"));
    Prompter.Messages.clear();
    Prompter.FileDialogs.clear();
    Prompter.MessageAnswers.assign(c.Answers.begin(), c.Answers.end());
    Prompter.FileAnswer.reset();
    if (c.FileChosen) Prompter.FileAnswer = file;
    EXPECT_EQ(frame.CloseQuery(), c.Result);
    ASSERT_EQ(Prompter.Messages.size(), 1u);
    EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("DEVICE file not saved, save?"));
    EXPECT_EQ(Prompter.Messages[0].Buttons, mbYes | mbNo | mbCancel);
    if (c.Answers[0] == mrYes) {
      ASSERT_EQ(Prompter.FileDialogs.size(), 1u);
      EXPECT_EQ(Prompter.FileDialogs[0].Title, QStringLiteral("Save DEVICE file"));
      EXPECT_EQ(Prompter.FileDialogs[0].Filter, QStringLiteral("*.txt|*.txt"));
      EXPECT_TRUE(Prompter.FileDialogs[0].OverwritePrompt);
    }
    EXPECT_EQ(std::filesystem::exists(file.toStdString()), c.Saved);
    if (c.Saved) {
      EXPECT_EQ(test::ReadFile(file.toStdString()), "<LogicalDevice>");
      EXPECT_EQ(frame.CurrentFileName(), file);
      EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), file);
      Prompter.Messages.clear();
      EXPECT_TRUE(frame.CloseQuery());
      EXPECT_TRUE(Prompter.Messages.empty());
    }
  }
}

TEST_F(FramesTest, NewAsksFirstAndCancelKeepsTheText) {
  TFrameKit frame;
  frame.SetFileKey(QStringLiteral("DEVICE"));
  Type(frame, QStringLiteral("abc"));
  Prompter.MessageAnswers = {mrCancel};
  frame.PMNew->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("DEVICE file not saved, save?"));
  EXPECT_EQ(frame.Text(), QStringLiteral("abc"));
  Prompter.MessageAnswers = {mrNo};
  frame.PMNew->trigger();
  EXPECT_EQ(frame.Text(), QString());
}

TEST_F(FramesTest, PopupSaveStoresTheFileAsSaveAsDoes) {
  const std::string file = Path("meter.txt");
  Write(file, "first\r\nsecond\r\n");
  TFrameKit frame;
  frame.SetFileKey(QStringLiteral("DEVICE"));
  int changes = 0;
  frame.OnFileNameChanged = [&](TFrameKit*) { ++changes; };
  // Load... starts at the last file and loads the chosen one.
  WriteLastFile(QStringLiteral("DEVICE"), QStringLiteral("/data/devices/last.txt"));
  Prompter.FileAnswer = QString::fromStdString(file);
  frame.PMLoad->trigger();
  ASSERT_EQ(Prompter.FileDialogs.size(), 1u);
  EXPECT_EQ(Prompter.FileDialogs[0].Title, QStringLiteral("Open DEVICE file"));
  EXPECT_EQ(Prompter.FileDialogs[0].FileName, QStringLiteral("last.txt"));
  EXPECT_EQ(Prompter.FileDialogs[0].InitialDir, QStringLiteral("/data/devices"));
  EXPECT_EQ(frame.CurrentFileName(), QString::fromStdString(file));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(frame.Lines(), (QStringList{"first", "second", ""}));

  WriteLastFile(QStringLiteral("DEVICE"), QString());
  frame.KitView().SetCursor(0, 2);
  Type(frame, QStringLiteral("third"));
  emit frame.PopUpMenu->aboutToShow();
  ASSERT_TRUE(frame.PMSave->isEnabled());
  frame.PMSave->trigger();
  // The line breaks stay as the file had them; the text is no longer modified and is the
  // last file of its kind.
  EXPECT_EQ(test::ReadFile(file), "first\r\nsecond\r\nthird");
  EXPECT_EQ(ReadLastFile(QStringLiteral("DEVICE")), QString::fromStdString(file));
  Prompter.Messages.clear();
  EXPECT_TRUE(frame.CloseQuery());
  EXPECT_TRUE(Prompter.Messages.empty());
}

// A save that does not fit on the disk: the file keeps its old content, no half-written file
// is left, the editor keeps its text, its modified state and the file it belongs to, and the
// message names the file and the reason. Once there is room the same Save goes through.
TEST_F(FramesTest, ASaveOnAFullDiskKeepsTheFileAndTheText) {
  test::TFullFolder full(ConfigFolder / "full");
  const std::string file = full.File("device.txt");
  Write(file, "<LogicalDevice>\r\n");
  TFrameDeviceEditor frame;
  frame.SetFileKey(QStringLiteral("DEVICE"));
  frame.LoadFromFile(QString::fromStdString(file));
  Type(frame, QStringLiteral("<!-- typed -->"));
  frame.KitView().Document().Insert(0, TKitString(20000, u' '));  // more than the room left
  const QString typed = frame.Text();
  full.Fill(4096);  // the settings still fit
  const std::string reason = std::strerror(full.Error());

  frame.PMSave->trigger();
  Prompter.FileAnswer = QString::fromStdString(full.File("other.txt"));
  frame.PMSaveAs->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 2u);
  EXPECT_EQ(Prompter.Messages[0].Type, mtError);
  EXPECT_EQ(Prompter.Messages[0].Text, QString::fromStdString("Stream write error: " + file + ": " + reason));
  EXPECT_EQ(Prompter.Messages[1].Text,
            QString::fromStdString("Stream write error: " + full.File("other.txt") + ": " + reason));
  EXPECT_EQ(test::ReadFile(file), "<LogicalDevice>\r\n");
  EXPECT_EQ(full.Names(), std::vector<std::string>{"device.txt"});
  EXPECT_EQ(frame.Text(), typed);
  EXPECT_TRUE(frame.KitView().Document().Modified());
  EXPECT_EQ(frame.CurrentFileName(), QString::fromStdString(file));

  full.MakeRoom();
  frame.PMSave->trigger();
  EXPECT_EQ(Prompter.Messages.size(), 2u);
  EXPECT_EQ(QString::fromStdString(test::ReadFile(file)), typed);
  EXPECT_FALSE(frame.KitView().Document().Modified());
}

// A description written with Windows tools (not UTF-8) loads without a replaced byte, the
// status names its encoding, and Save writes every byte the user did not touch back as it
// came. A UTF-8 file, with its mark or without, and a new text are UTF-8 and say nothing.
TEST_F(FramesTest, TheDeviceEditorSavesAFileBackInTheEncodingItCameIn) {
  TFrameDeviceEditor* editor = Shown<TFrameDeviceEditor>();
  editor->SetFileKey(QStringLiteral("DEVICE"));
  QString status;
  editor->OnEditorStatusChanged = [&](TFrameKit*, const QString& Text) { status = Text; };
  struct Row {
    const char* name;
    std::string first, rest;  // the user types between them
    QString status;
  } rows[] = {
      {"windows-1252", "<Data>\r\n", "  <!-- Z\xE4hler \x80 \x81 -->\r\n</Data>\r\n", QStringLiteral("2:1 Windows-1252")},
      {"utf8", "<Data>\r\n", "  <!-- Z\xC3\xA4hler \xE2\x82\xAC -->\r\n</Data>", QStringLiteral("2:1")},
      {"utf8 with mark", "\xEF\xBB\xBF<Data>\n", "</Data>\n", QStringLiteral("2:1")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = Path("device.txt");
    Write(file, r.first + r.rest);
    editor->LoadFromFile(QString::fromStdString(file));
    EXPECT_EQ(editor->Text().indexOf(QChar(0xFFFD)), -1);
    editor->KitView().SetCursor(0, 1);
    Type(*editor, QStringLiteral("ab"));
    EXPECT_EQ(status, r.status);
    editor->SaveToFile(QString::fromStdString(file));
    EXPECT_EQ(test::ReadFile(file), r.first + "ab" + r.rest);
  }
  // The Windows-1252 file again, then a new text: UTF-8.
  Write(Path("device.txt"), "\xE4");
  editor->LoadFromFile(QString::fromStdString(Path("device.txt")));
  EXPECT_EQ(status, QStringLiteral("0:0 Windows-1252"));
  editor->Clear();
  EXPECT_EQ(status, QStringLiteral("0:0"));
  editor->KitView().Document().Insert(0, u"\u00E4");
  editor->SaveToFile(QString::fromStdString(Path("new.txt")));
  EXPECT_EQ(test::ReadFile(Path("new.txt")), "\xC3\xA4");
}

// A description with LF line ends (as most files written on Linux) stays LF when a line is
// typed into it; a new text after it is CR LF.
TEST_F(FramesTest, TheDeviceEditorKeepsTheLineEndsOfItsFile) {
  // Deleted before the test's sweep of the windows, which may take its completion popup first.
  std::unique_ptr<TFrameDeviceEditor> editor(Shown<TFrameDeviceEditor>());
  editor->SetFileKey(QStringLiteral("DEVICE"));
  const std::string file = Path("device.txt");
  Write(file, "<LogicalDevice>\n</LogicalDevice>\n");
  editor->LoadFromFile(QString::fromStdString(file));
  editor->KitView().SetCursor(15, 0);
  QTest::keyClick(editor->KitView().Widget(), Qt::Key_Return);
  Type(*editor, QStringLiteral("// my note"));
  editor->SaveToFile(QString::fromStdString(file));
  EXPECT_EQ(test::ReadFile(file), "<LogicalDevice>\n// my note\n</LogicalDevice>\n");
  editor->Clear();
  Type(*editor, QStringLiteral("a"));
  QTest::keyClick(editor->KitView().Widget(), Qt::Key_Return);
  Type(*editor, QStringLiteral("b"));
  editor->SaveToFile(QString::fromStdString(Path("new.txt")));
  EXPECT_EQ(test::ReadFile(Path("new.txt")), "a\r\nb");
}

// The characters AltGr gives reach the device description however the desktop reports
// AltGr, also those without a key of their own in the editor's bindings (the euro sign).
TEST_F(FramesTest, TheDeviceEditorTypesWhatAltGrGives) {
  std::unique_ptr<TFrameDeviceEditor> editor(Shown<TFrameDeviceEditor>());
  QWidget* widget = editor->KitView().Widget();
  const auto altGr = Qt::GroupSwitchModifier;
  QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(0x20AC), QString(QChar(0x20AC)), altGr);
  QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_mu, QString(QChar(0xB5)), Qt::ControlModifier | Qt::AltModifier);
  QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_multiply, QString(QChar(0xD7)), altGr | Qt::ShiftModifier);
  QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_BraceLeft, QStringLiteral("{"), altGr);
  QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_twosuperior, QString(QChar(0xB2)), {});
  EXPECT_EQ(editor->Text(), QString::fromUtf16(u"\u20AC\u00B5\u00D7{\u00B2"));
}

// A character the file's Windows-1252 has no byte for, typed into a description (here in
// a comment inside a folded block), is never saved as "?". Save asks first, with the cursor
// on the character and its line and column as the status shows them: Cancel and No write
// nothing and keep the text and its modified state, Yes saves the file as UTF-8, which the
// status then shows and later saves keep without asking. Save as... with No leaves the new
// name unused.
TEST_F(FramesTest, ACharacterWindows1252LacksIsSavedAsUTF8OnlyWhenTheUserSaysSo) {
  TFrameDeviceEditor* editor = Shown<TFrameDeviceEditor>();
  editor->SetFileKey(QStringLiteral("DEVICE"));
  QString status;
  editor->OnEditorStatusChanged = [&](TFrameKit*, const QString& Text) { status = Text; };
  TKitEditView& view = editor->KitView().View();
  const std::string file = Path("device.txt"), other = Path("other.txt");
  const std::string head = "<LogicalDevice>\r\n  <COSEMObjectList Qty=\"AUTO\" >\r\n    <!-- Z\xE4hler",
                    tail = " -->\r\n  </COSEMObjectList>\r\n</LogicalDevice>\r\n";
  const QString question = QStringLiteral(
      "The character \"\u03A9\" (U+03A9) at line 2, column 15 cannot be written in Windows-1252.\n"
      "Save the file as UTF-8 instead?");
  const std::string utf8 = "<LogicalDevice>\r\n  <COSEMObjectList Qty=\"AUTO\" >\r\n    <!-- Z\xC3\xA4hler"
                           "\xCE\xA9\xD0\x96\xE2\x82\xAC" + tail;
  const struct {
    const char* name;
    bool saveAs;
    TModalResult answer;
  } rows[] = {
      {"Save, Cancel", false, mrCancel}, {"Save, No", false, mrNo}, {"Save, Yes", false, mrYes},
      {"Save as, No", true, mrNo},       {"Save as, Yes", true, mrYes},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Write(file, head + tail);
    std::filesystem::remove(other);
    editor->LoadFromFile(QString::fromStdString(file));
    editor->KitView().SetCursor(15, 2);
    TypeUnicode(*editor, QStringLiteral("\u03A9\u0416\u20AC"));
    const QString typed = editor->Text();
    ASSERT_EQ(typed, QString::fromStdString(utf8));
    view.FoldAllIn(-1, false);
    ASSERT_FALSE(view.IsLineStartVisible(2));
    editor->KitView().SetCursor(0, 0);
    Prompter.Messages.clear();
    Prompter.MessageAnswers = {row.answer};
    Prompter.FileAnswer = QString::fromStdString(other);
    (row.saveAs ? editor->PMSaveAs : editor->PMSave)->trigger();

    ASSERT_EQ(Prompter.Messages.size(), 1u);
    EXPECT_EQ(Prompter.Messages[0].Text, question);
    EXPECT_EQ(Prompter.Messages[0].Type, mtConfirmation);
    EXPECT_EQ(Prompter.Messages[0].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(editor->Text(), typed);
    EXPECT_EQ(editor->KitView().Document().Modified(), row.answer != mrYes);
    const std::string& saved = row.saveAs ? other : file;
    if (row.answer == mrYes) {
      EXPECT_EQ(test::ReadFile(saved), utf8);
      EXPECT_EQ(status, QStringLiteral("15:2"));
      EXPECT_EQ(editor->KitView().Document().CodePage(), 65001);
      EXPECT_EQ(editor->CurrentFileName(), QString::fromStdString(saved));
      // Saved as UTF-8 from now on, without a question.
      editor->KitView().Document().Insert(0, u"\u0411");
      editor->PMSave->trigger();
      EXPECT_EQ(Prompter.Messages.size(), 1u);
      EXPECT_EQ(test::ReadFile(saved), "\xD0\x91" + utf8);
    } else {
      // The cursor is on the character, the status counts as the question does.
      EXPECT_EQ(status, QStringLiteral("15:2 Windows-1252"));
      EXPECT_EQ(test::ReadFile(file), head + tail);
      EXPECT_FALSE(std::filesystem::exists(other));
      EXPECT_EQ(editor->CurrentFileName(), QString::fromStdString(file));
    }
  }

  // A surrogate without its partner has no bytes in UTF-8 either: nothing to ask.
  editor->Clear();
  editor->KitView().Document().Insert(0, u"ab\r\nc");
  editor->KitView().Document().Insert(4, TKitString(1, char16_t(0xD800)));
  std::filesystem::remove(other);
  Prompter.Messages.clear();
  Prompter.FileAnswer = QString::fromStdString(other);
  editor->PMSaveAs->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text,
            QStringLiteral("The character U+D800 at line 1, column 0 cannot be written in UTF-8."));
  EXPECT_EQ(Prompter.Messages[0].Type, mtError);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(editor->CurrentFileName(), QString());
}

// Asked whether to save before the text goes, Yes meets the UTF-8 question: Yes saves the file
// as UTF-8 and the text may go. Its No writes nothing: a save the user asked for and did not
// get, so CloseQuery fails and New keeps the text, as after Cancel; SaveQuery tells it from
// Cancel and from No to the first question, which lets the text go unsaved.
TEST_F(FramesTest, ASaveAskedForAndNotGotKeepsTheText) {
  const std::string file = Path("device.txt");
  const std::string old = "<a>\xE4</a>", utf8 = "<a>\xC3\xA4\xCE\xA9</a>";
  const struct {
    const char* name;
    std::deque<TModalResult> answers;
    TFrameKit::TSaveAnswer answer;
    bool goes, saved;
  } rows[] = {
      {"Yes, Cancel", {mrYes, mrCancel}, TFrameKit::saCancelled, false, false},
      {"Yes, No", {mrYes, mrNo}, TFrameKit::saNotSaved, false, false},
      {"Yes, Yes", {mrYes, mrYes}, TFrameKit::saSaved, true, true},
      {"No", {mrNo}, TFrameKit::saNo, true, false},
  };
  enum TTrigger { tSaveQuery, tCloseQuery, tNew };
  const char* const triggerNames[] = {"SaveQuery", "CloseQuery", "New"};
  for (const TTrigger trigger : {tSaveQuery, tCloseQuery, tNew}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << triggerNames[trigger] << ": " << row.name);
      Write(file, old);
      TFrameKit frame;
      frame.SetFileKey(QStringLiteral("DEVICE"));
      frame.LoadFromFile(QString::fromStdString(file));
      frame.KitView().SetCursor(4, 0);
      TypeUnicode(frame, QStringLiteral("\u03A9"));
      const QString typed = frame.Text();
      Prompter.Messages.clear();
      Prompter.MessageAnswers = row.answers;
      switch (trigger) {
        case tSaveQuery: EXPECT_EQ(frame.SaveQuery(), row.answer); break;
        case tCloseQuery: EXPECT_EQ(frame.CloseQuery(), row.goes); break;
        case tNew: frame.PMNew->trigger(); break;
      }
      ASSERT_EQ(Prompter.Messages.size(), row.answers.size());
      EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("DEVICE file not saved, save?"));
      if (row.answers.size() > 1) {
        EXPECT_TRUE(Prompter.Messages[1].Text.endsWith(QStringLiteral("Save the file as UTF-8 instead?")));
      }
      EXPECT_EQ(test::ReadFile(file), row.saved ? utf8 : old);
      if (trigger == tNew && row.goes) {
        EXPECT_EQ(frame.Text(), QString());
        continue;
      }
      EXPECT_EQ(frame.Text(), typed);
      EXPECT_EQ(frame.KitView().Document().Modified(), !row.saved);
      EXPECT_EQ(frame.CurrentFileName(), QString::fromStdString(file));
    }
  }
}

// The log keeps a last log that is not UTF-8 character by character, and what the session
// adds, whatever it is, is saved with it as UTF-8, its lines ending as the last log's.
TEST_F(FramesTest, TheLogIsSavedAsUTF8) {
  const std::string file = Path("LastLog.txt");
  Write(file, "STARTED Z\xE4hler\n");
  TFrameLog log;
  QString status;
  log.OnEditorStatusChanged = [&](TFrameKit*, const QString& Text) { status = Text; };
  log.LoadFromFile(QString::fromStdString(file));
  EXPECT_EQ(status, QStringLiteral("0:0"));
  log.AddLine(QStringLiteral("\u03A9 \u20AC"));
  log.SaveToFile(QString::fromStdString(file));
  EXPECT_EQ(test::ReadFile(file), "STARTED Z\xC3\xA4hler\n\n\xCE\xA9 \xE2\x82\xAC");
}

TEST_F(FramesTest, F3RepeatsTheSearchAndBeepsWithoutOne) {
  TFrameKit* frame = Shown<TFrameKit>();
  frame->AddLines(QStringList{"alpha", "beta alpha", "gamma"});
  QWidget* view = frame->KitView().Widget();
  QTest::keyClick(view, Qt::Key_F3);
  EXPECT_EQ(Prompter.Beeps, 1);
  EXPECT_TRUE(Prompter.Messages.empty());
  // The view's question at the end of the text is answered No.
  frame->KitView().View().OnNotFound = [](TObject*, TKitEditNotFoundAction& Action) { Action = saCancel; };

  // The dialog's part: the user types the text (and the replacement) and presses a button.
  std::vector<QString> captions;
  auto press = [&](const char* Text, QPushButton* TKitSedFindDlg::*Button) {
    return [&captions, Text, Button](TKitSedFindDlg& Dialog) {
      captions.push_back(Dialog.windowTitle());
      Dialog.edTextToSearch->setEditText(QString::fromLatin1(Text));
      Dialog.edReplaceText->setEditText(QStringLiteral("omega"));
      (Dialog.*Button)->click();
    };
  };
  TFindDialogAnswerer answer(press("alpha", &TKitSedFindDlg::btnFind));
  frame->KitView().SetCursor(0, 0);
  frame->PMSearch->trigger();
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(5, 0));
  QTest::keyClick(view, Qt::Key_F3);
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(10, 1));
  EXPECT_TRUE(Prompter.Messages.empty());
  QTest::keyClick(view, Qt::Key_F3);
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("Search string 'alpha' not found"));
  EXPECT_EQ(Prompter.Messages[0].Type, mtInformation);
  EXPECT_EQ(Prompter.Beeps, 1);

  // Replace all (in the whole text: nothing is selected) reports its count.
  frame->KitView().SetCursor(0, 0);
  Prompter.Messages.clear();
  answer.Act = press("alpha", &TKitSedFindDlg::btnReplaceAll);
  frame->PMReplace->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("2 time(s) replaced."));
  EXPECT_EQ(frame->Lines(), (QStringList{"omega", "beta omega", "gamma"}));
  Prompter.Messages.clear();
  frame->PMReplace->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("Search string 'alpha' not found"));
  EXPECT_EQ(captions, (std::vector<QString>{"Search text", "Replace text", "Replace text"}));
  EXPECT_EQ(answer.Seen, 3);
}

// In incremental search (Ctrl+E) F3 is the view's own next match: one step per press.
TEST_F(FramesTest, F3InIncrementalSearchStepsOnce) {
  TFrameKit* frame = Shown<TFrameKit>();
  frame->AddLines(QStringList{"ab ab ab ab"});
  QWidget* view = frame->KitView().Widget();
  frame->KitView().SetCursor(0, 0);
  QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(frame->KitView().View().InIncrementalSearch());
  QTest::keyClicks(view, QStringLiteral("ab"));
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(0, 0));  // at the match
  QTest::keyClick(view, Qt::Key_F3);
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(3, 0));
  QTest::keyClick(view, Qt::Key_F3);
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(6, 0));
  EXPECT_TRUE(Prompter.Messages.empty());
  EXPECT_EQ(Prompter.Beeps, 0);
}

// A search that gives up where its expression costs too much says where, as the status
// panel shows the caret there (column:line, from 0), for Find, F3 and Replace all, never
// "not found".
TEST_F(FramesTest, ASearchThatStopsSaysWhere) {
  TFrameKit* frame = Shown<TFrameKit>();
  // The run of a's starts after a character of two UTF-16 units and a "y" on the second line;
  // every start in it costs more than the search may spend.
  frame->AddLines(QStringList{"c c", QStringLiteral("\U0001F600y") + QString(60, QLatin1Char('a')), "c"});
  QWidget* view = frame->KitView().Widget();
  frame->KitView().View().OnNotFound = [](TObject*, TKitEditNotFoundAction& Action) { Action = saCancel; };
  const QString pattern = QStringLiteral("(?:a|a)*b|c");
  auto press = [&](QPushButton* TKitSedFindDlg::*Button) {
    return [&pattern, Button](TKitSedFindDlg& Dialog) {
      Dialog.edTextToSearch->setEditText(pattern);
      Dialog.edReplaceText->setEditText(QStringLiteral("omega"));
      Dialog.cbRegexps->setChecked(true);
      (Dialog.*Button)->click();
    };
  };
  const QString stopped =
      QStringLiteral("Search string '(?:a|a)*b|c': search stopped at (3:1), the expression is too costly there");
  TFindDialogAnswerer answer(press(&TKitSedFindDlg::btnFind));
  frame->KitView().SetCursor(3, 0);
  frame->PMSearch->trigger();
  QTest::keyClick(view, Qt::Key_F3);
  ASSERT_EQ(Prompter.Messages.size(), 2u);
  for (const auto& m : Prompter.Messages) {
    EXPECT_EQ(m.Text, stopped);
    EXPECT_EQ(m.Type, mtWarning);
  }
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(3, 0));

  // Replace all replaces the two matches before the run and counts them.
  Prompter.Messages.clear();
  frame->KitView().SetCursor(0, 0);
  answer.Act = press(&TKitSedFindDlg::btnReplaceAll);
  frame->PMReplace->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, stopped + QStringLiteral(". 2 time(s) replaced before it stopped."));
  EXPECT_EQ(frame->Lines()[0], QStringLiteral("omega omega"));
  EXPECT_EQ(answer.Seen, 2);

  // Going backward from the end of the run, it stops at once where the run begins, and says
  // where it began: nothing between the two was searched.
  Prompter.Messages.clear();
  frame->KitView().SetCursor(63, 1);
  answer.Act = [&](TKitSedFindDlg& Dialog) {
    Dialog.cbBackward->setChecked(true);
    press(&TKitSedFindDlg::btnFind)(Dialog);
  };
  frame->PMSearch->trigger();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, stopped + QStringLiteral(" (searched backward from (63:1))"));
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(63, 1));
}

TEST_F(FramesTest, GotoPosAndFocusPutsTheCursorOnTheOneBasedLine) {
  TFrameKit* frame = Shown<TFrameKit>();
  frame->AddLines(Numbered(0, 200));
  QString status;
  frame->OnEditorStatusChanged = [&](TFrameKit* Sender, const QString& Text) {
    EXPECT_EQ(Sender, frame);
    status = Text;
  };
  frame->GotoPosAndFocus(4, 120);
  EXPECT_EQ(frame->KitView().CursorPos(), QPoint(4, 119));
  EXPECT_EQ(status, QStringLiteral("4:119"));
  const int top = frame->KitView().TopLine();
  EXPECT_LE(top, 119);
  EXPECT_GT(top + frame->KitView().LinesOnScreen(), 119);
}

// The device editor highlights with the device schemes; its fold items fold the blocks
// inside the one at the cursor and open them all again, and a jump to a line opens the fold
// it is hidden in.
TEST_F(FramesTest, TheDeviceEditorFoldsAndHighlightsADescription) {
  TFrameDeviceEditor* editor = Shown<TFrameDeviceEditor>();
  TKitEditDocument& doc = editor->KitView().Document();
  EXPECT_EQ(doc.ActiveColorScheme(), u"colors");
  EXPECT_EQ(doc.ActiveSyntaxScheme(), u"syntax");
  const TKitEditParserSchemeCollectionItem* colors = doc.ColorSchemes().FindItem(u"colors");
  ASSERT_NE(colors, nullptr);
  EXPECT_NE(ToQString(colors->Scheme().Text()).indexOf(QStringLiteral("<Token name=\"comment\"  textColor=\"#0000FF\" />")),
            -1);
  const TKitEditParserSchemeCollectionItem* syntax = doc.SyntaxSchemes().FindItem(u"syntax");
  ASSERT_NE(syntax, nullptr);
  EXPECT_NE(ToQString(syntax->Scheme().Text()).indexOf(QStringLiteral("LNAssociationObject_3")), -1);
  QList<QAction*> items = editor->PopUpMenu->actions();
  ASSERT_GE(items.size(), 3);
  EXPECT_TRUE(items[items.size() - 3]->isSeparator());
  QAction* foldChilds = items[items.size() - 2];
  QAction* unfoldAll = items[items.size() - 1];
  EXPECT_EQ(foldChilds->text(), QStringLiteral("Fold childs"));
  EXPECT_EQ(unfoldAll->text(), QStringLiteral("Unfold All"));

  const std::string file = Path("meter.txt");
  Write(file, test::ReadFile(ZV_EXAMPLES_DIR "/meter.txt"));
  editor->LoadFromFile(QString::fromStdString(file));
  TKitEditView& view = editor->KitView().View();
  const QStringList lines = editor->Lines();
  auto lineOf = [&](const char* Text) {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith(QLatin1String(Text))) return i;
    return -1;
  };
  const int device = lineOf("<LogicalDevice>"), list = lineOf("  <COSEMObjectList"),
            assoc = lineOf("    <LNAssociationObject_3>"), clock = lineOf("    <ClockObject>");
  ASSERT_GE(device, 0);
  ASSERT_LT(device, list);
  ASSERT_LT(assoc, clock);
  // On the line <LogicalDevice> the element's name is a keyword, in bold.
  TKitEditParserBase& parser = doc.GetParser();
  TKitEditParsedLine* parsed = parser.GetParsedLine(device);
  ASSERT_NE(parsed, nullptr);
  std::vector<TKitEditParsedToken> tokens(1);
  ASSERT_EQ(parsed->GetTokens(parsed->GetTokenIdx(3), 1, tokens), 1);
  EXPECT_EQ(KitSegmentToStr(tokens[0].Seg), u"LogicalDevice");
  EXPECT_EQ(tokens[0].Attrs.FontStyle, fsBold);
  ASSERT_TRUE(parser.IsFoldStart(list));
  ASSERT_TRUE(parser.IsFoldStart(clock));

  // On a line that starts no fold nothing happens.
  editor->KitView().SetCursor(0, device);
  foldChilds->trigger();
  EXPECT_EQ(view.GetVisibleCountScroll(), doc.LinesCount());
  // On the object list's line the blocks inside fold; the list's own block stays open.
  editor->KitView().SetCursor(0, list);
  foldChilds->trigger();
  EXPECT_FALSE(view.IsCollapsedFold(list));
  EXPECT_TRUE(view.IsCollapsedFold(assoc));
  EXPECT_TRUE(view.IsCollapsedFold(clock));
  EXPECT_TRUE(view.IsLineStartVisible(clock));
  EXPECT_FALSE(view.IsLineStartVisible(clock + 1));
  unfoldAll->trigger();
  EXPECT_FALSE(view.IsCollapsedFold(clock));
  EXPECT_EQ(view.GetVisibleCountScroll(), doc.LinesCount());

  // The error of a description on a folded line: every fold opens.
  editor->KitView().SetCursor(0, list);
  foldChilds->trigger();
  ASSERT_FALSE(view.IsLineStartVisible(clock + 1));
  editor->GotoPosAndFocus(4, clock + 2);
  EXPECT_TRUE(view.IsLineStartVisible(clock + 1));
  EXPECT_EQ(view.GetVisibleCountScroll(), doc.LinesCount());
  EXPECT_EQ(editor->KitView().CursorPos(), QPoint(4, clock + 1));
}

// Completion as a user meets it in the device editor: three characters of a word the text
// holds and a pause, or Ctrl+Space, list the words that begin so; Return takes one.
TEST_F(FramesTest, TheDeviceEditorCompletesWordsOfItsText) {
  std::unique_ptr<TFrameDeviceEditor> editor(Shown<TFrameDeviceEditor>());
  QApplication::setActiveWindow(editor.get());
  editor->AddLines(QStringList{QStringLiteral("<LogicalDevice>"), QStringLiteral("  <ClockObject>"),
                               QStringLiteral("  </ClockObject>"), QStringLiteral("  <CloseRequest />"),
                               QStringLiteral("  "), QStringLiteral("</LogicalDevice>")});
  QWidget* widget = editor->KitView().Widget();
  widget->setFocus();
  auto popup = [&]() -> QListWidget* {
    auto* window = dynamic_cast<TQtPopupList*>(editor->KitView().View().CompletionList().Window());
    return window != nullptr ? window->Widget() : nullptr;
  };
  auto shownItems = [&] {
    QStringList items;
    if (QListWidget* list = popup(); list != nullptr && list->isVisible())
      for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  };
  const QStringList words{QStringLiteral("<ClockObject>"), QStringLiteral("<CloseRequest")};

  editor->KitView().SetCursor(2, 4);
  Type(*editor, QStringLiteral("<Clo"));
  EXPECT_EQ(shownItems(), QStringList());  // not before the pause
  QTest::qWait(700);
  EXPECT_EQ(shownItems(), words);
  QTest::keyClick(widget, Qt::Key_Escape);
  EXPECT_EQ(shownItems(), QStringList());

  QTest::keyClick(widget, Qt::Key_Backspace);
  QTest::keyClick(widget, Qt::Key_Backspace);
  QTest::keyClick(widget, Qt::Key_Space, Qt::ControlModifier);  // two characters are enough here
  EXPECT_EQ(shownItems(), words);
  QTest::keyClick(widget, Qt::Key_Down);
  QTest::keyClick(widget, Qt::Key_Return);
  EXPECT_EQ(shownItems(), QStringList());
  EXPECT_EQ(editor->Lines()[4], QStringLiteral("  <CloseRequest"));
  EXPECT_TRUE(widget->hasFocus());
  // Ending a word keeps it as typed.
  Type(*editor, QStringLiteral(" <Clo "));
  EXPECT_EQ(editor->Lines()[4], QStringLiteral("  <CloseRequest <Clo "));
  EXPECT_EQ(shownItems(), QStringList());
}

// The editors paint with the desktop's colours: the text's background is the palette's base,
// in the device editor and in the read-only log alike.
TEST_F(FramesTest, TheEditorsTakeTheDesktopsWindowColour) {
  const QPalette standard = QApplication::palette();
  QPalette dark = standard;
  dark.setColor(QPalette::Base, QColor(0x20, 0x30, 0x40));
  QApplication::setPalette(dark);
  std::unique_ptr<TFrameDeviceEditor> editor(Shown<TFrameDeviceEditor>());
  std::unique_ptr<TFrameLog> log(Shown<TFrameLog>());
  for (TFrameKit* frame : {static_cast<TFrameKit*>(editor.get()), static_cast<TFrameKit*>(log.get())}) {
    SCOPED_TRACE(frame == log.get() ? "log" : "device editor");
    frame->AddLine(QStringLiteral("a"));
    QApplication::processEvents();
    auto* area = static_cast<QAbstractScrollArea*>(frame->KitView().Widget());
    const QImage image = area->viewport()->grab().toImage();
    // Right of the text, on a line below the cursor's.
    const int lineHeight = frame->KitView().View().LineHeight();
    EXPECT_EQ(image.pixel(image.width() - 5, 2 * lineHeight + 2), qRgb(0x20, 0x30, 0x40));
  }
  QApplication::setPalette(standard);
}

// The log frame as the logger's pane: session lines, and the limit that empties it.
TEST_F(FramesTest, TheLoggerWritesSessionsIntoTheLogFrame) {
  class TTestClock : public IClock {
   public:
    int64_t NowMs() const override { return Ms; }
    int64_t Ms = 5000;
  } clock;
  TDateTime now = 45000.5;
  TLogger logger(clock, [&] { return now; });
  TFrameLog log;
  logger.Attach(log, {});
  logger.BeginSession();
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_TRUE(log.Lines()[0].startsWith(QStringLiteral("STARTED ")));
  clock.Ms += 3725000;
  now += 3725.0 / 86400;
  logger.EndSession();
  EXPECT_EQ(log.Lines().back(), QStringLiteral("62'05.000 STOPPED after 1h 02m 05s"));

  logger.SetMaxLogSize(3);
  logger.StringListToLog({"a", "b"});
  EXPECT_EQ(log.Text(), QString());  // four lines are above the limit: the pane was emptied
  logger.Detach();
}

}  // namespace
}  // namespace zv
