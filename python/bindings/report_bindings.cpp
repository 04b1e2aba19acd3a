// The report's call for clusterscore.compare and clusterscore.report (python/clusterscore/
// report.py): labels held in memory, or the command line's inputs, scored by the engine with
// the GIL released.
//
// `compare(reference, reference_missing, run, run_missing, threads)` scores int64 labels (read
// i at position i; a label equal to `*_missing` marks a read that the side lacks) and returns
// the run's row as a dict with the JSON report's keys. `report(arguments, threads,
// per_cluster)` takes the command line's inputs (`[NAME=][FORMAT:]FILE`) and returns the
// reference's summary, the rows, and with `per_cluster` the per-cluster table's text. Both
// return the messages that the command line prints on standard error, in order, without the
// program's name. The engine runs on a thread of its own while the calling thread checks the
// interpreter's signals every 50 ms: a signal's exception (KeyboardInterrupt) stops the
// reading at its next read, waits for the call to end, and is raised. Errors of the inputs and
// of the command line raise InputError (a ValueError).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bindings.hpp"
#include "comparing/report_columns.hpp"
#include "engine/report_call.hpp"
#include "io/command_line.hpp"
#include "io/file_error.hpp"
#include "io/shared_progress.hpp"
#include "report/arguments.hpp"
#include "util/thread_start.hpp"
#include "writing/per_cluster_table.hpp"

namespace py = pybind11;
using namespace clusterscore;
using namespace clusterscore::report;

namespace {

using Labels = py::array_t<std::int64_t, py::array::c_style>;

// A row as the JSON report has it, a key a column of comparing/report_columns.hpp's list, the
// run's name aside; a score is its exact double.
py::dict rowOf(const RunRow& row) {
    struct Value {
        py::object operator()(std::string_view name) const { return py::str(name); }
        py::object operator()(std::uint64_t count) const { return py::int_(count); }
        py::object operator()(float score) const { return py::float_(static_cast<double>(score)); }
        py::object operator()(double metric) const { return py::float_(metric); }
    };
    py::dict out;
    for (const ReportColumn& column : reportColumns()) {
        if (column.name != "run")
            out[py::str(column.name)] = std::visit(Value{}, column.valueIn(row));
    }
    return out;
}

// The per-cluster table's text, each run's rows kept apart while the runs are compared side by
// side, and put together in run order.
class PerClusterText final : public ClusterDetails {
  public:
    explicit PerClusterText(std::size_t runs) : reference_(runs), run_(runs) {}
    bool wanted() const override { return true; }
    DetailSink sinkFor(std::size_t run, const std::string& name, const ClusterNames& referenceNames,
                       const ClusterNames& runNames, unsigned threads) override {
        DetailSink sink;
        sink.referenceRows = [=, this, &referenceNames, &runNames](const ReferenceProgress& rows) {
            writeReferenceRows(rows, name, referenceNames, runNames, false, threads,
                               [this, run](std::string_view block) { reference_[run] += block; });
        };
        sink.detail = [=, this, &referenceNames, &runNames](const ComparisonDetail& detail) {
            writeRunRows(detail, name, referenceNames, runNames, false, threads,
                         [this, run](std::string_view block) { run_[run] += block; });
        };
        return sink;
    }
    std::string text() const {
        std::string out(kPerClusterHeader);
        for (std::size_t r = 0; r < run_.size(); ++r)
            out += reference_[r] + run_[r];
        return out;
    }

  private:
    std::vector<std::string> reference_, run_;
};

// Runs the engine on a thread of its own, the interpreter's signals checked while it runs.
ReportTable scoreWatched(ReportRequest& request) {
    SharedProgress progress(SharedProgress::kStoppable);
    request.progress = &progress;
    std::future<ReportTable> call;
    {
        py::gil_scoped_release unlocked;
        call = startAsync([&request] { return scoreReport(request); });
    }
    while (true) {
        {
            py::gil_scoped_release unlocked;
            if (call.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
        }
        if (PyErr_CheckSignals() != 0) {
            progress.stop();
            {
                py::gil_scoped_release unlocked;
                call.wait();
            }
            throw py::error_already_set();
        }
    }
    py::gil_scoped_release unlocked;
    return call.get();
}

using Mask = py::array_t<std::uint8_t, py::array::c_style>;

py::dict compare(const Labels& reference, std::optional<std::int64_t> referenceMissing,
                 const std::optional<Mask>& referencePresent, const Labels& run,
                 std::optional<std::int64_t> runMissing, const std::optional<Mask>& runPresent,
                 unsigned threads) {
    if (reference.ndim() != 1 || run.ndim() != 1)
        throw py::value_error("labels must be 1-D arrays");
    if (reference.size() != run.size())
        throw py::value_error("the reference and the run label " +
                              std::to_string(reference.size()) + " and " +
                              std::to_string(run.size()) +
                              " reads: they must label the same reads, position by position");
    std::vector<std::string> messages;
    ReportRequest request;
    const auto labels = [](const Labels& array) {
        return std::span<const std::int64_t>(array.data(), static_cast<std::size_t>(array.size()));
    };
    request.inputs.reserve(2);
    const auto mask = [](const std::optional<Mask>& present) -> std::span<const std::uint8_t> {
        if (!present) return {};
        return {present->data(), static_cast<std::size_t>(present->size())};
    };
    request.inputs.emplace_back(
        std::in_place_type<LabelInput>,
        LabelInput{"reference", labels(reference), mask(referencePresent), referenceMissing});
    request.inputs.emplace_back(std::in_place_type<LabelInput>,
                                LabelInput{"run", labels(run), mask(runPresent), runMissing});
    request.threads = threads;
    // Said on the engine's calling thread, one at a time.
    request.messages = [&](const std::string& message) { messages.push_back(message); };
    const ReportTable table = scoreWatched(request);
    py::dict out = rowOf(table.rows.at(0));
    out["messages"] = messages;
    return out;
}

py::dict reportOf(const std::vector<std::string>& inputs, unsigned threads, bool perCluster) {
    std::vector<std::string> arguments = {"clusterscore-report", "--threads",
                                          std::to_string(threads), "--"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::ostringstream unused;
    const std::optional<Options> options =
        parseArguments(static_cast<int>(argv.size() - 1), argv.data(), unused);
    if (!options) throw py::value_error("an input reads as --help or --version");
    std::vector<std::string> messages(options->notes.begin(), options->notes.end());
    ReportRequest request;
    request.inputs.assign(options->inputs.begin(), options->inputs.end());
    request.table = options->table;
    request.threads = options->threads;
    // Said on the engine's calling thread, one at a time.
    request.messages = [&](const std::string& message) { messages.push_back(message); };
    std::optional<PerClusterText> detail;
    if (perCluster) {
        detail.emplace(options->inputs.size() - 1);
        request.details = &*detail;
    }
    const ReportTable table = scoreWatched(request);
    py::dict out;
    py::dict reference;
    reference["name"] = table.reference.name;
    reference["reads"] = table.reference.reads;
    reference["clusters"] = table.reference.clusters;
    out["reference"] = reference;
    py::list rows;
    for (const RunRow& row : table.rows) {
        py::dict entry;
        entry["run"] = row.run;
        entry.attr("update")(rowOf(row));
        rows.append(entry);
    }
    out["runs"] = rows;
    out["messages"] = messages;
    out["per_cluster"] = detail ? py::object(py::str(detail->text())) : py::none();
    return out;
}

}  // namespace

void bindReport(py::module_& m) {
    // Kept for the interpreter's life, never destroyed after it.
    static const py::handle inputError =
        py::exception<InputError>(m, "InputError", PyExc_ValueError).release();
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const FileError& e) {
            PyErr_SetString(inputError.ptr(), e.what());
        } catch (const UsageError& e) {
            PyErr_SetString(inputError.ptr(), e.message.c_str());
        } catch (const ThreadStartError& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
        }
    });
    m.def("compare", &compare, py::arg("reference"), py::arg("reference_missing"),
          py::arg("reference_present"), py::arg("run"), py::arg("run_missing"),
          py::arg("run_present"), py::arg("threads"));
    // The report's columns in order, each with its type's name ("str", "int" or "float") and
    // its line, for the data frames' columns and dtypes.
    m.def("report_columns", [] {
        struct Kind {
            const char* operator()(std::string RunRow::*) const { return "str"; }
            const char* operator()(std::uint64_t RunRow::*) const { return "int"; }
            const char* operator()(float RunRow::*) const { return "float"; }
            const char* operator()(double metrics::Scores::*) const { return "float"; }
        };
        py::list out;
        for (const ReportColumn& column : reportColumns())
            out.append(py::make_tuple(py::str(column.name), std::visit(Kind{}, column.field),
                                      py::str(column.description)));
        return out;
    });
    m.def("report", &reportOf, py::arg("inputs"), py::arg("threads"), py::arg("per_cluster"));
}
