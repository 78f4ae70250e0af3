/*
 * Tests the settings dialog TFormPreferences through its widgets and its static getters. Each test
 * writes a settings file with WriteIni, shows a dialog, fills or clicks its controls, then checks
 * what the fake prompter recorded, what the ini file holds and what the getters return. The
 * getters report stored settings rather than the open dialog, as the Cancel test shows, so they
 * reveal exactly what a click on OK wrote. ServerSettings gathers every getter into one map,
 * letting a test compare the whole set the server would use before and after OK.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "app/font_dispatcher.h"
#include "app/settings_dialog.h"
#include "app/shell_test_support.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"

namespace zv {
namespace {

using Dialog = app::TFormPreferences;
using SettingsDialogTest = ShellTest;

// One row of the OK table: which profile radio is checked, and the texts typed into the port, COM,
// baud and title fields.
struct OkRow {
  const char* name;
  bool tcp, hdlc;
  const char *port, *com, *baud, *title;
  // Empty when OK closes the dialog, else the field that gets the focus.
  const char* faulty;
  // What the message says of the faulty field.
  const char* message;
};

// Only the fields of the checked profile are checked: under TCP a COM of 0 and a baud of "x" pass,
// while under HDLC a port of 0 passes.
TEST_F(SettingsDialogTest, OkChecksTheFieldsOfTheSelectedProfile) {
  // The same message comes for every kind of bad title, whether it is short, empty, dotted, seven
  // characters after the backslash, or not hex.
  const char* const kTitle = "System Title: 16 hexadecimal digits, or \\ followed by 8 characters";
  const OkRow rows[] = {
      {"TCP with a hex title", true, false, "4059", "1", "9600", "0102030405060708", "", ""},
      {"hex title with blanks", true, false, "4059", "1", "9600", "01 02 03 04 05 06 07 08", "", ""},
      {"title of 8 characters", true, false, "1", "1", "9600", "\\ABCDEFGH", "", ""},
      {"HDLC fields not checked under TCP", true, false, "65535", "0", "x", "0102030405060708", "", ""},
      {"HDLC", false, true, "0", "255", "300", "0102030405060708", "", ""},
      {"short title", true, false, "4059", "1", "9600", "01020304", "EDITSystemTitle", kTitle},
      {"empty title", true, false, "4059", "1", "9600", "", "EDITSystemTitle", kTitle},
      {"dotted title", true, false, "4059", "1", "9600", "1.2.3.4.5.6", "EDITSystemTitle", kTitle},
      {"7 characters", true, false, "4059", "1", "9600", "\\ABCDEFG", "EDITSystemTitle", kTitle},
      {"not hex", true, false, "4059", "1", "9600", "01020304050607XY", "EDITSystemTitle", kTitle},
      {"port 0", true, false, "0", "1", "9600", "0102030405060708", "EDITServerPortNr",
       "Server Port: a whole number from 1 to 65535"},
      {"port above 65535", true, false, "65536", "1", "9600", "0102030405060708", "EDITServerPortNr",
       "Server Port: a whole number from 1 to 65535"},
      {"port no number", true, false, "port", "1", "9600", "0102030405060708", "EDITServerPortNr",
       "Server Port: a whole number from 1 to 65535"},
      {"COM 0", false, true, "0", "0", "9600", "0102030405060708", "EDITCOMNr", "COMNr: a whole number from 1 to 255"},
      {"COM 256", false, true, "0", "256", "9600", "0102030405060708", "EDITCOMNr",
       "COMNr: a whole number from 1 to 255"},
      {"baud 299", false, true, "0", "1", "299", "0102030405060708", "EDITBaud",
       "Baud: a whole number from 300 to 2147483647"},
  };
  for (const OkRow& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty file for each row, so nothing a passing row stored can show up in the next one.
    WriteIni("");
    // Made inside the loop so its Messages and Beeps count only this row's click.
    TFakePrompter prompter;
    Dialog dialog;
    dialog.show();
    dialog.RBTCPSelected->setChecked(row.tcp);
    dialog.RBHDLCSelected->setChecked(row.hdlc);
    dialog.EDITServerPortNr->setText(QString::fromLatin1(row.port));
    dialog.EDITCOMNr->setText(QString::fromLatin1(row.com));
    dialog.EDITBaud->setText(QString::fromLatin1(row.baud));
    dialog.EDITSystemTitle->setText(QString::fromLatin1(row.title));
    dialog.BTNOk->click();
    // An empty faulty name marks a row that OK should accept.
    if (*row.faulty == 0) {
      EXPECT_TRUE(prompter.Messages.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(prompter.Beeps, 0);
      // The getter's codes are 1 for TCP and 3 for HDLC.
      EXPECT_EQ(Dialog::GetCommunicationProfile(), row.tcp ? 1 : 3);
      // The title is stored as typed: the row with blanks between the hex pairs reads back with
      // its blanks.
      EXPECT_EQ(Dialog::GetSystemTitle(), row.title);
    } else {
      EXPECT_TRUE(dialog.isVisible());
      // A faulty field gives exactly one beep and one message, and the dialog stays open.
      EXPECT_EQ(prompter.Beeps, 1);
      ASSERT_EQ(prompter.Messages.size(), 1u);
      EXPECT_EQ(prompter.Messages[0].Text, QString::fromLatin1(row.message));
      ASSERT_NE(dialog.focusWidget(), nullptr);
      // The focus lands on the faulty field, matched by object name.
      EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(row.faulty));
      // Nothing is stored before every field passed.
      EXPECT_EQ(IniFile().ReadString("FormPreferences", "EDITSystemTitle", "none"), "none");
    }
  }
}

// With neither radio checked, OK shows a message but does not beep, unlike a faulty field, and the
// dialog stays open.
TEST_F(SettingsDialogTest, OkWithoutAProfileSaysSo) {
  Dialog dialog;
  dialog.show();
  dialog.RBTCPSelected->setChecked(false);
  dialog.RBHDLCSelected->setChecked(false);
  dialog.BTNOk->click();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, QStringLiteral("No communication profile selected."));
  EXPECT_EQ(Prompter.Beeps, 0);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SettingsDialogTest, TheEngineReadsWhatOkWrote) {
  // Without a settings file: HDLC on COM1 at 9600 baud, port 0.
  EXPECT_EQ(Dialog::GetCommunicationProfile(), 3);
  EXPECT_EQ(Dialog::GetHDLCCOMNr(), 1);
  EXPECT_EQ(Dialog::GetHDLCBaud(), 9600);
  EXPECT_EQ(Dialog::GetServerPortNr(), 0);

  // Values this version does not offer are forced; the hidden tweaks and the receive
  // timeout, which the server reads, are kept as stored.
  WriteIni("[FormPreferences]\nCHKAcceptAARQ=1\nCHKGBTSendStreams=1\nEDITReceiveTimeout=99\n"
           "CHKDoNotSign=1\nCHKUseUDP=1\nEDITMaxLogSize=500\nCHKGBTAbortToAbort=0\n");
  // The stored file turns on UDP, the block-transfer stream option and the hidden tweaks; the
  // checks below show which of them this dialog hides or forces off.
  Dialog dialog;
  dialog.show();
  EXPECT_FALSE(dialog.CHKUseUDP->isVisible());
  // CHKUseUDP=1 in the file, yet the box is hidden and unchecked, so OK writes it back as off.
  EXPECT_FALSE(dialog.CHKUseUDP->isChecked());
  EXPECT_FALSE(dialog.GRPTweaks->isVisible());
  EXPECT_FALSE(dialog.GRPGBT->isVisible());
  EXPECT_FALSE(dialog.EDITReceiveTimeout->isVisible());
  EXPECT_FALSE(dialog.SPINGBTWindowSize->isEnabled());
  EXPECT_EQ(dialog.GRPTCP->title(), QStringLiteral("TCP Profile"));
  dialog.RBHDLCSelected->setChecked(true);
  // The two radios exclude each other: checking TCP after HDLC unchecks HDLC.
  dialog.RBTCPSelected->setChecked(true);
  EXPECT_FALSE(dialog.RBHDLCSelected->isChecked());
  dialog.EDITServerPortNr->setText(QStringLiteral("4059"));
  dialog.EDITCOMNr->setText(QStringLiteral("3"));
  dialog.EDITBaud->setText(QStringLiteral("19200"));
  dialog.EDITSystemTitle->setText(QStringLiteral("4D4D4D0000BC614E"));
  dialog.CHKShortenLongXmlLogging->setChecked(true);
  dialog.BTNOk->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);

  TIniFile& ini = IniFile();
  // AcceptAARQ, hidden from view, survives OK as stored, while GBTSendStreams and UseUDP are
  // written as off.
  EXPECT_TRUE(ini.ReadBool("FormPreferences", "CHKAcceptAARQ", false));
  EXPECT_FALSE(ini.ReadBool("FormPreferences", "CHKGBTSendStreams", true));
  EXPECT_FALSE(ini.ReadBool("FormPreferences", "CHKUseUDP", true));
  EXPECT_EQ(ini.ReadString("FormPreferences", "EDITReceiveTimeout", ""), "99");
  // The disabled window-size spin box is written as 1.
  EXPECT_EQ(ini.ReadString("FormPreferences", "SPINGBTWindowSize", ""), "1");
  EXPECT_EQ(Dialog::GetCommunicationProfile(), 1);
  EXPECT_EQ(Dialog::GetServerPortNr(), 4059);
  EXPECT_EQ(Dialog::GetHDLCCOMNr(), 3);
  EXPECT_EQ(Dialog::GetHDLCBaud(), 19200);
  EXPECT_EQ(Dialog::GetSystemTitle(), "4D4D4D0000BC614E");
  EXPECT_EQ(Dialog::GetEDITReceiveTimeout(), 99);
  // MaxLogSize, DoNotSign and GBTAbortToAbort=0 come from the file and are not reset by OK.
  EXPECT_EQ(Dialog::GetMaxLogSize(), 500);
  EXPECT_TRUE(Dialog::GetAcceptAARQWhenAssociated());
  EXPECT_TRUE(Dialog::GetCHKDoNotSign());
  EXPECT_FALSE(Dialog::GetCHKDoNotEncrypt());
  EXPECT_FALSE(Dialog::GetGBTAbortToAbort());
  EXPECT_TRUE(Dialog::GetCHKShortenLongXmlLogging());
  EXPECT_FALSE(Dialog::GetCHKComleteObjecList());
}

// What the server would use, getter by getter.
std::map<std::string, std::string> ServerSettings() {
  using G = std::function<std::string()>;
  // b and i wrap a getter's function pointer so that every map value is text: bools as "True" or
  // "False", ints through to_string.
  auto b = [](bool (*Get)()) { return G([Get] { return std::string(Get() ? "True" : "False"); }); };
  auto i = [](int (*Get)()) { return G([Get] { return std::to_string(Get()); }); };
  // These names are only the keys of the returned map, not the keys in the ini file.
  const std::pair<const char*, G> getters[] = {
      {"CommunicationProfile", i(&Dialog::GetCommunicationProfile)},
      {"ServerPortNr", i(&Dialog::GetServerPortNr)},
      {"HDLCCOMNr", i(&Dialog::GetHDLCCOMNr)},
      {"HDLCBaud", i(&Dialog::GetHDLCBaud)},
      {"ReceiveTimeout", i(&Dialog::GetEDITReceiveTimeout)},
      {"MaxLogSize", i(&Dialog::GetMaxLogSize)},
      {"SystemTitle", [] { return Dialog::GetSystemTitle(); }},
      {"AcceptAARQWhenAssociated", b(&Dialog::GetAcceptAARQWhenAssociated)},
      {"CompleteObjectList", b(&Dialog::GetCHKComleteObjecList)},
      {"DoNotLogSupportingLayerFrames", b(&Dialog::GetCHKDoNotLogSupportingLayerFrames)},
      {"IgnoreUnconfirmed", b(&Dialog::GetCHKIgnoreUnconfirmed)},
      {"ShortenLongXmlLogging", b(&Dialog::GetCHKShortenLongXmlLogging)},
      {"GBTAbortToAbort", b(&Dialog::GetGBTAbortToAbort)},
      {"DoNotSign", b(&Dialog::GetCHKDoNotSign)},
      {"DoNotAuthenticate", b(&Dialog::GetCHKDoNotAuthenticate)},
      {"DoNotEncrypt", b(&Dialog::GetCHKDoNotEncrypt)},
      {"GBTWindowSize", i(&Dialog::GetGBTWindowSize)},
      {"GBTSendStreams", b(&Dialog::GetGBTSendStreams)},
      {"IPv6", b(&Dialog::GetIPv6)},
      {"UseUDP", b(&Dialog::GetUseUDP)},
  };
  std::map<std::string, std::string> values;
  // Each getter runs once here, so the map is a snapshot of the settings at this call.
  for (const auto& [name, get] : getters) values[name] = get();
  return values;
}

// A key the file lacks shows the value the server uses without it, so that OK on a dialog
// nobody changed leaves the server as it was, for every control: defaults, values other
// than the defaults, and values written by hand in forms the dialog does not write itself.
TEST_F(SettingsDialogTest, OkWithoutAChangeLeavesTheServerAsItWas) {
  // Each row is one settings file; OK on the unchanged dialog must leave every getter's value as
  // it was.
  const struct {
    const char* name;
    const char* file;
    bool accepted;  // OK passes its checks
  } rows[] = {
      {"a new settings slot", "", false},  // no system title yet: OK refuses
      {"only a system title", "[FormPreferences]\nEDITSystemTitle=0102030405060708\n", true},
      {"every key off its default",
       "[FormPreferences]\nRBTCPSelected=1\nRBHDLCSelected=0\nEDITServerPortNr=4059\nEDITCOMNr=3\n"
       "EDITBaud=19200\nEDITReceiveTimeout=2000\nEDITMaxLogSize=500\nEDITSystemTitle=\\ABCDEFGH\n"
       "CHKAcceptAARQ=1\nCHKCompleteObjectList=1\nCHKDoNotLogSupportingLayerFrames=1\nCHKIgnoreUnconfirmed=1\n"
       "CHKShortenLongXmlLogging=1\nCHKGBTAbortToAbort=0\nCHKDoNotSign=1\nCHKDoNotAuthenticate=1\n"
       "CHKDoNotEncrypt=1\nCHKGBTSendStreams=1\nSPINGBTWindowSize=7\nCHKUseUDP=1\nCHKIPv6=1\n",
       true},
      {"written by hand",
       "[FormPreferences]\nRBTCPSelected=true\nEDITServerPortNr=4059\nEDITSystemTitle=01 02 03 04 05 06 07 08\n"
       "CHKGBTAbortToAbort=False\nCHKDoNotSign=TRUE\nCHKDoNotEncrypt=maybe\nEDITMaxLogSize=lots\n"
       "EDITCOMNr=x\nEDITReceiveTimeout=soon\n",
       true},
      {"both profiles stored as selected",
       "[FormPreferences]\nRBHDLCSelected=1\nRBTCPSelected=1\nEDITServerPortNr=4059\n"
       "EDITSystemTitle=0102030405060708\n",
       true},
      {"HDLC by the TCP key alone", "[FormPreferences]\nRBTCPSelected=0\nEDITSystemTitle=0102030405060708\n", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni(row.file);
    // Taken from the file alone, before a dialog exists to write anything.
    const std::map<std::string, std::string> before = ServerSettings();
    Dialog dialog;
    dialog.show();
    // The radios must agree with the profile the getter reports, even when the file marks both as
    // selected or sets only the TCP key to 0.
    EXPECT_EQ(dialog.RBTCPSelected->isChecked(), Dialog::GetCommunicationProfile() == 1);
    EXPECT_EQ(dialog.RBHDLCSelected->isChecked(), Dialog::GetCommunicationProfile() == 3);
    dialog.BTNOk->click();
    // Even when OK refuses, as with the empty file and its missing title, the comparison below
    // still has to hold.
    EXPECT_EQ(dialog.result() == QDialog::Accepted, row.accepted);
    // The whole map is compared, so a single getter changed by OK fails the row.
    EXPECT_EQ(ServerSettings(), before);
  }
  // The slot a second instance starts with: HDLC is shown, as Run would serve it, and the
  // block-transfer abort answer is on.
  WriteIni("");
  // These shown values match the getters' defaults checked in TheEngineReadsWhatOkWrote.
  Dialog dialog;
  dialog.show();
  EXPECT_TRUE(dialog.RBHDLCSelected->isChecked());
  EXPECT_FALSE(dialog.RBTCPSelected->isChecked());
  EXPECT_TRUE(dialog.CHKGBTAbortToAbort->isChecked());
  EXPECT_EQ(dialog.EDITCOMNr->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog.EDITBaud->text(), QStringLiteral("9600"));
}

TEST_F(SettingsDialogTest, CancelStoresNothingAndTheNextShowingReloads) {
  WriteIni("[FormPreferences]\nRBTCPSelected=1\nRBHDLCSelected=0\nEDITServerPortNr=4059\n");
  Dialog dialog;
  dialog.show();
  EXPECT_TRUE(dialog.RBTCPSelected->isChecked());
  dialog.RBHDLCSelected->setChecked(true);
  dialog.EDITServerPortNr->setText(QStringLiteral("1"));
  // Cancel leaves the HDLC choice and the port of 1 unstored, so the getter still reads 4059.
  dialog.BTNCancel->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(Dialog::GetServerPortNr(), 4059);
  // Showing the same dialog again reloads from the file and drops the edits made before Cancel.
  dialog.show();
  EXPECT_TRUE(dialog.RBTCPSelected->isChecked());
  EXPECT_FALSE(dialog.RBHDLCSelected->isChecked());
  EXPECT_EQ(dialog.EDITServerPortNr->text(), QStringLiteral("4059"));
}

// The device a COM number means: the link COMn in the settings folder, else /dev/ttyS(n-1).
// The line has a width of its own: a long path is shortened, whole in the tooltip, and the
// dialog keeps its width (and so its place) whatever the path and while a number is typed.
TEST_F(SettingsDialogTest, TheDialogShowsTheDeviceOfTheChosenPort) {
  const std::string adapter = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";
  // The adapter path need not exist, since a symlink can point at a missing target; the label only
  // shows where the link points.
  std::filesystem::create_symlink(adapter, SettingsFolder() + "COM3");
  WriteIni("[FormPreferences]\nEDITCOMNr=3\n");
  Dialog dialog;
  dialog.show();
  // Activating the layout first makes the width reflect the label's current text instead of a
  // layout still pending.
  auto widthNow = [&] {
    dialog.layout()->activate();
    return dialog.width();
  };
  const int width = widthNow();
  // The tooltip gives the link and its target joined by " -> ".
  const QString linked = QString::fromStdString(SettingsFolder() + "COM3 -> " + adapter);
  EXPECT_EQ(dialog.LBLCOMDevice->toolTip(), linked);
  const QString shown = dialog.LBLCOMDevice->text();
  // The shown text is shorter, keeps the tail ending in "-port0", and fits inside the label's
  // contents width.
  EXPECT_LT(shown.size(), linked.size());
  EXPECT_TRUE(shown.endsWith(QStringLiteral("-port0"))) << shown.toStdString();
  EXPECT_LE(dialog.LBLCOMDevice->fontMetrics().horizontalAdvance(shown), dialog.LBLCOMDevice->contentsRect().width());

  // Typing 2 gives /dev/ttyS1 and 25 gives /dev/ttyS24, each number minus one, since no COM2 or
  // COM25 link exists; an empty or non-numeric entry shows "-".
  const struct {
    const char* typed;
    QString text;  // as shown, and in the tooltip; empty: "-" without a tooltip
  } rows[] = {
      {"", QString()},
      {"2", QStringLiteral("/dev/ttyS1")},
      {"25", QStringLiteral("/dev/ttyS24")},
      {"x", QString()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    dialog.EDITCOMNr->setText(QString::fromLatin1(row.typed));
    EXPECT_EQ(dialog.LBLCOMDevice->text(), row.text.isEmpty() ? QStringLiteral("-") : row.text);
    EXPECT_EQ(dialog.LBLCOMDevice->toolTip(), row.text);
    // After each typed value the dialog keeps the width it had with the long path shown.
    EXPECT_EQ(widthNow(), width);
  }
}

// Default Font... chooses the script font; the note beside it names the font to choose in
// single quotes, as text reads.
TEST_F(SettingsDialogTest, DefaultFontChoosesTheScriptFont) {
  int told = 0;
  // told counts the dispatcher's change notifications; the test object is the subscription key.
  FontDispatcher().Subscribe(this, [&] { ++told; });
  // The font the fake chooser returns when asked.
  Prompter.FontAnswer = TFakePrompter::TFont{QStringLiteral("DejaVu Sans Mono"), 12};
  Dialog dialog;
  dialog.show();
  QStringList notes;
  // Collects every visible label that mentions the font, so a duplicated note would also fail the
  // check below.
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (label->isVisible() && label->text().contains(QLatin1String("Dina"))) notes << label->text();
  EXPECT_EQ(notes, QStringList{QStringLiteral("Select 'Dina' for best results")});
  dialog.BTNDefaultFont->click();
  // Unsubscribed before the test ends, so the dispatcher never calls the lambda after the local
  // told is gone.
  FontDispatcher().UnSubscribe(this);
  ASSERT_EQ(Prompter.FontPresets.size(), 1u);
  // The chooser opens once, preset to Courier New at size 10, while its answer becomes the current
  // font.
  EXPECT_EQ(Prompter.FontPresets[0].Name, QStringLiteral("Courier New"));
  EXPECT_EQ(Prompter.FontPresets[0].Size, 10);
  EXPECT_EQ(FontDispatcher().CurrentFontName(), QStringLiteral("DejaVu Sans Mono"));
  // Choosing a font notifies subscribers exactly once.
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace zv
