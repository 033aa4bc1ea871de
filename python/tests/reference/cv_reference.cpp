// cv_reference: the few OpenCV calls the Python tests and benchmarks compare Drevlin with, under
// cv2's names and argument order, for machines without Debian's python3-opencv. It calls OpenCV
// directly, without the flow core, so a fault in the core cannot hide in the reference.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace py = pybind11;

namespace {

using Frame = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>;

// A header over a 2-D C-contiguous uint8 frame.
cv::Mat FrameHeader(const Frame& frame)
{
    if (frame.ndim() != 2) throw py::value_error("a frame must have two dimensions");
    return cv::Mat(static_cast<int>(frame.shape(0)), static_cast<int>(frame.shape(1)), CV_8UC1,
                   const_cast<uint8_t*>(frame.data()));
}

// A new (rows, columns, 2) float32 array for a flow field.
py::array_t<float> NewField(const cv::Mat& frame)
{
    return py::array_t<float>(std::vector<py::ssize_t>{frame.rows, frame.cols, 2});
}

py::array_t<float> Farneback(const Frame& prev, const Frame& next, double pyrScale, int levels, int winsize,
                             int iterations, int polyN, double polySigma, int flags)
{
    const cv::Mat first = FrameHeader(prev), second = FrameHeader(next);
    py::array_t<float> field = NewField(first);
    cv::Mat flow(first.rows, first.cols, CV_32FC2, field.mutable_data());
    {
        py::gil_scoped_release released;
        cv::calcOpticalFlowFarneback(first, second, flow, pyrScale, levels, winsize, iterations, polyN,
                                     polySigma, flags);
    }
    return field;
}

// One DIS object, as cv2.DISOpticalFlow_create gives; each calc starts from no estimate.
struct DISObject {
    cv::Ptr<cv::DISOpticalFlow> dis;
};

py::array_t<float> CalcDIS(DISObject& object, const Frame& prev, const Frame& next)
{
    const cv::Mat first = FrameHeader(prev), second = FrameHeader(next);
    cv::Mat flow;
    {
        py::gil_scoped_release released;
        object.dis->calc(first, second, flow);
    }
    py::array_t<float> field = NewField(first);
    std::memcpy(field.mutable_data(), flow.ptr<float>(), flow.total() * flow.elemSize());
    return field;
}

}  // namespace

PYBIND11_MODULE(cv_reference, module)
{
    module.doc() = "OpenCV's Farneback and DIS under cv2's names, for tests and benchmarks.";
    module.def("calcOpticalFlowFarneback", &Farneback, py::arg("prev"), py::arg("next"), py::arg("pyr_scale"),
               py::arg("levels"), py::arg("winsize"), py::arg("iterations"), py::arg("poly_n"),
               py::arg("poly_sigma"), py::arg("flags"));
    py::class_<DISObject>(module, "DISOpticalFlow").def("calc", &CalcDIS, py::arg("prev"), py::arg("next"));
    module.def(
        "DISOpticalFlow_create", [](int preset) { return DISObject{cv::DISOpticalFlow::create(preset)}; },
        py::arg("preset"));
    module.def(
        "setNumThreads", [](int count) { cv::setNumThreads(count); }, py::arg("count"));
    module.def("getNumThreads", []() { return cv::getNumThreads(); });
    module.attr("OPTFLOW_FARNEBACK_GAUSSIAN") = static_cast<int>(cv::OPTFLOW_FARNEBACK_GAUSSIAN);
}
