// The resource compiler accepts a well-formed source and rejects a
// malformed one with the file, the line and what is wrong, writing nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  // Stays -1 when the command could not be started or did not exit normally, so it matches none of
  // the exit codes 0, 1 and 2 that the tests expect.
  int status = -1;
  std::string output;
};

class ResCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of tests running at the same time apart.
    folder_ = fs::temp_directory_path() /
              ("qor-rescomp-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the compiler on source and returns its exit code with everything it printed. Each call
  // overwrites s.qres but leaves earlier output files in the folder, so a test that checks for a
  // missing file must not have had it written by an earlier call.
  Outcome compile(const std::string& source, const std::string& mode = "--lang jp --out out.cpp") {
    // The temporary stream closes at the end of this statement, so the whole source is on disk
    // before the compiler starts. Binary mode keeps the bytes as given, including those that are
    // not UTF-8.
    std::ofstream(folder_ / "s.qres", std::ios::binary) << source;
    // Changing into the folder lets the messages name the file as plain s.qres and puts relative
    // outputs there. popen reads only the standard output, hence 2>&1 for the error messages.
    std::string command = std::string("cd '") + folder_.string() + "' && '" + QOR_PYTHON + "' '" +
                          QOR_RES_COMPILER + "' " + mode + " s.qres 2>&1";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    // Reads to the end before pclose, so the compiler never blocks on a full pipe; a line longer
    // than the buffer simply arrives in pieces.
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) run.output += buffer;
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  bool outputWritten() const { return fs::exists(folder_ / "out.cpp"); }
  bool written(const char* name) const { return fs::exists(folder_ / name); }
  // A missing ids.h gives an empty string rather than an error.
  std::string header() const {
    std::ifstream in(folder_ / "ids.h", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path folder_;
};

TEST_F(ResCompiler, AcceptsAWellFormedSource) {
  // Covers signed and computed values, such as NEG+8, which is -3 + 8 = 5. IDC_ROW+1 is accepted
  // as a control id because it is built on a defined name; the same value written as 0x2016+1 is
  // refused in the table of malformed sources.
  Outcome run = compile(
      "define CMD_X 0x0525\ndefine NEG -3\ndefine IDC_ROW 8213\n"
      "strings\n  0x10 \"\xE6\x97\xA5\xE6\x9C\xAC\" \"English\"  # comment\nend\n"  // Japanese in
                                                                                    // UTF-8
      "dialog 1\n  style WS_POPUP\n  rect 0 0 100 40\n  caption \"\xE9\xA1\x8C\" \"Title\"\n"
      "  control BUTTON IDOK \"OK\" \"OK\" -2 NEG+8 40 14 BS_DEFPUSHBUTTON -WS_VISIBLE\n"
      "  control EDIT IDC_ROW+1 \"\" \"\" 2 24 40 12\nend\n"
      "menu 2\n  popup \"F\" \"File\"\n    item CMD_X \"E\" \"Exit\" GRAYED\n    separator\n  "
      "end\nend\n"
      "accelerators 3\n  VK_F1 SHIFT CMD_X+1\n  \"a\" CONTROL 7\nend\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(outputWritten());
}

struct Malformed {
  const char* source;
  // Only a fragment: it is searched for in the output, so a case may stop before the end of the
  // message.
  const char* message;  // expected in the output, with the line number
};

TEST_F(ResCompiler, CapsTextLengthAndMenuDepth) {
  // The limit is inclusive: 4096 bytes pass and 4097 fail. Plain ASCII makes one character one
  // byte.
  std::string longest(4096, 'a');
  EXPECT_EQ(compile("strings\n  1 \"" + longest + "\" \"b\"\nend\n").status, 0);
  Outcome tooLong = compile("strings\n  1 \"" + longest + "a\" \"b\"\nend\n");
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.output.find("s.qres:2: error: text longer than 4096 bytes"), std::string::npos)
      << tooLong.output;

  // Builds depth popups inside each other with one item in the innermost, since a popup without
  // items is an error of its own. The last end closes the menu itself.
  auto nested = [](int depth) {
    std::string source = "menu 1\n";
    for (int i = 0; i < depth; ++i) source += "popup \"p\" \"p\"\n";
    source += "item 1 \"i\" \"i\"\n";
    for (int i = 0; i < depth; ++i) source += "end\n";
    return source + "end\n";
  };
  EXPECT_EQ(compile(nested(8)).status, 0) << compile(nested(8)).output;
  Outcome tooDeep = compile(nested(9));
  EXPECT_EQ(tooDeep.status, 1);
  EXPECT_NE(tooDeep.output.find("s.qres:10: error: popups nested deeper than 8"), std::string::npos)
      << tooDeep.output;
}

TEST_F(ResCompiler, RejectsMalformedSourcesWithTheirLine) {
  // The expected line is where the compiler places the fault, which need not be the last line
  // read: an unclosed block and a dialog without a rect are reported at their opening line, an
  // empty popup at its end. For duplicates it is the second definition, with the first named in
  // the text.
  const Malformed cases[] = {
      {"strings\n  1 \"a\"\nend\n", "s.qres:2: error: string line: expected ID"},
      {"strings\n  1 \"a\" \"b\nend\n", "s.qres:2: error: text not closed"},
      {"strings\n  1 \"a\" \"b\\q\"\nend\n", "s.qres:2: error: unknown escape"},
      {"strings\n  1 \"a\" \"a\"\n  1 \"b\" \"b\"\nend\n",
       "s.qres:3: error: string 0x0001 is already defined at s.qres:2"},
      {"strings\n  NOPE \"a\" \"b\"\nend\n", "s.qres:2: error: unknown name or bad number 'NOPE'"},
      {"strings\n  0x10000 \"a\" \"b\"\nend\n", "s.qres:2: error: value 65536"},
      {"strings\n  -1 \"a\" \"b\"\nend\n", "s.qres:2: error: value -1"},
      {"strings\n  1 \"\xF0\x9F\x98\x80\" \"b\"\nend\n",
       "s.qres:2: error: character"},  // an emoji in UTF-8
      {"strings\n  1 \"a\" \"b\"\n  2 \"\x93\xFA\" \"c\"\nend\n",
       "s.qres:3: error: not UTF-8 text"},  // CP932 bytes
      {"\n\nmenu 5\n  item 1 \"a\" \"b\"\n", "s.qres:3: error: 'menu' block not closed"},
      {"menu 2\n  popup \"a\" \"b\"\n  end\nend\n", "s.qres:3: error: popup without items"},
      {"menu 2\n  item 1 \"a\" \"b\" BOLD\nend\n", "s.qres:2: error: unknown menu flag 'BOLD'"},
      {"bogus 1\n", "s.qres:1: error: unknown statement 'bogus'"},
      {"end\n", "s.qres:1: error: 'end' without a block"},
      {"accelerators 20\n  VK_F1 1\n  VK_F1 NOINVERT 2\nend\n",
       "s.qres:3: error: accelerator: the same key is already bound on line 2"},
      {"accelerators 20\n  VK_F1 CTRL 1\nend\n",
       "s.qres:2: error: accelerator: unknown modifier 'CTRL'"},
      {"dialog 1\n  style WS_POPUP\n  rect 0 0 10 10\n  control BUTTON 1 \"a\" \"b\" 0 0\nend\n",
       "s.qres:4: error: control: expected"},
      {"dialog 1\n  style WS_POPUP\n  rect 0 0 10 10\n  control KNOB 1 \"a\" \"b\" 0 0 5 5\nend\n",
       "s.qres:4: error: control: unknown class 'KNOB'"},
      {"dialog 1\n  style WS_POPUP\n  rect 0 0 10 10\n  control EDIT 8213 \"\" \"\" 0 0 5 5\nend\n",
       "s.qres:4: error: control: the id '8213' is a number"},
      {"define IDC_A 8213\ndialog 1\n  style WS_POPUP\n  rect 0 0 10 10\n"
       "  control EDIT IDC_A \"\" \"\" 0 0 5 5\n  control EDIT 0x2016+1 \"\" \"\" 0 9 5 5\nend\n",
       "s.qres:6: error: control: the id '0x2016+1' is a number"},
      {"dialog 3\n  style WS_POPUP\nend\n", "s.qres:1: error: dialog 3 has no rect"},
      {"dialog 4\n  style WS_POPUP\n  rect 0 0 9 9\nend\ndialog 4\n",
       "s.qres:5: error: dialog 4 is already defined at s.qres:1"},
      {"icon 1 \"missing.ico\"\n", "s.qres:1: error: cannot read icon file"},
      {"define X 1\ndefine X 2\n", "s.qres:2: error: 'X' is already defined"},
      {"strings\n  1 \"a\" \"\"\nend\n",
       "s.qres:2: error: string 0x0001 has an empty English text"},
  };
  // All cases share one folder, so a source wrongly accepted here would leave out.cpp behind and
  // make the later cases fail the last check too.
  for (const Malformed& c : cases) {
    Outcome run = compile(c.source);
    EXPECT_EQ(run.status, 1) << c.source << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << "source:\n"
                                                             << c.source << "output:\n"
                                                             << run.output;
    EXPECT_FALSE(outputWritten()) << c.source;
  }
}

// The header mode writes each name a source defines once, in the order
// of the sources, with its value; built-in names and texts stay out of it,
// and a source with an error writes no header.
TEST_F(ResCompiler, HeaderModeWritesTheDefinedNamesInOrder) {
  // KEY_A checks that a computed value is written out as its result: 0x0525 + 2 = 0x0527. The
  // strings and menu blocks are there to show that they add nothing to the header.
  Outcome run = compile(
      "define CMD_B 0x0525\ndefine KEY_A CMD_B+2\ndefine NEG -3\n"
      "strings\n  KEY_A \"a\" \"a\"\nend\nmenu 1\n  item CMD_B \"m\" \"m\"\nend\n",
      "--header ids.h");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string text = header();
  EXPECT_NE(text.find("#pragma once\n"), std::string::npos) << text;
  // Searched for as one piece, so the order of the names and the absence of anything between them
  // are checked as well. The negative value is expected as a decimal int, the others as
  // hexadecimal UINT.
  const std::string rows =
      "inline constexpr UINT CMD_B = 0x0525;\n"
      "inline constexpr UINT KEY_A = 0x0527;\n"
      "inline constexpr int NEG = -3;\n";
  EXPECT_NE(text.find(rows), std::string::npos) << text;
  EXPECT_EQ(text.find("WS_"), std::string::npos) << text;
  EXPECT_EQ(text.find("IDOK"), std::string::npos) << text;
  EXPECT_FALSE(outputWritten());

  // Three refusals: a name defined twice even with the same value, a built-in name, and an unknown
  // value. They write to bad.h because ids.h already exists from the run above.
  for (const char* bad : {"define X 1\ndefine X 1\n", "define IDOK 1\n", "define X NOPE\n"}) {
    Outcome failed = compile(bad, "--header bad.h");
    EXPECT_EQ(failed.status, 1) << bad << failed.output;
    EXPECT_FALSE(written("bad.h")) << bad;
  }
  // Asking for both modes at once ends with 2, distinct from the 1 of a faulty source; the source
  // itself is valid here, so only the options can be the cause.
  Outcome both = compile("define X 1\n", "--header ids.h --lang jp --out out.cpp");
  EXPECT_EQ(both.status, 2) << both.output;
}

}  // namespace
