// A save puts the new file in place of the old one in one step: whatever fails, the old file
// and the text in the editor stay as they were, and the error names the file and the reason.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "kit/editor/edit_document.h"
#include "kit/text/helpers.h"
#include "kit/text/sys_info.h"
#include "support/error_of.h"
#include "support/full_folder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;

std::string Read(const fs::path& Name) {
  std::ifstream f(Name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

unsigned Mode(const fs::path& Name) {
  struct stat st;
  return ::stat(Name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TKitString Text(TKitEditDocument& Doc) { return KitSeqToStr(Doc.Chars()); }

// What a save of Doc to File does in a child process that holds no capability: there root
// too is held to the permission bits, as any user is. The error it raises ("<no error>" when
// none) and the document as the child saw it after the save.
struct TChildSave {
  std::string Error;
  bool Modified = false;
  TKitString Text;
};

TChildSave SaveWithoutPrivileges(TKitEditDocument& Doc, const std::string& File) {
  int fds[2];
  if (::pipe(fds) != 0) return {"<no pipe>", false, {}};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    std::string report = ::syscall(SYS_capset, &header, none) == 0
                             ? ErrorOf([&] { Doc.SaveToFile(KitFromPlatformText(File)); })
                             : std::string("<capabilities kept>");
    report += '\0';
    report += Doc.Modified() ? '1' : '0';
    report += KitToPlatformText(Text(Doc));
    for (size_t done = 0; done < report.size();) {
      const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {"<no child>", false, {}};
  const size_t end = report.find('\0');
  if (end == std::string::npos || end + 1 >= report.size()) return {"<no report>", false, {}};
  return {report.substr(0, end), report[end + 1] == '1', KitFromPlatformText(report.substr(end + 2))};
}

std::vector<std::string> Names(const fs::path& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kit_editor_saving_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

// On a full disk: the old file keeps its bytes and permissions, no temporary file is left,
// the text stays modified; once there is room the same save goes through.
TEST_F(SavingTest, AFullDiskLeavesTheOldFileAndTheTextAsTheyWere) {
  test::TFullFolder full(Dir / "full");
  const std::string file = full.File("device.txt");
  std::ofstream(file, std::ios::binary) << "<LogicalDevice>\r\n</LogicalDevice>\r\n";
  ::chmod(file.c_str(), 0640);

  TKitEditDocument doc;
  doc.SetCodePage(65001);
  TKitString text;
  for (int i = 0; i < 4000; ++i) text += u"<DataObject> <Name Value=\"0000600A01FF\" /> </DataObject>\r\n";
  doc.Insert(0, text);
  full.Fill(64);
  EXPECT_EQ(ErrorOf([&] { doc.SaveToFile(KitFromPlatformText(file)); }),
            "Stream write error: " + file + ": " + std::strerror(full.Error()));
  EXPECT_EQ(Read(file), "<LogicalDevice>\r\n</LogicalDevice>\r\n");
  EXPECT_EQ(Mode(file), 0640u);
  EXPECT_EQ(full.Names(), std::vector<std::string>{"device.txt"});
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(Text(doc), text);

  full.MakeRoom();
  doc.SaveToFile(KitFromPlatformText(file));
  EXPECT_EQ(Read(file).size(), text.size());
  EXPECT_EQ(Mode(file), 0640u);
  EXPECT_EQ(full.Names(), std::vector<std::string>{"device.txt"});
  EXPECT_FALSE(doc.Modified());
}

// A character the code page has no bytes for is never written as '?': the save writes
// nothing (not to the file, not to a stream) and names the character and where it starts;
// the text, its modified state and its history stay. Another code page still saves it.
TEST_F(SavingTest, ACharacterTheCodePageLacksStopsTheSaveBeforeAnyByte) {
  const std::string old = "<a>\r\n  <!-- K\xE4se -->\r\n</a>\r\n";
  const struct {
    const char* name;
    int codePage;
    TKitString text;
    int offset;  // -1: it saves
    std::string bytes;
  } rows[] = {
      {"windows-1252", 1252, u"<a>\r\n  <!-- K\u00E4se \u03A9\u0416\u20AC -->\r\n", 17, ""},
      {"system code page", 0, u"x\u20AC\u0081\u0178\u0100", 4, ""},
      {"pair in windows-1252", 1252, u"ab\r\nc\U0001F600", 5, ""},
      {"platform code page", 1251, u"\u0416\u00E4", 1, ""},
      {"lone surrogate in utf-8", 65001, u"a\u00E4\r\n\xD800z", 4, ""},
      {"windows-1252, all of it", 1252, u"\u20AC\u0081\u00FF\u0178", -1, "\x80\x81\xFF\x9F"},
      {"utf-8", 65001, u"\u03A9\u0416\U0001F600", -1, "\xCE\xA9\xD0\x96\xF0\x9F\x98\x80"},
      {"lone surrogate in utf-16", 1200, u"\xD800", -1, std::string("\x00\xD8", 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = Dir / "device.txt";
    std::ofstream(file, std::ios::binary) << old;
    TKitEditDocument doc;
    doc.SetCodePage(row.codePage);
    doc.Insert(0, row.text);
    TKitMemoryStream stream;
    if (row.offset < 0) {
      doc.SaveToStream(stream);
      EXPECT_EQ(std::string(stream.Data().begin(), stream.Data().end()), row.bytes);
      doc.SaveToFile(KitFromPlatformText(file.string()));
      EXPECT_EQ(Read(file), row.bytes);
      continue;
    }
    const std::vector<std::function<void()>> saves = {
        [&] { doc.SaveToFile(KitFromPlatformText(file.string())); },
        [&] { doc.SaveToStream(stream); },
        [&] { doc.Lines().SaveToStream(stream); },
    };
    for (const auto& save : saves) {
      try {
        save();
        ADD_FAILURE() << "saved";
      } catch (const EKitEditUnencodable& e) {
        EXPECT_EQ(e.Offset, row.offset);
        EXPECT_EQ(e.CodePage, row.codePage);
      }
    }
    EXPECT_EQ(Read(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(Text(doc), row.text);
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.CanUndo());
    // UTF-8 for this one save: the document keeps its code page.
    if (row.codePage != 65001) {
      doc.SaveToFile(KitFromPlatformText(file.string()), 65001, false);
      EXPECT_EQ(KitFromPlatformText(Read(file)), row.text);
      EXPECT_FALSE(doc.Modified());
      EXPECT_EQ(doc.CodePage(), row.codePage);
    }
  }
  // The message names the character, a pair as one.
  TKitEditDocument doc;
  doc.SetCodePage(1252);
  doc.Insert(0, u"ab\U0001F600");
  EXPECT_EQ(ErrorOf([&] { doc.SaveToFile(KitFromPlatformText((Dir / "x.txt").string())); }),
            "Character U+1F600 at offset 2 cannot be written in code page 1252");
  EXPECT_FALSE(fs::exists(Dir / "x.txt"));
}

// The file a link names is replaced and the link stays; a new file gets the usual rights.
TEST_F(SavingTest, ASaveKeepsPermissionsAndLinks) {
  const fs::path real = Dir / "real.txt", link = Dir / "link.txt", fresh = Dir / "new.txt";
  std::ofstream(real, std::ios::binary) << "old";
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, link);
  KitReplaceFile(link.string(), "new", 3);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
  EXPECT_EQ(Mode(real), 0600u);

  const mode_t mask = ::umask(022);
  KitReplaceFile(fresh.string(), "x", 1);
  ::umask(mask);
  EXPECT_EQ(Mode(fresh), 0644u);
  size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Dir)) ++names;
  EXPECT_EQ(names, 3u);  // no temporary file left behind
}

// The run time's text comes first, then the file and what the system said.
TEST_F(SavingTest, ErrorsNameTheFileAndTheReason) {
  const std::string missing = (Dir / "no such folder" / "device.txt").string();
  const std::string folder = (Dir / "a folder").string();
  fs::create_directories(folder);
  TKitEditDocument doc;
  doc.Insert(0, u"text");
  const struct {
    std::string expected;
    std::function<void()> call;
  } rows[] = {
      {"Cannot create file " + missing + ": No such file or directory",
       [&] { doc.SaveToFile(KitFromPlatformText(missing)); }},
      {"Cannot create file " + missing + ": No such file or directory", [&] { TKitFileStream file(missing, fmCreate); }},
      {"Cannot create file " + folder + ": Is a directory", [&] { doc.SaveToFile(KitFromPlatformText(folder)); }},
      {"Cannot create file " + folder + ": Is a directory", [&] { TKitFileStream file(folder, fmCreate); }},
      {"Stream write error: /dev/full: No space left on device",
       [] {
         TKitFileStream full(std::string("/dev/full"), fmOpenWrite);
         full.WriteBuffer("x", 1);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(ErrorOf(row.call), row.expected);
  }
}

// Where the user may not replace the file, also when the tests run as root: the save fails
// with the system's reason, the file keeps its bytes and rights, no temporary file is left
// and the text stays modified.
TEST_F(SavingTest, AFileTheUserMayNotReplaceStaysAsItWas) {
  const fs::path locked = Dir / "locked", sticky = Dir / "sticky";
  fs::create_directories(locked);
  fs::create_directories(sticky);
  const auto make = [](const fs::path& Name, mode_t AMode) {
    std::ofstream(Name, std::ios::binary) << "kept";
    ::chmod(Name.c_str(), AMode);
  };
  make(locked / "writable.txt", 0666);
  make(Dir / "read-only.txt", 0444);
  // Another user's file in a sticky folder of another user's (its owner may replace any file
  // in it): the file may be written, not replaced.
  make(sticky / "theirs.txt", 0666);
  const uid_t other = ::geteuid() != 65534 ? 65534 : 65533;
  const bool givenAway = ::chown((sticky / "theirs.txt").c_str(), other, other) == 0 &&
                         ::chown(sticky.c_str(), other, other) == 0 && ::chmod(sticky.c_str(), 01777) == 0;
  ::chmod(locked.c_str(), 0555);

  const struct {
    const char* name;
    fs::path file;
    std::string error;  // the file's name comes after it
    std::string reason;
    bool exists;
  } rows[] = {
      {"a new file in a folder the user may not write", locked / "device.txt", "Cannot create file ",
       "Permission denied", false},
      {"a writable file in a folder the user may not write", locked / "writable.txt", "Cannot create file ",
       "Permission denied", true},
      {"a file the user may not write", Dir / "read-only.txt", "Cannot create file ", "Permission denied", true},
      {"another user's file in a sticky folder", sticky / "theirs.txt", "Stream write error: ",
       "Operation not permitted", true},
  };
  TKitEditDocument doc;
  doc.Insert(0, u"text");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.file.parent_path() == sticky && !givenAway) {
      std::cerr << "[  SKIPPED ] " << row.name << ": a file can be given away by root only\n";
      continue;
    }
    const std::vector<std::string> names = Names(row.file.parent_path());
    const unsigned mode = Mode(row.file);
    const TChildSave save = SaveWithoutPrivileges(doc, row.file.string());
    EXPECT_EQ(save.Error, row.error + row.file.string() + ": " + row.reason);
    EXPECT_TRUE(save.Modified);
    EXPECT_EQ(save.Text, u"text");
    EXPECT_EQ(fs::exists(row.file) ? Read(row.file) : "<none>", row.exists ? "kept" : "<none>");
    EXPECT_EQ(Mode(row.file), mode);
    EXPECT_EQ(Names(row.file.parent_path()), names);
  }
  ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace zv
