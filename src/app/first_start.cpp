#include "app/first_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/last_files.h"
#include "platform/folders.h"
#include "platform/replace_file.h"

namespace zv {

namespace {
const QString kDeviceKey = QStringLiteral("DEVICE");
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

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/zorvan-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace zv
