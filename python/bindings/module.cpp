// clusterscore._core: the engine's functions for the Python package (python/clusterscore).
#include <pybind11/pybind11.h>

#include "bindings.hpp"
#include "util/available_cores.hpp"

// Runs when Python first imports the extension: sets the module's own attributes, then passes the
// one module object to each binding function to fill.
PYBIND11_MODULE(_core, m) {
    m.doc() = "clusterscore's engine: the report's call and the metrics' contingency table.";
    m.attr("__version__") = CLUSTERSCORE_VERSION;
    m.def("available_cores", &clusterscore::availableCores, "The cores this process may run on.");
    bindMetrics(m);
    bindReport(m);
    bindLabelHashes(m);
}
