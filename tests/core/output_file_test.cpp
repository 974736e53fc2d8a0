// Output files: written whole through a temporary file or not at all, never through a
// planted link, and every failure (full disk, no folder, a name taken) reported.
#include "engine/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "support/test_files.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

using test_files::Slurp;

// The fixture gives a test an empty folder named after it, and the tests work in it through
// OutputFile, WriteOutputFile or Trace before checking what reached the disk. An OutputFile goes
// through Open, then Write and Seek, then Commit, and the name in the folder changes only at
// Commit. Ending the object early or calling Discard must leave the folder as it was. Besides file
// contents, the tests compare the folder's list of names, the error code and the error text.
// Device files such as /dev/full and /dev/null stand in for a full disk and for targets written in
// place.
class OutputFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path(TORQUELINE_TEST_TMP) /
              (std::string("output_file_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder isn't removed when a test ends, so files from an earlier run are cleared
        // here; otherwise they would turn up in Names().
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next step reads or replaces the file.
    void Put(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    // Every name in the folder: a temporary file left behind shows up here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting makes them comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutputFileTest, TheFileAppearsWholeAtCommitAndReplacesTheOldOne) {
    Put("out.txt", "old");
    OutputFile f;
    ASSERT_TRUE(f.Open(P("out.txt"))) << f.error();
    ASSERT_TRUE(f.Write("new "));
    ASSERT_TRUE(f.Write("text"));
    // Going back to 0 overwrites without cutting: 'N' replaces the first byte of "new text", and
    // the other seven bytes stay.
    ASSERT_TRUE(f.Seek(0));
    ASSERT_TRUE(f.Write("N"));
    EXPECT_EQ(Slurp(P("out.txt")), "old") << "nothing shows before the commit";
    ASSERT_TRUE(f.Commit()) << f.error();
    EXPECT_EQ(Slurp(P("out.txt")), "New text");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(fs::status(P("out.txt")).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    EXPECT_NE(fs::status(P("out.txt")).permissions() & fs::perms::others_read, fs::perms::none)
        << "a normal file's mode, not the temporary file's 0600";
}

TEST_F(OutputFileTest, AnOutputNeverCommittedLeavesTheOldFileAndNoTrace) {
    Put("out.txt", "old");
    {
        // f ends at the closing brace with neither Commit nor Discard, so its destructor has to
        // clean up.
        OutputFile f;
        ASSERT_TRUE(f.Open(P("out.txt")));
        f.Write("half a fi");
    }
    OutputFile g;
    ASSERT_TRUE(g.Open(P("other.txt")));
    g.Write("x");
    // g is still alive when the folder is listed below, so Discard itself must remove the
    // temporary file.
    g.Discard();
    EXPECT_EQ(Slurp(P("out.txt")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, APlantedLinkIsReplacedAndItsTargetLeftAlone) {
    Put("victim.txt", "precious");
    // The first argument is the target and the second the new link, so out.txt points at
    // victim.txt.
    fs::create_symlink(dir / "victim.txt", dir / "out.txt");
    ASSERT_TRUE(WriteOutputFile(P("out.txt"), "output"));
    EXPECT_EQ(Slurp(P("victim.txt")), "precious");
    // is_symlink looks at the name itself and doesn't follow it, so this shows that the link has
    // given way to a real file.
    EXPECT_FALSE(fs::is_symlink(P("out.txt")));
    EXPECT_EQ(Slurp(P("out.txt")), "output");
}

TEST_F(OutputFileTest, FailuresAreReportedWithTheirReasonAndLeaveNothingBehind) {
    fs::create_directories(dir / "sub");
    Put("old.txt", "old");
    const struct {
        std::string path;
        int code;            // errorCode()
        std::string reason;  // in error()
    } cases[] = {
        {"/dev/full", ENOSPC, "No space left on device"},  // a full disk, seen at flush
        {P("missing/out.txt"), ENOENT, "cannot create"},
        {P("old.txt/out.txt"), ENOTDIR, "cannot create"},
        {P("sub"), EISDIR, "cannot create"},
        {P("sub/"), EISDIR, "cannot create"},
        {"/proc/torqueline-out.txt", 0, "cannot create"},  // read-only even for root
    };
    // A code of 0 in the table means that the exact errno isn't fixed; the case then accepts any
    // code but 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        int code = 0;
        EXPECT_FALSE(WriteOutputFile(c.path, std::string(100000, 'x'), &error, OutputFile::Existing::Replace, &code));
        // rfind with position 0 can match only at the start, so this is a prefix test: the message
        // must open with the path just as the caller gave it, trailing slash included.
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.code) EXPECT_EQ(code, c.code);
        else EXPECT_NE(code, 0);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"old.txt", "sub"}));
    // The listing above doesn't look inside sub, so a temporary file left there by the "sub" or
    // "sub/" case would show only here.
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

TEST_F(OutputFileTest, AReadOnlyFolderIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directories(dir / "ro");
    // Read and execute let the folder be listed and entered, but without write permission no name
    // can be created in it.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(WriteOutputFile(P("ro/out.txt"), "x", &error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    // The checks above are EXPECTs, which don't end the test, so write access is restored even
    // when one fails.
    fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST_F(OutputFileTest, AWriteAfterAFailureIsDroppedAndTheFirstFailureKept) {
    OutputFile f;
    ASSERT_TRUE(f.Open("/dev/full"));
    const std::string big(1 << 20, 'x');  // past the stream's buffer: fails at once
    EXPECT_FALSE(f.Write(big));
    EXPECT_TRUE(f.failed());
    EXPECT_FALSE(f.Write("more"));
    // Commit must fail as well, and the text checked below must still name the write that failed
    // first.
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(f.errorCode(), ENOSPC);
    EXPECT_EQ(f.error(), "/dev/full: write failed: No space left on device");
}

TEST_F(OutputFileTest, DevicesAndPipesAreWrittenInPlace) {
    EXPECT_TRUE(WriteOutputFile("/dev/null", "nothing"));
    // Renaming a finished file over /dev/null would leave a regular file there, so the device must
    // still be a device afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFileTest, KeepNeverWritesOverATakenName) {
    Put("taken.png", "first");
    // link.png is a name in its own right: Keep must refuse it as taken and not write through it
    // to taken.png.
    fs::create_symlink(dir / "taken.png", dir / "link.png");
    for (const char* name : {"taken.png", "link.png"}) {
        SCOPED_TRACE(name);
        std::string error;
        int code = 0;
        EXPECT_FALSE(WriteOutputFile(P(name), "second", &error, OutputFile::Existing::Keep, &code));
        EXPECT_EQ(code, EEXIST) << error;
    }
    // A name taken between Open and Commit is kept too.
    OutputFile f;
    // late.png doesn't exist yet, so Open succeeds and the clash can only be found by Commit.
    ASSERT_TRUE(f.Open(P("late.png"), OutputFile::Existing::Keep));
    f.Write("mine");
    Put("late.png", "theirs");
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(f.errorCode(), EEXIST);
    EXPECT_EQ(Slurp(P("taken.png")), "first");
    EXPECT_EQ(Slurp(P("late.png")), "theirs");
    // f is still alive here, so the failed Commit must already have removed its temporary file.
    EXPECT_EQ(Names(), (std::vector<std::string>{"late.png", "link.png", "taken.png"}));
    EXPECT_TRUE(WriteOutputFile(P("free.png"), "new", nullptr, OutputFile::Existing::Keep));
    EXPECT_EQ(Slurp(P("free.png")), "new");
}

TEST_F(OutputFileTest, ATraceAppearsWhenClosedAndSaysWhenItCouldNotBeWritten) {
    Trace t;
    ASSERT_TRUE(t.Open(P("t.jsonl")));
    t.Begin("log").Str("text", "hello");
    EXPECT_FALSE(fs::exists(P("t.jsonl")));
    EXPECT_TRUE(t.Close()) << t.error();
    EXPECT_EQ(Slurp(P("t.jsonl")), "{\"frame\":0,\"time\":0,\"type\":\"log\",\"text\":\"hello\"}\n");

    Trace full;
    // Opening /dev/full succeeds; the lost event is reported only by Close, so a caller has to
    // check its result.
    ASSERT_TRUE(full.Open("/dev/full"));
    full.Begin("log").Str("text", "lost");
    EXPECT_FALSE(full.Close());
    EXPECT_NE(full.error().find("No space left on device"), std::string::npos) << full.error();

    Trace nowhere;
    EXPECT_FALSE(nowhere.Open(P("missing/t.jsonl")));
    EXPECT_NE(nowhere.error().find("missing/t.jsonl: cannot create"), std::string::npos) << nowhere.error();
    EXPECT_FALSE(nowhere.enabled());
    EXPECT_FALSE(nowhere.Close()) << "the failure to create it still counts";
}

}  // namespace
