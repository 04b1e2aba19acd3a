// The parts of clusterscore._core, each binding one topic of the engine.
#pragma once

#include <pybind11/pybind11.h>

void bindMetrics(pybind11::module_& m);  // metrics_bindings.cpp
void bindReport(pybind11::module_& m);   // report_bindings.cpp
void bindLabelHashes(pybind11::module_& m);  // label_hashes.cpp
