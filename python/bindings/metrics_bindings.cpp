// The contingency table of two label arrays and what the metrics are made of, for
// clusterscore.metrics (python/clusterscore/metrics.py), which turns them into scikit-learn's
// functions.
//
// `table(reference, run, threads)` takes two 1-D contiguous arrays of one integer dtype each
// (numpy's int8 to uint64), read where they lie, and builds their table with the GIL released.
// `table_from_cells(rows, columns, counts)` builds one from a given contingency matrix's
// non-zero cells. A Table gives its pair counts as Python integers, its entropies, mutual
// information and expected mutual information in nats, and the report's seven metrics.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "metrics/contingency_table.hpp"
#include "metrics/expected_mutual_information.hpp"
#include "metrics/information.hpp"
#include "metrics/label_table.hpp"
#include "metrics/pair_counts.hpp"
#include "metrics/scores.hpp"
#include "util/available_cores.hpp"

namespace py = pybind11;
using namespace clusterscore::metrics;

namespace {

// Turns two label arrays, or the cells of a matrix, into one contingency table that Python holds
// and queries. On the array path, codesOf checks and codes each side under its dtype's C++ type,
// and labelTable joins the two codings; the cell path fills the same structure by hand. The thread
// count given at building stays with the table, 0 taken as 1, for the queries that run on threads.
// Queries read a const table and compute anew at each call, so their order is free. Code that
// drops the GIL takes it back before it touches a Python object.
struct Table {
    ContingencyTable table;
    unsigned threads = 1;
};

// Codes of a 1-D array of an integer dtype, without a copy of it.
LabelCodes codesOf(const py::array& labels, const char* side, unsigned threads) {
    if (labels.ndim() != 1) throw py::value_error(std::string(side) + " must be 1-D");
    const py::buffer_info info = labels.request();
    // The span below steps by item size alone, so a sliced or reversed view (stride 16 or -8 for
    // 8-byte items) has to be refused. With zero or one item the stride is never used and may hold
    // anything.
    if (info.size > 1 && info.strides[0] != info.itemsize)
        throw py::value_error(std::string(side) + " must be contiguous");
    const char kind = labels.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::value_error(std::string(side) + " must hold integers");
    const bool sign = kind == 'i';
    const auto size = static_cast<std::size_t>(info.size);
    // The argument is a null pointer that is never read: only its type matters, choosing the Label
    // that the array's memory is viewed as. The GIL is released just for the coding, after the
    // checks that need Python objects.
    const auto as = [&](auto* typed) {
        using Label = std::remove_const_t<std::remove_pointer_t<decltype(typed)>>;
        const std::span<const Label> span(static_cast<const Label*>(info.ptr), size);
        py::gil_scoped_release unlocked;
        return codeLabels(span, threads);
    };
    switch (info.itemsize) {
        case 1:
            return sign ? as(static_cast<const std::int8_t*>(nullptr))
                        : as(static_cast<const std::uint8_t*>(nullptr));
        case 2:
            return sign ? as(static_cast<const std::int16_t*>(nullptr))
                        : as(static_cast<const std::uint16_t*>(nullptr));
        case 4:
            return sign ? as(static_cast<const std::int32_t*>(nullptr))
                        : as(static_cast<const std::uint32_t*>(nullptr));
        case 8:
            return sign ? as(static_cast<const std::int64_t*>(nullptr))
                        : as(static_cast<const std::uint64_t*>(nullptr));
        default:
            throw py::value_error(std::string(side) + " has an integer type of no known size");
    }
}

Table tableOf(const py::array& reference, const py::array& run, unsigned threads) {
    // Lengths are compared only when both arrays are 1-D; otherwise codesOf refuses the wrong one
    // with a message that names its side.
    if (reference.ndim() == 1 && run.ndim() == 1 && reference.size() != run.size())
        throw py::value_error("the two label arrays differ in length");
    Table out;
    out.threads = threads == 0 ? 1 : threads;
    const LabelCodes rows = codesOf(reference, "labels_true", out.threads);
    const LabelCodes columns = codesOf(run, "labels_pred", out.threads);
    // Released only now, because codesOf reads the arrays' Python attributes and does its own
    // release and retake.
    py::gil_scoped_release unlocked;
    out.table = labelTable(rows, columns, out.threads);
    return out;
}

// Unlike the label arrays, these arguments are cast by pybind11 to C-ordered int64 where they
// differ, so a copy may be read here.
Table tableFromCells(
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& rows,
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& columns,
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& counts,
    std::uint64_t rowCount, std::uint64_t columnCount, unsigned threads) {
    if (rows.size() != columns.size() || rows.size() != counts.size())
        throw py::value_error("the cells' rows, columns and counts differ in length");
    Table out;
    out.threads = threads == 0 ? 1 : threads;
    ContingencyTable& table = out.table;
    // Rows and columns without a non-zero cell keep a size of 0.
    table.referenceSizes.assign(rowCount, 0);
    table.runSizes.assign(columnCount, 0);
    const auto r = rows.unchecked<1>();
    const auto c = columns.unchecked<1>();
    const auto k = counts.unchecked<1>();
    for (py::ssize_t i = 0; i < rows.size(); ++i) {
        // Zero cells are dropped before the range check, so a zero count is accepted whatever its
        // row and column.
        if (k(i) == 0) continue;
        if (k(i) < 0) throw py::value_error("a contingency matrix holds a negative count");
        // Both indices must be in range before the size vectors are written through them, as
        // operator[] checks nothing.
        if (r(i) < 0 || static_cast<std::uint64_t>(r(i)) >= rowCount || c(i) < 0 ||
            static_cast<std::uint64_t>(c(i)) >= columnCount)
            throw py::value_error("a cell lies outside the contingency matrix");
        const auto count = static_cast<std::uint64_t>(k(i));
        table.cells.push_back(ContingencyCell{static_cast<std::uint32_t>(r(i)),
                                              static_cast<std::uint32_t>(c(i)), count});
        // The margins are summed from the cells: (0,0,3), (0,1,1) and (1,1,2) give reference sizes
        // 4 and 2, run sizes 3 and 3, and 6 items.
        table.referenceSizes[static_cast<std::size_t>(r(i))] += count;
        table.runSizes[static_cast<std::size_t>(c(i))] += count;
        table.items += count;
    }
    if (table.items > kMaxItems)
        throw py::value_error("a contingency matrix of more than 2^32 items");
    return out;
}

// Python integers have no upper limit, so callers can multiply pair counts without overflow. At
// 2^32 items, all pairs number 2^31 * (2^32 - 1), just under 2^63.
py::int_ bigInt(std::uint64_t value) {
    return py::int_(static_cast<unsigned long long>(value));
}

}  // namespace

void bindMetrics(py::module_& m) {
    py::class_<Table>(m, "Table")
        .def_property_readonly("items", [](const Table& t) { return bigInt(t.table.items); })
        .def_property_readonly("rows",
                               [](const Table& t) { return clusterCount(t.table.referenceSizes); })
        .def_property_readonly("columns",
                               [](const Table& t) { return clusterCount(t.table.runSizes); })
        .def(
            "pairs",
            [](const Table& t) {
                const PairCounts pairs = countPairs(t.table);
                return py::make_tuple(bigInt(pairs.together), bigInt(pairs.reference),
                                      bigInt(pairs.run), bigInt(pairs.all));
            },
            "Unordered pairs together on both sides, in the reference, in the run, and all.")
        .def("entropies",
             [](const Table& t) {
                 return py::make_tuple(entropy(t.table.referenceSizes, t.table.items),
                                       entropy(t.table.runSizes, t.table.items));
             })
        .def("mutual_information",
             [](const Table& t) {
                 // The lambda returns a plain double, which pybind11 converts after this guard has
                 // gone and the GIL is held again.
                 py::gil_scoped_release unlocked;
                 return mutualInformation(t.table);
             })
        .def("expected_mutual_information",
             [](const Table& t) {
                 py::gil_scoped_release unlocked;
                 // The expectation depends on the cluster sizes and the item total alone, so the
                 // cells are not passed.
                 const auto reference = sizeHistogram(t.table.referenceSizes);
                 const auto run = sizeHistogram(t.table.runSizes);
                 return expectedMutualInformation(reference, run, t.table.items, Tails::trimmed,
                                                  t.threads);
             })
        .def("scores", [](const Table& t) {
            // Declared outside the block so that the result outlives the GIL release; the dict
            // below must be built with the GIL held.
            Scores s;
            {
                py::gil_scoped_release unlocked;
                s = score(t.table, t.threads);
            }
            py::dict out;
            out["ari"] = s.ari;
            out["homogeneity"] = s.homogeneity;
            out["completeness"] = s.completeness;
            out["v_measure"] = s.vMeasure;
            out["nmi"] = s.nmi;
            out["ami"] = s.ami;
            out["fmi"] = s.fmi;
            return out;
        });
    m.attr("__version__") = CLUSTERSCORE_VERSION;
    m.def("available_cores", &clusterscore::availableCores, "The cores this process may run on.");
    m.def("table", &tableOf, py::arg("reference"), py::arg("run"), py::arg("threads") = 1);
    m.def("table_from_cells", &tableFromCells, py::arg("rows"), py::arg("columns"),
          py::arg("counts"), py::arg("row_count"), py::arg("column_count"), py::arg("threads") = 1);
}
