// File names, block reads, their failure reports, and the decimal conversions
// of the text formats.
#include <cmath>
#include <filesystem>

#include "assets/assets_local.h"
#include "assets_test_support.h"

namespace qb {
namespace {

using test::AssetsTest;
using test::Bytes;

// ---------------------------------------------------------------------------
// Name resolution
// ---------------------------------------------------------------------------

TEST_F(AssetsTest, ResolvesBackslashNamesAndUpperCaseCopies) {
  // Names are stored upper-case or mixed-case on disk, so the lowercase names the lookups use can
  // only succeed by matching case-insensitively.
  Write("IMAGES/OPEN.TGA", Bytes{1});
  Write("3d/Rock.PDO", Bytes{2});
  Write("Sound/QLB2-1.mp3", Bytes{3});
  const struct {
    const char* show;
    std::string expected;
  } cases[] = {
      {"data\\images\\open.tga", Data() + "/IMAGES/OPEN.TGA"},
      {"DATA\\Images\\Open.Tga", Data() + "/IMAGES/OPEN.TGA"},
      {"data/images/open.tga", Data() + "/IMAGES/OPEN.TGA"},
      {"data\\3d\\rock.pdo", Data() + "/3d/Rock.PDO"},
      {"data\\Sound\\QLB2-1.mp3", Data() + "/Sound/QLB2-1.mp3"},
      // A missing name keeps its own spelling below the last folder found.
      {"data\\images\\missing.tga", Data() + "/IMAGES/missing.tga"},
      {"data\\.\\images\\\\open.tga", Data() + "/IMAGES/OPEN.TGA"},
  };
  // Each found part keeps its spelling on disk. A leading data in any case, backslashes, '.' parts
  // and doubled separators are all normalised away.
  for (const auto& c : cases) EXPECT_EQ(ResolveDataPath(c.show), c.expected) << c.show;
}

TEST_F(AssetsTest, PrefersTheExactNameOverACaseVariant) {
  Write("images/a.raw", Bytes{1});
  Write("images/A.RAW", Bytes{2});
  // On a case-insensitive file system both writes land on one file, so there is no
  // exact-versus-variant choice left to test.
  if (!std::filesystem::exists(root_ / "data/images/a.raw") ||
      std::filesystem::equivalent(root_ / "data/images/a.raw", root_ / "data/images/A.RAW")) {
    GTEST_SKIP() << "case-insensitive file system";
  }
  EXPECT_EQ(ResolveDataPath("data\\images\\A.RAW"), Data() + "/images/A.RAW");
  EXPECT_EQ(ResolveDataPath("data\\images\\a.raw"), Data() + "/images/a.raw");
  // No exact match: the first case variant in byte order.
  EXPECT_EQ(ResolveDataPath("data\\images\\a.Raw"), Data() + "/images/A.RAW");
}

TEST_F(AssetsTest, RefusesNamesThatLeaveTheDataFolder) {
  Write("images/open.tga", Bytes(100, 0));
  // Parent steps, absolute and drive-letter paths, names that do not start with the data folder,
  // the folder itself and the empty name all resolve to "", and ReadBlock reports each as not
  // found, with a message naming the data folder.
  for (const char* name : {"data\\..\\secret", "data\\images\\..\\..\\x", "\\data\\images\\open.tga",
                           "/etc/passwd", "C:\\data\\images\\open.tga", "images\\open.tga", "data",
                           ""}) {
    EXPECT_EQ(ResolveDataPath(name), "") << name;
    uint8_t b[1];
    const Status s = ReadBlock(name, 0, 1, b);
    EXPECT_EQ(s.Code, kErrFileNotFound) << name;
    EXPECT_NE(s.Message.find("data folder"), std::string::npos) << s.Message;
  }
}

TEST_F(AssetsTest, DefaultDataFolderIsDataUnderTheWorkingDirectory) {
  Write("images/target.raw", Bytes(10, 7));
  // The working directory is process-wide, so it is put back before the checks run and later tests
  // start from the original directory.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  // Called again after the directory change so that the folder set in SetUp is dropped and the
  // default, data under the new working directory, applies.
  AssetsInit();
  uint8_t b[900];
  const Status s = ReadBlock("data\\images\\target.raw", 0, 900, b);
  std::filesystem::current_path(previous);
  // The 10-byte file cannot supply 900 bytes from offset 0. The message shows the relative default
  // path, not an absolute one.
  EXPECT_EQ(s.Code, kErrShortRead);
  EXPECT_EQ(s.Message,
            "data/images/target.raw: short read: the file holds 10 bytes where 900 were needed "
            "from offset 0");
}

// ---------------------------------------------------------------------------
// ReadBlock
// ---------------------------------------------------------------------------

TEST_F(AssetsTest, ReadBlockReadsExactlyTheBytesAfterTheSkip) {
  // Each byte equals its own offset, so b[i] == 18 + i proves the skip was applied exactly.
  Bytes file(40);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
  Write("images/x.tga", file);
  uint8_t b[8] = {};
  ASSERT_TRUE(ReadBlock("data\\images\\x.tga", 18, 8, b).ok());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], 18 + i);
  // The whole rest of the file, up to its last byte.
  uint8_t tail[22];
  // 18 + 22 = 40, the file's size: a read that ends exactly at the last byte succeeds.
  EXPECT_TRUE(ReadBlock("data\\images\\x.tga", 18, 22, tail).ok());
  EXPECT_EQ(tail[21], 39);
}

TEST_F(AssetsTest, ReadBlockReportsEachFailureWithItsNumberAndTheFile) {
  Write("images/open.tga", Bytes(1000, 0));
  Write("images/tiny.tga", Bytes(10, 0));
  // A folder, a symlink to itself and a link to a device, each with a .tga name, give the three
  // cannot-be-opened messages.
  std::filesystem::create_directories(root_ / "data/images/folder.tga");
  std::filesystem::create_symlink("loop.tga", root_ / "data/images/loop.tga");
  std::filesystem::create_symlink("/dev/null", root_ / "data/images/device.tga");
  // Static, so the 1228800-byte destination is not placed on the stack.
  static uint8_t dest[1228800];
  const std::string img = Data() + "/images/";
  // A skip equal to the size (1000 of 1000) is a short read, but a skip past the end (18 in a
  // 10-byte file) is a failed seek.
  const struct {
    const char* name;
    uint32_t skip, count;
    int code;
    std::string message;
  } cases[] = {
      {"data\\images\\absent.tga", 18, 4, kErrFileNotFound, img + "absent.tga: file not found"},
      {"data\\nofolder\\absent.tga", 0, 4, kErrFileNotFound,
       Data() + "/nofolder/absent.tga: file not found"},
      {"data\\images\\open.tga", 18, 1228800, kErrShortRead,
       img + "open.tga: short read: the file holds 1000 bytes where 1228800 were needed from "
             "offset 18"},
      {"data\\images\\open.tga", 1000, 1, kErrShortRead,
       img + "open.tga: short read: the file holds 1000 bytes where 1 were needed from offset "
             "1000"},
      {"data\\images\\tiny.tga", 18, 4, kErrSeekFailed,
       img + "tiny.tga: failed seek: offset 18 lies beyond the end of the file, which holds 10 "
             "bytes"},
      {"data\\images\\folder.tga", 0, 4, kErrFileNotFound,
       img + "folder.tga: cannot be opened: it is a folder, not a file"},
      {"data\\images\\loop.tga", 0, 4, kErrFileNotFound,
       img + "loop.tga: cannot be opened: Too many levels of symbolic links"},
      {"data\\images\\device.tga", 0, 4, kErrFileNotFound,
       img + "device.tga: cannot be opened: it is a device, not a file"},
  };
  for (const auto& c : cases) {
    const Status s = ReadBlock(c.name, c.skip, c.count, dest);
    EXPECT_EQ(s.Code, c.code) << c.name;
    EXPECT_EQ(s.Message, c.message);
  }
}

// A data folder that is missing, or is a file, is named as such rather than
// as the first file looked for; a name with control characters is shown
// with them escaped.
TEST_F(AssetsTest, AMissingDataFolderIsNamedAsTheFolder) {
  Write("images/open.tga", Bytes(100, 0));
  const struct {
    std::string dir;
    std::string message;
  } cases[] = {
      {Data() + "/absent", Data() + "/absent: the data folder does not exist (--data DIR names another)"},
      {Data() + "/images/open.tga", Data() + "/images/open.tga: the data folder is not a folder (--data DIR names another)"},
      {Data() + "/x\x1b[2J", Data() + "/x\\x1b[2J: the data folder does not exist (--data DIR names another)"},
  };
  for (const auto& c : cases) {
    // SetDataDir takes any string; the problem only shows at the next ReadBlock, whose message
    // names the folder rather than the file and writes the escape byte as the four characters
    // \x1b.
    SetDataDir(c.dir);
    uint8_t b[4];
    const Status s = ReadBlock("data\\images\\open.tga", 0, 4, b);
    EXPECT_EQ(s.Code, kErrFileNotFound) << c.dir;
    EXPECT_EQ(s.Message, c.message);
  }
}

// ---------------------------------------------------------------------------
// Decimal conversions
// ---------------------------------------------------------------------------

TEST(ConvertInteger, FollowsTheStrictGrammarIn16Bits) {
  // Leading blanks and tabs and one sign are allowed. A trailing character, a leading newline, a
  // blank after the sign, or a value outside -32768 to 32767 all fail.
  const struct {
    const char* text;
    bool ok;
    int16_t value;
  } cases[] = {
      {"8", true, 8},         {"  \t-12", true, -12}, {"+7", true, 7},
      {"32767", true, 32767}, {"-32768", true, -32768},
      {"", false, 0},         {"-", false, 0},        {"8 ", false, 0},
      {"8a", false, 0},       {"a8", false, 0},       {"1.0", false, 0},
      {"32768", false, 0},    {"99999999999999999999", false, 0},
      {"- 5", false, 0},      {"\n5", false, 0},
  };
  for (const auto& c : cases) {
    int16_t v = 0;
    // The text is shown in quotes, so empty cases and cases that end in a blank stay visible in a
    // failure report.
    EXPECT_EQ(ConvertInteger(c.text, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      // The value is only checked on success; what a failed conversion leaves in v is not
      // asserted.
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ConvertReal, FollowsTheStrictGrammar) {
  // Plain decimals with an optional dot, and an optional exponent after at least one digit, are
  // accepted. Hex, inf, nan, a comma, a trailing blank and values that overflow or underflow a
  // float fail.
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"-10.0000", true, -10.0}, {" \t1.5", true, 1.5}, {"+2", true, 2.0},
      {"1e3", true, 1000.0},     {"2.5E-1", true, 0.25}, {".5", true, 0.5},
      {"5.", true, 5.0},         {"1e-400", false, 0},  // underflow: reads as 0 at the caller
      {"", false, 0},            {".", false, 0},       {"1.0 ", false, 0},
      {"1,5", false, 0},         {"1e", false, 0},      {"e5", false, 0},
      {"inf", false, 0},         {"nan", false, 0},     {"0x10", false, 0},
      {"1e39", false, 0},  // beyond a float
      {"--1", false, 0},
  };
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ConvertReal(c.text, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v = 0;
  ASSERT_TRUE(ConvertReal("0.1", &v));
  EXPECT_EQ(v, 0.1);  // correctly rounded, as the double the text names
}

}  // namespace
}  // namespace qb
