// What the program does on its own on a user's first start: a device to serve, copied where
// the user may change it, a profile to serve it on, and the program's icon.
#pragma once
#include <QIcon>
#include <QString>

namespace zv {

// When the settings name no device file, or one that is gone, the example meter built into
// the program is copied into DataFolder as meter.txt (a copy already there is kept, it may
// hold the user's changes) and named as the last DEVICE file, so that the device editor opens
// it and a save never writes into the program's own files. The copy is written as every user
// file is: to a new file beside it, synced, then renamed. Answers the file named; empty when
// the settings already name a file or DataFolder cannot be made or written.
QString SeedExampleDevice(const QString& DataFolder);

// The folder SeedExampleDevice copies into: Zorvan/ in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share); empty when there is none.
QString ExampleDataFolder();

// The system title the settings get when they have none: "ZVM" and a serial number of 1.
inline constexpr char kFirstSystemTitle[] = "5A564D0000000001";
inline constexpr int kFirstServerPortNr = 4059;

// While the settings of the first instance choose no communication profile yet (the key
// RBTCPSelected is absent), they are set to TCP on port kFirstServerPortNr, and to the system
// title kFirstSystemTitle when they have none, so that Run serves the device to a client at
// once; without this the server would wait on the first serial port. Settings that chose a
// profile, and the settings of a further instance (which would compete for the port), are
// left alone. Answers whether the settings were changed; raises when they cannot be written.
bool SeedCommunicationProfile();

// Everything a start does before the main window: SeedExampleDevice into ExampleDataFolder
// and SeedCommunicationProfile. A settings file that cannot be written leaves the settings
// as they are: the program starts all the same.
void FirstStart();

// The program's icon in every size it is drawn in.
QIcon ProgramIcon();

}  // namespace zv
