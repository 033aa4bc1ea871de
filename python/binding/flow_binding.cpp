// drevlin._core: the flow core's two methods over NumPy arrays. Frames are read where they lie when
// their columns are contiguous, X and Y are allocated once and filled in place with the GIL released,
// and every failure leaves as a Python exception (pybind11 turns the C++ ones thrown here into
// ValueError, TypeError and RuntimeError; nothing else escapes to the interpreter).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "flow/core/flow_core.h"
#include "flow/core/flow_limits.h"

namespace py = pybind11;

namespace {

// The poll's answer when a signal handler raised (Ctrl-C): no code of the core is negative.
constexpr int32_t BINDING_INTERRUPTED = -1;

// The frames as the core reads them, and the array that owns their memory while the GIL is released.
struct FrameStack {
    py::array array;
    FlowFrameBlock block;
};

// The interpreter's state while the GIL is released, so the poll can take the GIL back.
struct SignalPoll {
    PyThreadState* saved;
};

// An integer argument brought into the core's int32 range; values beyond it break the same rule as
// the nearest int32 does, so the core's own check gives the module's text.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The array behind `frames`: the object itself when it is a NumPy array, else numpy.asarray of it.
py::array AsArray(const py::object& frames)
{
    if (py::isinstance<py::array>(frames)) return py::reinterpret_borrow<py::array>(frames);
    return py::module_::import("numpy").attr("asarray")(frames);
}

// Throws TypeError or ValueError unless `array` is a stack of 8-bit frames (T, H, W).
void CheckFrameArray(const py::array& array)
{
    const py::dtype kind = array.dtype();
    if (kind.kind() != 'u' || kind.itemsize() != 1)
        throw py::type_error("frames must be an array of uint8 (8-bit) values, not " +
                             py::str(static_cast<py::handle>(kind)).cast<std::string>());
    if (array.ndim() != 3)
        throw py::value_error("frames must have three dimensions (frames, rows, columns), not " +
                              std::to_string(array.ndim()));
    if (array.shape(0) < 2) throw py::value_error(FlowErrorText(FLOW_ERR_TOO_FEW_FRAMES));
}

// The block over the array's own memory, or false when its layout is one the core cannot read:
// columns not next to each other, rows that overlap or run backwards, frames that run backwards
// or repeat one place.
bool DescribeFrames(const py::array& array, FlowFrameBlock* block)
{
    const int64_t frames = array.shape(0), rows = array.shape(1), columns = array.shape(2);
    const int64_t columnStride = columns > 1 ? array.strides(2) : 1;
    const int64_t rowStride = rows > 1 ? array.strides(1) : columns;
    const int64_t frameStride = array.strides(0);
    if (columnStride != 1 || rowStride < columns || frameStride < 1) return false;
    *block = FlowFrameBlock{.data = static_cast<const uint8_t*>(array.data()),
                            .width = columns,
                            .height = rows,
                            .count = frames,
                            .rowStride = rowStride,
                            .frameStride = frameStride};
    return true;
}

// The frames of `frames` as the core takes them, copied once only when their layout needs it.
FrameStack TakeFrames(const py::array& frames)
{
    FrameStack stack{frames, {}};
    if (!DescribeFrames(stack.array, &stack.block)) {
        stack.array = py::module_::import("numpy").attr("ascontiguousarray")(stack.array);
        if (!DescribeFrames(stack.array, &stack.block))
            throw py::value_error("frames cannot be read as a stack");
    }
    return stack;
}

// The name of an object's type, for error texts.
std::string TypeName(const py::handle& item)
{
    return py::str(py::type::of(item).attr("__name__")).cast<std::string>();
}

// An integer argument (int or any object with __index__, such as NumPy's integers), brought into the
// core's int32 range: a value beyond it breaks the same rule as the nearest int32 does, so the
// core's own check gives the module's text. TypeError for anything else, floats included.
int32_t TakeInteger(const py::handle& item, const char* name)
{
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
    if (!index) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be an integer, not " + TypeName(item));
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0)
        return overflow > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return ClampToInt32(value);
}

// A real argument: a float, an int or anything with __float__; TypeError for anything else.
double TakeReal(const py::handle& item, const char* name)
{
    const double value = PyFloat_AsDouble(item.ptr());
    if (value == -1.0 && PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be a number, not " + TypeName(item));
    }
    return value;
}

// A flag argument: True or False (Python's or NumPy's); TypeError for anything else.
bool TakeFlag(const py::handle& item, const char* name)
{
    if (!py::isinstance<py::bool_>(item) && !py::isinstance(item, py::module_::import("numpy").attr("bool_")))
        throw py::type_error(std::string(name) + " must be True or False, not " + TypeName(item));
    return PyObject_IsTrue(item.ptr()) == 1;
}

// The scaling of `spacing`: None for pixels, else (dy, dx) for the rows' and the columns' steps.
FlowScaling TakeSpacing(const py::object& spacing)
{
    if (spacing.is_none()) return FlowScaling{true, 1.0, 1.0};
    const py::sequence pair = py::module_::import("builtins").attr("tuple")(spacing);
    if (pair.size() != 2) throw py::value_error("spacing must be a pair (dy, dx), or None for pixels");
    const double dy = TakeReal(pair[0], "spacing"), dx = TakeReal(pair[1], "spacing");
    if (!std::isfinite(dy) || !std::isfinite(dx) || dy == 0 || dx == 0)
        throw py::value_error("spacing (dy, dx) must be two finite numbers other than 0");
    return FlowScaling{false, dx, dy};
}

// The worker count of `threads`: None gives 0, every core.
int32_t TakeThreads(const py::object& threads)
{
    if (threads.is_none()) return 0;
    const int32_t count = TakeInteger(threads, "threads");
    if (count < 1) throw py::value_error("threads must be at least 1, or None for every core");
    return count;
}

// Throws ValueError with the module's text unless the settings suit frames of rows × columns.
void CheckSettings(const FlowSettings& settings, int64_t rows, int64_t columns)
{
    if (int32_t code = ValidateFlowSettings(&settings, columns, rows)) {
        const char* text = FlowErrorText(code);
        throw py::value_error(
            text != nullptr ? text : "the flow settings are refused (code " + std::to_string(code) + ")");
    }
}

// Asked by the core before each pair the calling thread takes: runs Python's signal handlers with the
// GIL held and stops the pairs when one raised (KeyboardInterrupt stays set for the caller).
int32_t PollSignals(void* context)
{
    auto* poll = static_cast<SignalPoll*>(context);
    PyEval_RestoreThread(poll->saved);
    const int raised = PyErr_CheckSignals();
    poll->saved = PyEval_SaveThread();
    return raised != 0 ? BINDING_INTERRUPTED : 0;
}

// Throws the Python exception that stands for the core's code.
[[noreturn]] void RaiseFlowError(int32_t code, const FlowWorkFailure& failure)
{
    if (code == BINDING_INTERRUPTED) throw py::error_already_set();
    if (code == FLOW_ERR_OPENCV) {
        if (failure.pair < 0)
            throw std::runtime_error(std::string("OpenCV could not compute the flow: ") + failure.text);
        const std::string pair = std::to_string(failure.pair);
        throw std::runtime_error("OpenCV could not compute pair " + pair + " (frames " + pair + " and " +
                                 std::to_string(failure.pair + 1) + "): " + failure.text);
    }
    const char* text = FlowErrorText(code);
    throw py::value_error(text != nullptr ? text : "the flow core returned code " + std::to_string(code));
}

// Runs the pairs of `frames` into new arrays X and Y of shape (T − 1, H, W), the GIL released meanwhile.
py::tuple RunFlow(const py::object& frames, const FlowSettings& settings, const py::object& spacing,
                  const py::object& threads)
{
    const py::array array = AsArray(frames);
    CheckFrameArray(array);
    const FlowScaling scaling = TakeSpacing(spacing);
    const int32_t workers = TakeThreads(threads);
    // Settings and frame size first: an empty frame has no layout to describe.
    CheckSettings(settings, array.shape(1), array.shape(2));
    const FrameStack stack = TakeFrames(array);
    const std::vector<py::ssize_t> shape = {stack.block.count - 1, stack.block.height, stack.block.width};
    py::array_t<float> x(shape), y(shape);
    FlowWorkFailure failure;
    SignalPoll signals{PyEval_SaveThread()};
    const FlowPoll poll{PollSignals, &signals};
    const int32_t code = ComputeFlow(stack.block, settings, scaling, workers, &poll, x.mutable_data(),
                                     y.mutable_data(), &failure);
    PyEval_RestoreThread(signals.saved);
    if (code != 0) RaiseFlowError(code, failure);
    return py::make_tuple(std::move(x), std::move(y));
}

// Farneback's settings from the keyword arguments, TypeError for a value of the wrong kind.
FarnebackValues TakeFarnebackValues(const py::handle& pyrScale, const py::handle& levels,
                                    const py::handle& winsize, const py::handle& iterations,
                                    const py::handle& polyN, const py::handle& polySigma,
                                    const py::handle& gaussian)
{
    return FarnebackValues{.pyrScale = TakeReal(pyrScale, "pyr_scale"),
                           .levels = TakeInteger(levels, "levels"),
                           .winsize = TakeInteger(winsize, "winsize"),
                           .iterations = TakeInteger(iterations, "iterations"),
                           .polyN = TakeInteger(polyN, "poly_n"),
                           .polySigma = TakeReal(polySigma, "poly_sigma"),
                           .gaussian = TakeFlag(gaussian, "gaussian")};
}

py::tuple Farneback(const py::object& frames, const py::object& pyrScale, const py::object& levels,
                    const py::object& winsize, const py::object& iterations, const py::object& polyN,
                    const py::object& polySigma, const py::object& gaussian, const py::object& spacing,
                    const py::object& threads)
{
    FlowSetting entries[FARNEBACK_SETTING_COUNT];
    const FlowSettings settings = MakeFarnebackSettings(
        TakeFarnebackValues(pyrScale, levels, winsize, iterations, polyN, polySigma, gaussian), entries);
    return RunFlow(frames, settings, spacing, threads);
}

py::tuple DIS(const py::object& frames, const py::object& preset, const py::object& spacing,
              const py::object& threads)
{
    FlowSetting entries[DIS_SETTING_COUNT];
    const FlowSettings settings = MakeDISSettings(TakeInteger(preset, "preset"), entries);
    return RunFlow(frames, settings, spacing, threads);
}

// A frame side given to the checks: an integer of at least 0.
int64_t TakeSide(const py::handle& item, const char* name)
{
    const int32_t side = TakeInteger(item, name);
    if (side < 0) throw py::value_error(std::string(name) + " must be at least 0");
    return side;
}

void CheckFarneback(const py::object& rows, const py::object& columns, const py::object& pyrScale,
                    const py::object& levels, const py::object& winsize, const py::object& iterations,
                    const py::object& polyN, const py::object& polySigma, const py::object& gaussian,
                    const py::object& spacing, const py::object& threads)
{
    (void)TakeSpacing(spacing);
    (void)TakeThreads(threads);
    FlowSetting entries[FARNEBACK_SETTING_COUNT];
    CheckSettings(
        MakeFarnebackSettings(
            TakeFarnebackValues(pyrScale, levels, winsize, iterations, polyN, polySigma, gaussian), entries),
        TakeSide(rows, "rows"), TakeSide(columns, "columns"));
}

void CheckDIS(const py::object& rows, const py::object& columns, const py::object& preset,
              const py::object& spacing, const py::object& threads)
{
    (void)TakeSpacing(spacing);
    (void)TakeThreads(threads);
    FlowSetting entries[DIS_SETTING_COUNT];
    CheckSettings(MakeDISSettings(TakeInteger(preset, "preset"), entries), TakeSide(rows, "rows"),
                  TakeSide(columns, "columns"));
}

// Each docstring opens with the function's signature in the form inspect.signature and help() read,
// since the arguments are taken as plain objects and checked here, with errors that name them.
constexpr const char* FARNEBACK_DOC =
    R"(farneback(frames, *, pyr_scale=0.5, levels=3, winsize=15, iterations=3, poly_n=5, poly_sigma=1.2, gaussian=False, spacing=None, threads=None)
--

Dense optical flow by Farneback's method for every pair of successive frames.

frames      uint8 array (T, H, W), T >= 2: frame k is frames[k], rows along H, columns along W.
            Read where it lies when its columns are contiguous (any C-contiguous array, and frame-
            or row-strided views of one); any other layout is copied once first.
pyr_scale   image scale between pyramid levels, below 1 (0.5: each level half the one below).
levels      pyramid levels above the frame (OpenCV builds none narrower than 32 pixels).
winsize     averaging window, 1 to 10000 pixels.
iterations  iterations at each level, 1 to 1000.
poly_n      neighbourhood of the polynomial expansion, 1 to 1000 pixels.
poly_sigma  sigma of its Gaussian, at least 0.17, or 0 or less for 0.3 * poly_n.
gaussian    a Gaussian averaging window instead of a box.
spacing     (dy, dx): the rows' and the columns' steps; Y is multiplied by dy and X by dx exactly as
            the module scales by a wave's steps. None (the default) gives pixels.
threads     frame pairs computed side by side (the calling thread among them); None uses every
            core. The results do not depend on it.

Returns (x, y): float32 arrays (T - 1, H, W); x[k] and y[k] are the displacement from frame k to
frame k + 1 along the columns (right) and along the rows (down).

Raises TypeError for frames that are not uint8; ValueError for frames that are not 3-D, fewer than
two frames, or a setting the module refuses (with the module's text); RuntimeError naming the pair
when OpenCV fails; KeyboardInterrupt when Ctrl-C stops the run between pairs.)";

constexpr const char* DIS_DOC = R"(dis(frames, *, preset=1, spacing=None, threads=None)
--

Dense optical flow by OpenCV's DIS method for every pair of successive frames.

frames      uint8 array (T, H, W), T >= 2, read as by farneback (at least 8 rows and 8 columns, and
            12 along one of them).
preset      0 ultrafast, 1 fast, 2 medium.
spacing     (dy, dx): the rows' and the columns' steps; Y is multiplied by dy and X by dx. None (the
            default) gives pixels.
threads     frame pairs computed side by side; None uses every core. The results do not depend on it.

Returns (x, y): float32 arrays (T - 1, H, W), the displacement from frame k to frame k + 1 along the
columns and along the rows.

Raises as farneback does.)";

constexpr const char* CHECK_FARNEBACK_DOC =
    R"(check_farneback(rows, columns, *, pyr_scale=0.5, levels=3, winsize=15, iterations=3, poly_n=5, poly_sigma=1.2, gaussian=False, spacing=None, threads=None)
--

Raises ValueError with the module's text unless these Farneback settings suit frames of rows x
columns, and ValueError or TypeError for spacing and threads as farneback would: its checks,
without frames.)";

constexpr const char* CHECK_DIS_DOC = R"(check_dis(rows, columns, *, preset=1, spacing=None, threads=None)
--

Raises ValueError with the module's text unless this DIS preset suits frames of rows x columns, and
ValueError or TypeError for spacing and threads as dis would.)";

}  // namespace

PYBIND11_MODULE(_core, module)
{
    py::options options;
    options.disable_function_signatures();
    module.doc() = "Drevlin's flow core: Farneback and DIS optical flow over NumPy frame stacks.";
    module.attr("__version__") = DREVLIN_VERSION;
    const FarnebackValues d = FARNEBACK_DEFAULTS;
    module.def("farneback", &Farneback, FARNEBACK_DOC, py::arg("frames"), py::kw_only(),
               py::arg("pyr_scale") = d.pyrScale, py::arg("levels") = d.levels,
               py::arg("winsize") = d.winsize, py::arg("iterations") = d.iterations,
               py::arg("poly_n") = d.polyN, py::arg("poly_sigma") = d.polySigma,
               py::arg("gaussian") = d.gaussian, py::arg("spacing") = py::none(),
               py::arg("threads") = py::none());
    module.def("dis", &DIS, DIS_DOC, py::arg("frames"), py::kw_only(), py::arg("preset") = DIS_DEFAULT_PRESET,
               py::arg("spacing") = py::none(), py::arg("threads") = py::none());
    module.def("check_farneback", &CheckFarneback, CHECK_FARNEBACK_DOC, py::arg("rows"), py::arg("columns"),
               py::kw_only(), py::arg("pyr_scale") = d.pyrScale, py::arg("levels") = d.levels,
               py::arg("winsize") = d.winsize, py::arg("iterations") = d.iterations,
               py::arg("poly_n") = d.polyN, py::arg("poly_sigma") = d.polySigma,
               py::arg("gaussian") = d.gaussian, py::arg("spacing") = py::none(),
               py::arg("threads") = py::none());
    module.def("check_dis", &CheckDIS, CHECK_DIS_DOC, py::arg("rows"), py::arg("columns"), py::kw_only(),
               py::arg("preset") = DIS_DEFAULT_PRESET, py::arg("spacing") = py::none(),
               py::arg("threads") = py::none());
}
