// String labels as 64-bit integers, for the report's engine, which numbers labels by value.
//
// `hash_labels(array, threads)` gives each label the 64 bits of its fingerprint
// (util/fingerprint.hpp), equal labels equal values, and a mask of the labels that are present.
// numpy `U` and `S` arrays hash each item's bytes, on `threads` threads without the GIL (every
// item of one array has the same width, so equal strings are equal bytes). Object arrays hash
// each str by its kind and code units, which CPython keeps in the narrowest form, so equal
// strings hash alike, also on `threads` threads without the GIL: the objects are only read,
// never referenced or released, while the array holds them; None, a float NaN and `missing` (pandas' NA) are missing labels; any other
// object gives None, for the caller to factorise the array instead. Two distinct labels of n
// take one value with a chance of about n^2 / 2^65 (below 10^-9 at 10^5 labels), not detected,
// as the report takes two reads' names for one only by their fingerprints' chance.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "bindings.hpp"
#include "util/fingerprint.hpp"
#include "util/thread_pool.hpp"

namespace py = pybind11;
using namespace clusterscore;

namespace {

std::int64_t valueOf(std::string_view bytes) {
    return static_cast<std::int64_t>(fingerprintOf(bytes).high);
}

py::object hashLabels(const py::array& array, const py::object& missing, unsigned threads) {
    if (array.ndim() != 1) throw py::value_error("labels must be 1-D");
    const auto items = static_cast<std::size_t>(array.size());
    const py::buffer_info info = array.request();
    py::array_t<std::int64_t> values(static_cast<py::ssize_t>(items));
    py::array_t<std::uint8_t> present(static_cast<py::ssize_t>(items));
    std::int64_t* out = values.mutable_data();
    std::uint8_t* here = present.mutable_data();
    const char kind = array.dtype().kind();
    const auto* base = static_cast<const char*>(info.ptr);
    const py::ssize_t stride = items > 0 ? info.strides[0] : 0;
    if (kind == 'U' || kind == 'S') {
        const auto width = static_cast<std::size_t>(info.itemsize);
        {
            py::gil_scoped_release unlocked;
            const std::size_t slices = threads <= 1 ? 1 : 4 * threads;
            forEachTask(slices, threads, [&](std::size_t slice) {
                for (std::size_t i = items * slice / slices; i < items * (slice + 1) / slices;
                     ++i) {
                    out[i] = valueOf(
                        std::string_view(base + static_cast<py::ssize_t>(i) * stride, width));
                    here[i] = 1;
                }
            });
        }
        return py::make_tuple(values, py::none());  // every label is present
    }
    if (kind != 'O') throw py::value_error("hash_labels takes strings or objects");
    // The labels are only read, never referenced or released, so threads read them without
    // the GIL; the array holds them while the call runs.
    std::atomic<bool> anyMissing{false}, other{false};
    PyObject* const none = Py_None;
    PyObject* const absent = missing.ptr();
    {
        py::gil_scoped_release unlocked;
        const std::size_t slices = threads <= 1 ? 1 : 4 * threads;
        forEachTask(slices, threads, [&](std::size_t slice) {
            bool sliceMissing = false;
            for (std::size_t i = items * slice / slices; i < items * (slice + 1) / slices; ++i) {
                PyObject* label = *reinterpret_cast<PyObject* const*>(
                    base + static_cast<py::ssize_t>(i) * stride);
                if (PyUnicode_CheckExact(label) && PyUnicode_IS_READY(label)) {
                    const auto unit = static_cast<std::size_t>(PyUnicode_KIND(label));
                    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(label));
                    const std::int64_t value = valueOf(std::string_view(
                        static_cast<const char*>(PyUnicode_DATA(label)), unit * length));
                    // The kind keeps a one-byte string apart from a wider one of the same bytes.
                    out[i] = unit == 1
                                 ? value
                                 : value ^ static_cast<std::int64_t>(unit * 0x9E3779B97F4A7C15u);
                    here[i] = 1;
                } else if (label == none || label == absent ||
                           (PyFloat_CheckExact(label) && std::isnan(PyFloat_AS_DOUBLE(label)))) {
                    out[i] = 0;
                    here[i] = 0;
                    sliceMissing = true;
                } else {
                    other.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            if (sliceMissing) anyMissing.store(true, std::memory_order_relaxed);
        });
    }
    if (other.load()) return py::none();
    return py::make_tuple(values, anyMissing.load() ? py::object(present) : py::object(py::none()));
}

}  // namespace

void bindLabelHashes(py::module_& m) {
    m.def("hash_labels", &hashLabels, py::arg("labels"), py::arg("missing"),
          py::arg("threads") = 1);
}
