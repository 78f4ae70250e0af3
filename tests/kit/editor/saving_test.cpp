// A save puts the new file in place of the old one in one step: whatever fails, the old file
// and the text in the editor stay as they were, and the error names the file and the reason.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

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

// The error ACall raises in a child process that holds no capability: there root too is
// held to the permission bits, as any user is. "<no error>" when it raises none.
std::string ErrorWithoutPrivileges(const std::function<void()>& ACall) {
  int fds[2];
  if (::pipe(fds) != 0) return "<no pipe>";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    const std::string error =
        ::syscall(SYS_capset, &header, none) == 0 ? ErrorOf(ACall) : std::string("<capabilities kept>");
    [[maybe_unused]] const ssize_t written = ::write(fds[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string error;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "<no child>";
  return error;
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
  const std::string locked = (Dir / "locked" / "device.txt").string();
  fs::create_directories(Dir / "locked");
  ::chmod((Dir / "locked").c_str(), 0555);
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
  // A folder and a file the user may not write, also when the tests run as root.
  EXPECT_EQ(ErrorWithoutPrivileges([&] { doc.SaveToFile(KitFromPlatformText(locked)); }),
            "Cannot create file " + locked + ": Permission denied");
  EXPECT_FALSE(fs::exists(locked));
  const std::string readOnly = (Dir / "read-only.txt").string();
  std::ofstream(readOnly) << "kept";
  ::chmod(readOnly.c_str(), 0444);
  EXPECT_EQ(ErrorWithoutPrivileges([&] { doc.SaveToFile(KitFromPlatformText(readOnly)); }),
            "Cannot create file " + readOnly + ": Permission denied");
  EXPECT_EQ(Read(readOnly), "kept");
  EXPECT_EQ(Mode(readOnly), 0444u);
  EXPECT_TRUE(doc.Modified());
  ::chmod((Dir / "locked").c_str(), 0755);
}

}  // namespace
}  // namespace zv
