// One call of clusterscore-convert once its output folder is open: the reference read, each
// input turned into a cluster file, the outputs committed.
//
// A `Conversion` numbers the reads of every input in one `ReadNames` (names/read_names.hpp),
// and the folder's read_ids.tsv, created with it, lists each name as it is first numbered.
// `readGivenReference` reads the --reads or --read-ids file, which then is the reference that
// the inputs are checked against and which numbers their reads (an earlier call's read_ids.tsv
// copied as it is read: convert/read_ids_file.hpp); without one, the first input converted is
// the reference. `convert(input)` reads one input, says its notes, warnings and summary line
// (names/summaries.hpp) through `say`, and writes its cluster file into the folder. `commit`
// warns when nothing in the call fixes the identifiers, finishes read_ids.tsv and moves every
// output into place. Errors are the readers' and the outputs' (`InputError`, `OutputError`),
// and an `InputError` for a reference or an input that holds no reads, or an input that
// shares none with the reference; the folder's outputs are then never committed. Memory: the
// table of every read's name (names/read_names.hpp) and one input's clustering at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/arguments.hpp"
#include "convert/output_folder.hpp"
#include "io/progress.hpp"
#include "names/clustering.hpp"
#include "names/read_names.hpp"
#include "names/summaries.hpp"
#include "output/output_file.hpp"

namespace clusterscore {

class Conversion {
  public:
    using MessageSink = std::function<void(const std::string&)>;

    Conversion(const Options& options, OutputFolder& folder, Progress& progress, MessageSink say);
    Conversion(const Conversion&) = delete;  // the names' sink refers to this one
    Conversion& operator=(const Conversion&) = delete;

    void readGivenReference();
    void convert(const Input& input);
    void commit();

  private:
    void sayWhatWasRead(const Input& input, const std::string& path, const std::string& shown,
                        const InputNotes& notes, const Clustering& clustering,
                        const ClusteringBuilder& builder);
    std::string nameOfNumber(std::optional<std::uint32_t> number);

    const Options& options_;
    OutputFolder& folder_;
    Progress& progress_;
    MessageSink say_;
    std::unique_ptr<OutputFile> readIds_;
    // Names numbered below this are an earlier call's, copied with its read_ids.tsv.
    std::uint64_t copied_ = 0;
    ReadNames names_;
    Reference reference_;
    // The first input's format when it is the reference.
    std::optional<InputFormat> referenceFormat_;
    std::vector<std::string> written_;
};

}  // namespace clusterscore
