// End-to-end: clusterscore-convert under the faults that its outputs must survive. A call that
// fails, is killed or meets another call leaves its output folder as it was; inputs are never
// written through; every output of a call appears at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::writeFile;

const std::string kConvert = CONVERT_BINARY;
const std::string kScore = CLUSTERSCORE_BINARY;

// Every entry under `folder`, links as links, with the contents of regular files: two equal
// snapshots mean that nothing in the folder changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            // Large files by size and hash, so that a failure prints a short difference.
            const std::string bytes = slurp(entry.path());
            entries[name] = bytes.size() <= 200
                                ? bytes
                                : std::to_string(bytes.size()) + " bytes, hash " +
                                      std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return entries;
}

// A call in the background, and what it printed.
class Started : public test_support::StartedProgram {
  public:
    Started(const std::vector<std::string>& argv, const fs::path& log)
        : StartedProgram(argv, log.string()) {}
    std::string log() const { return slurp(StartedProgram::log()); }
};

// Whether `folder` holds a staging folder of a call: the sign that the call holds its lock.
bool hasStagingFolder(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(".clusterscore-convert-")) return true;
    }
    return false;
}

// Waits, up to ten seconds, for `ready`.
bool eventually(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ConvertFaults : public test_support::TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        // Two truths of the same reads, and a run that matches the second exactly.
        writeFile(in("a.tsv"), "r1\tx\nr2\tx\nr3\ty\nr4\ty\n");
        writeFile(in("b.tsv"), "r1\tx\nr2\ty\nr3\ty\nr4\tz\n");
        writeFile(in("c.tsv"), "r1\tr1\nr2\tr2\nr2\tr3\nr4\tr4\n");
    }

    static ProgramRun convert(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), kConvert);
        return runProgram(arguments);
    }
    static std::string score(const std::string& reference, const std::string& run) {
        return runProgram({kScore, reference, run}).out;
    }
};

const std::string kPerfect = "Sensitivity 1\nPrecision 1\nF-measure 1\n";

// A call that fails at its commit, because a folder stands where one of its outputs goes,
// leaves every earlier output as it was, so that a later call still scores right.
TEST_F(ConvertFaults, AFailedCommitLeavesTheFolderAsItWas) {
    for (const std::string blocked : {"run.clusters", "t.clusters", "read_ids.tsv"}) {
        SCOPED_TRACE(blocked);
        const std::string out = in("p_" + blocked);
        ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
        fs::remove(out + "/" + blocked);
        fs::create_directory(out + "/" + blocked);
        const auto before = snapshot(out);
        const ProgramRun failed =
            convert({"-o", out, "t=truth:" + in("b.tsv"), "run=mmseqs:" + in("c.tsv")});
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(failed.err.ends_with(out + "/" + blocked + ": Is a directory\n")) << failed.err;
        EXPECT_EQ(snapshot(out), before);

        fs::remove(out + "/" + blocked);
        ASSERT_EQ(
            convert({"-o", out, "t=truth:" + in("b.tsv"), "run=mmseqs:" + in("c.tsv")}).status, 0);
        EXPECT_EQ(score(out + "/t.clusters", out + "/run.clusters"), kPerfect);
    }
}

// An input error, a call's own failure, removes every folder that the call made, however deep.
TEST_F(ConvertFaults, AFailedCallRemovesTheFoldersItMade) {
    writeFile(in("bad.tsv"), "r1 without a label\n");
    const ProgramRun failed = convert({"-o", in("uo/deep/er"), "truth:" + in("bad.tsv")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(fs::exists(in("uo"))) << failed.err;

    fs::create_directory(in("kept"));
    EXPECT_EQ(convert({"-o", in("kept/deep/er"), "truth:" + in("bad.tsv")}).status, 1);
    EXPECT_TRUE(fs::exists(in("kept")));
    EXPECT_FALSE(fs::exists(in("kept/deep")));
}

// While a call holds a folder, a second call into it is refused at once, naming the folder;
// the first then ends as if alone.
TEST_F(ConvertFaults, ASecondCallIntoAHeldFolderIsRefused) {
    const std::string out = in("shared");
    const std::string fifo = in("slow.tsv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Started first({kConvert, "-o", out, "t=truth:" + fifo}, in("first.log"));
    ASSERT_TRUE(eventually([&] { return hasStagingFolder(out); }));

    const ProgramRun second =
        convert({"-o", out, "t=truth:" + in("b.tsv"), "run=mmseqs:" + in("c.tsv")});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "clusterscore-convert: " + out +
                              ": another clusterscore-convert call is writing into this folder; "
                              "wait for it to end, or give another --out-dir\n");

    writeFile(fifo, slurp(in("a.tsv")));
    EXPECT_EQ(first.wait(), 0) << first.log();
    EXPECT_EQ(slurp(out + "/read_ids.tsv"), "0\tr1\n1\tr2\n2\tr3\n3\tr4\n");
    EXPECT_EQ(slurp(out + "/t.clusters"), "0 1\n2 3\n");
}

// Told to stop while it reads, a call removes what it wrote and the folders it made, leaves an
// earlier call's outputs as they were, and ends by the signal.
TEST_F(ConvertFaults, ASignalLeavesNothingBehind) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(number);
        for (const bool earlier : {false, true}) {
            const std::string top = in("s" + std::to_string(number) + (earlier ? "e" : "n"));
            const std::string out = top + "/deep/er";
            if (earlier) {
                ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
            }
            const auto before = snapshot(top);
            const std::string fifo = top + ".fifo";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            Started call({kConvert, "-o", out, "t=truth:" + fifo, "run=mmseqs:" + in("c.tsv")},
                         top + ".log");
            ASSERT_TRUE(eventually([&] { return hasStagingFolder(out); }));
            {
                // Half an input, its writer still open: the call is in the middle of reading.
                std::ofstream writer(fifo);
                writer << "r1\tx\nr2\tx\n" << std::flush;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                call.signal(number);
                EXPECT_EQ(call.wait(), 128 + number) << call.log();
            }
            EXPECT_EQ(snapshot(top), before);
            EXPECT_EQ(fs::exists(top), earlier);
        }
    }
}

// Kills that land anywhere in a call, its moves into place included, leave the folder wholly
// as the call before left it, or wholly as this call writes it.
TEST_F(ConvertFaults, RandomKillsLeaveOneCallsOutputsWhole) {
    std::string truth;
    std::string run;
    for (int i = 0; i < 100000; ++i) {
        const std::string read = "read_" + std::to_string(i);
        truth += read + "\tlabel_" + std::to_string(i % 97) + "\n";
        run += "read_" + std::to_string(i - i % 5) + "\t" + read + "\n";
    }
    writeFile(in("big_truth.tsv"), truth);
    writeFile(in("big_run.tsv"), run);
    const std::string out = in("killed");
    const std::vector<std::string> call = {kConvert,
                                           "-o",
                                           out,
                                           "--read-ids",
                                           in("ids.tsv"),
                                           "t=truth:" + in("big_truth.tsv"),
                                           "run=mmseqs:" + in("big_run.tsv")};
    // The outputs of the call, made once untouched, and those of an earlier call.
    ASSERT_EQ(convert({"-o", in("whole"), "t=truth:" + in("big_truth.tsv"),
                       "run=mmseqs:" + in("big_run.tsv")})
                  .status,
              0);
    fs::copy_file(in("whole/read_ids.tsv"), in("ids.tsv"));
    ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
    const auto earlier = snapshot(out);
    fs::create_directory(in("fresh"));
    ASSERT_EQ(runProgram(std::vector<std::string>{kConvert, "-o", in("fresh"), "--read-ids",
                                                  in("ids.tsv"), "t=truth:" + in("big_truth.tsv"),
                                                  "run=mmseqs:" + in("big_run.tsv")})
                  .status,
              0);
    const auto whole = snapshot(in("fresh"));

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runProgram(call).status, 0);
    const auto length = std::chrono::steady_clock::now() - started;
    std::uint64_t seed = 12345;
    int killedBefore = 0;
    int killedAfter = 0;
    for (int round = 0; round < 40; ++round) {
        fs::remove_all(out);
        ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const auto delay = length * static_cast<double>(seed >> 40) / double(1 << 24) * 1.2;
        Started killed(call, in("killed.log"));
        std::this_thread::sleep_for(delay);
        killed.signal(round % 2 == 0 ? SIGTERM : SIGINT);
        const int status = killed.wait();
        const auto left = snapshot(out);
        if (left == earlier) {
            ++killedBefore;
        } else {
            EXPECT_EQ(left, whole) << "round " << round << ", status " << status;
            ++killedAfter;
        }
    }
    std::cout << killedBefore << " kills left the earlier outputs, " << killedAfter
              << " the whole new ones\n";
}

// An input is never an output: one that an output would replace, by name, link or inode, is
// refused before anything is written, and a file at the old temporary name is only read.
TEST_F(ConvertFaults, InputsAreNeverWrittenThrough) {
    const std::string out = in("o");
    ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
    fs::create_symlink(out + "/t.clusters", in("link.clusters"));
    fs::create_hard_link(out + "/t.clusters", in("hard.clusters"));
    struct Case {
        std::string input;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {out + "/t.clusters", out + "/t.clusters"},
        {in("link.clusters"), in("link.clusters")},
        {in("hard.clusters"), in("hard.clusters")},
    };
    const auto before = snapshot(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun run = convert({"-o", out, "t=truth:" + c.input});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "clusterscore-convert: output \"" + out +
                               "/t.clusters\" would overwrite the input \"" + c.shown +
                               "\": choose another --out-dir\n"
                               "Try 'clusterscore-convert --help' for more information.\n");
        EXPECT_EQ(snapshot(out), before);
    }

    // What the converter once used as a temporary name is nothing special now: read, kept.
    const std::string fresh = in("fresh");
    fs::create_directory(fresh);
    writeFile(fresh + "/read_ids.tsv.part", slurp(in("a.tsv")));
    const ProgramRun part = convert({"-o", fresh, "t=truth:" + fresh + "/read_ids.tsv.part"});
    EXPECT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(slurp(fresh + "/read_ids.tsv.part"), slurp(in("a.tsv")));
    EXPECT_EQ(slurp(fresh + "/t.clusters"), "0 1\n2 3\n");
}

// Links planted where the call writes are replaced, never written through: the file that a
// link points to keeps its bytes.
TEST_F(ConvertFaults, PlantedLinksAreNeverFollowed) {
    const std::string out = in("planted");
    fs::create_directory(out);
    writeFile(in("victim.txt"), "precious\n");
    for (const std::string name : {"t.clusters", "t.clusters.part", "read_ids.tsv.part"})
        fs::create_symlink(in("victim.txt"), out + "/" + name);
    // A folder that looks like a killed call's staging folder, but is a link to another.
    fs::create_directory(in("elsewhere"));
    writeFile(in("elsewhere/.commit"), "");
    writeFile(in("elsewhere/t.clusters"), "9 9\n");
    fs::create_directory_symlink(in("elsewhere"), out + "/.clusterscore-convert-planted");

    const ProgramRun run = convert({"-o", out, "t=truth:" + in("a.tsv")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(in("victim.txt")), "precious\n");
    EXPECT_FALSE(fs::is_symlink(out + "/t.clusters"));
    EXPECT_EQ(slurp(out + "/t.clusters"), "0 1\n2 3\n");
    EXPECT_EQ(slurp(in("elsewhere/t.clusters")), "9 9\n");
}

// A call killed while it moved its outputs into place is completed by the next call into the
// folder, which says so; a staging folder whose commit had not begun is dropped.
TEST_F(ConvertFaults, AKilledCommitIsCompletedByTheNextCall) {
    const std::string out = in("k");
    ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
    // What a call converting b.tsv and c.tsv leaves when killed after its first move.
    const std::string staging = out + "/.clusterscore-convert-AbCdEf";
    fs::create_directory(staging);
    fs::permissions(staging, fs::perms::owner_all);
    const std::string next = in("next");
    ASSERT_EQ(convert({"-o", next, "t=truth:" + in("b.tsv"), "run=mmseqs:" + in("c.tsv")}).status,
              0);
    fs::copy_file(next + "/run.clusters", staging + "/run.clusters");
    fs::copy_file(next + "/read_ids.tsv", staging + "/read_ids.tsv");
    fs::copy_file(next + "/t.clusters", out + "/t.clusters", fs::copy_options::overwrite_existing);
    writeFile(staging + "/.commit", "");
    const std::string dropped = out + "/.clusterscore-convert-GhIjKl";
    fs::create_directory(dropped);
    fs::permissions(dropped, fs::perms::owner_all);
    writeFile(dropped + "/t.clusters", "half");

    writeFile(in("other.tsv"), "r1\tr1\n");
    const ProgramRun run = convert({"-o", out, "other=mmseqs:" + in("other.tsv")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("clusterscore-convert: " + out +
                                    ": completed the outputs of an earlier call that was stopped "
                                    "while moving them into place\n"))
        << run.err;
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_EQ(score(out + "/t.clusters", out + "/run.clusters"), kPerfect);
}

// A continued read_ids.tsv is carried into the new one as it stands, whatever its line ends,
// and the new one reads back in a later call with every number in place.
TEST_F(ConvertFaults, AContinuedReadIdsFileReadsBackWhateverItsLineEnds) {
    const std::vector<std::string> earlierFiles = {"0\tr1\n1\tr2", "0\tr1\r\n1\tr2\r\n",
                                                   "\xef\xbb\xbf"
                                                   "0\tr1\n\n1\tr2\n"};
    for (const std::string& earlier : earlierFiles) {
        SCOPED_TRACE(earlier);
        const std::string out = in("ids" + std::to_string(earlier.size()));
        fs::create_directory(out);
        writeFile(out + "/read_ids.tsv", earlier);
        ASSERT_EQ(convert({"-o", out, "t=truth:" + in("a.tsv")}).status, 0);
        EXPECT_EQ(slurp(out + "/t.clusters"), "0 1\n2 3\n");
        const ProgramRun again = convert({"-o", out, "run=mmseqs:" + in("c.tsv")});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(slurp(out + "/run.clusters"), "0\n1 2\n3\n");
        EXPECT_TRUE(slurp(out + "/read_ids.tsv").ends_with("2\tr3\n3\tr4\n"));
    }
}

// A name that ends in a carriage return is the same read with or without it, so that one call
// and a call continuing an earlier read_ids.tsv give the same score.
TEST_F(ConvertFaults, ACarriageReturnEndingANameScoresTheSameInChainedCalls) {
    writeFile(in("cr.tsv"), "r1\r\tx\nr2\tx\nr3\r\ty\nr4\ty\n");
    writeFile(in("run.tsv"), "r1\tr1\nr1\tr2\nr3\tr3\nr3\tr4\r\n");
    ASSERT_EQ(
        convert({"-o", in("one"), "t=truth:" + in("cr.tsv"), "run=mmseqs:" + in("run.tsv")}).status,
        0);
    ASSERT_EQ(convert({"-o", in("first"), "t=truth:" + in("cr.tsv")}).status, 0);
    ASSERT_EQ(
        convert({"-o", in("second"), "-i", in("first/read_ids.tsv"), "run=mmseqs:" + in("run.tsv")})
            .status,
        0);
    EXPECT_EQ(score(in("one/t.clusters"), in("one/run.clusters")), kPerfect);
    EXPECT_EQ(score(in("first/t.clusters"), in("second/run.clusters")), kPerfect);
    EXPECT_EQ(slurp(in("first/read_ids.tsv")), "0\tr1\n1\tr2\n2\tr3\n3\tr4\n");
}

}  // namespace
}  // namespace clusterscore
