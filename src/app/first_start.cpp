#include "app/first_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "app/last_files.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "platform/folders.h"
#include "platform/replace_file.h"

namespace zv {

namespace {
const QString kDeviceKey = QStringLiteral("DEVICE");
constexpr char kSettings[] = "FormPreferences";
}  // namespace

QString SeedExampleDevice(const QString& DataFolder) {
  const QString last = ReadLastFile(kDeviceKey);
  if (!last.isEmpty() && QFileInfo(last).isFile()) return QString();
  if (DataFolder.isEmpty() || !QDir().mkpath(DataFolder)) return QString();
  const QString copy = QDir(DataFolder).absoluteFilePath(QStringLiteral("meter.txt"));
  if (!QFileInfo::exists(copy)) {
    QFile example(QStringLiteral(":/examples/meter.txt"));
    if (!example.open(QIODevice::ReadOnly)) return QString();
    const QByteArray text = example.readAll();
    if (!ReplaceFileContent(QFile::encodeName(copy).toStdString(), text.constData(), static_cast<size_t>(text.size())))
      return QString();
  }
  WriteLastFile(kDeviceKey, copy);
  return copy;
}

QString ExampleDataFolder() {
  const std::string data = UserDataFolder();
  return data.empty() ? QString() : QString::fromStdString(data) + QStringLiteral("Zorvan");
}

bool SeedCommunicationProfile() {
  TIniFile& ini = IniFile();
  if (InstanceNr() != 1 || ini.ValueExists(kSettings, "RBTCPSelected")) return false;
  if (ini.ReadString(kSettings, "EDITSystemTitle", "").empty())
    ini.WriteString(kSettings, "EDITSystemTitle", kFirstSystemTitle);
  ini.WriteInteger(kSettings, "EDITServerPortNr", kFirstServerPortNr);
  ini.WriteBool(kSettings, "RBHDLCSelected", false);
  // The key that marks the profile as chosen goes last: a write that fails before it leaves
  // the settings to be seeded again on the next start.
  ini.WriteBool(kSettings, "RBTCPSelected", true);
  return true;
}

void FirstStart() {
  // A settings file that cannot be written keeps nobody from starting the program; saving
  // the settings later says why it fails.
  try {
    SeedExampleDevice(ExampleDataFolder());
  } catch (const std::exception&) {
  }
  try {
    SeedCommunicationProfile();
  } catch (const std::exception&) {
  }
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/zorvan-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace zv
