// The file layer: two names of one file are caught, inputs must be plain files, and a log that
// cannot be written in full ends the run naming it.
#include "driver/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/run_stop.h"
#include "run_folder.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

// Runs the body with the folder as the working folder.
template <class Body>
void inside(const RunFolder& folder, Body body) {
    const auto before = fs::current_path();
    fs::current_path(folder.path());
    body();
    fs::current_path(before);
}

TEST(SameFile, CatchesEverySpellingOfOneFileAndNothingElse) {
    RunFolder folder;
    inside(folder, [&] {
        fs::create_directory("sub");
        std::ofstream("A.DAT") << "data\n";
        std::ofstream("sub/B.DAT") << "other data\n";
        fs::create_symlink("A.DAT", "LINK");
        fs::create_directory_symlink("sub", "alias");
        fs::create_hard_link("A.DAT", "HARD");
        const std::string here = fs::current_path().string();
        struct Case {
            const char* a;
            std::string b;
            bool same;
        } cases[] = {
            {"A.DAT", "A.DAT   ", true},         // trailing blanks do not count
            {"A.DAT", "./A.DAT", true},          // two spellings
            {"A.DAT", "sub/../A.DAT", true},     // through a folder and back
            {"A.DAT", here + "/A.DAT", true},    // relative and absolute
            {"A.DAT", "LINK", true},             // a link to it
            {"A.DAT", "HARD", true},             // a second name of it
            {"sub/B.DAT", "alias/B.DAT", true},  // through a linked folder
            {"NEW.LOG", "./NEW.LOG", true},      // a file still to be made, two spellings
            {"sub/NEW.PAT", "alias//NEW.PAT", true},
            {"A.DAT", "sub/B.DAT", false},
            {"A.DAT", "a.dat", false},
            {"NEW.LOG", "NEW.PAT", false},
            {"A.DAT", "", false},  // a blank name is no file
            {"   ", "   ", false},
        };
        for (const Case& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " / " << c.b;
    });
}

TEST(OpenInput, RefusesFoldersPipesAndDevices) {
    RunFolder folder;
    inside(folder, [&] {
        fs::create_directory("DIR");
        ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
        std::ofstream("PLAIN") << "x\n";
        struct Case {
            const char* name;
            const char* reason;  // empty: opens
        } cases[] = {
            {"PLAIN", ""},
            {"DIR", "it is a directory"},
            {"PIPE", "it is not a plain file"},       // would wait for a writer for ever
            {"/dev/zero", "it is not a plain file"},  // has no end
            {"NOSUCH", "No such file or directory"},
        };
        for (const Case& c : cases) {
            std::ifstream in;
            std::string reason;
            EXPECT_EQ(open_input(in, c.name, &reason), std::string(c.reason).empty()) << c.name;
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    });
}

std::string stop_of(OutputFile& file, void (OutputFile::*step)()) {
    try {
        (file.*step)();
    } catch (const RunStop& stop) {
        return stop.what();
    }
    return "";
}

TEST(OutputFile, AFailedWriteIsReportedNamingTheFileAndTheReason) {
    // Less than the buffer: found when it is handed to the system.
    {
        OutputFile log("printed-output log");
        log.create("/dev/full");
        log.stream() << "a line\n";
        EXPECT_EQ(stop_of(log, &OutputFile::check),
                  "The printed-output log \"/dev/full\" cannot be written (No space left on "
                  "device); the run stops here.");
    }
    // More than the buffer, written before any check: the first failure is kept.
    {
        OutputFile log("plotted-output log");
        log.create("/dev/full");
        const std::string line(999, 'x');
        for (int k = 0; k < 200; ++k) log.stream() << line << '\n';
        EXPECT_FALSE(log.stream().good());
        EXPECT_EQ(stop_of(log, &OutputFile::close),
                  "The plotted-output log \"/dev/full\" cannot be written (No space left on "
                  "device); the run stops here.");
        EXPECT_FALSE(log.is_open());
    }
    // A folder that does not exist: found when the file is created.
    {
        RunFolder folder;
        OutputFile log("printed-output log");
        const std::string name = (folder / "nodir/P.LOG").string();
        try {
            log.create(name);
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()),
                      "The printed-output log \"" + name +
                          "\" cannot be created (No such file or directory); the run stops here.");
        }
    }
}

TEST(OutputFile, WritesEveryByteAndReplacesEarlierContents) {
    RunFolder folder;
    folder.write("LOG", std::string(300000, 'o'));  // longer than what replaces it
    std::string expected;
    {
        OutputFile log("printed-output log");
        log.create((folder / "LOG").string());
        for (int k = 0; k < 5000; ++k) {  // several buffers' worth
            const std::string line = "line " + std::to_string(k) + std::string(k % 70, '.');
            log.stream() << line << '\n';
            expected += line + '\n';
        }
        log.check();
        log.stream() << "\f\n";
        expected += "\f\n";
        log.close();
        EXPECT_TRUE(stop_of(log, &OutputFile::close).empty());  // closing twice is harmless
    }
    EXPECT_TRUE(folder.read("LOG") == expected);
}

TEST(Console, AConsoleThatCannotTakeTheOutputIsNoSuccess) {
    RunFolder folder;
    folder.write("G.LST", "1 1\n1\n1\nA.DAT\n");
    folder.write("A.DAT", "   A      1950 1951    10.\nA        1950   10\nA        1951    0\n");
    folder.write("ANSWERS", "G.LST\nlabel\n3\nP.LOG\nQ.LOG\nN\n");
    const std::string command = "cd '" + folder.path().string() +
                                "' && '" RAINEX_BINARY "' < ANSWERS > /dev/full 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // The same run to a console that takes it ends well.
    const Outcome o = folder.run_binary("G.LST\nlabel\n3\nP.LOG\nQ.LOG\nN\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(last_line(o.console), "There you go!");
}

}  // namespace
}  // namespace rainex::reliability
