"""Shared fixtures: small textured stacks that drift by a known sub-pixel step, the reference flow
computed by OpenCV directly (cv2 when installed, else the tests' own cv_reference), and stores."""
import numpy as np
import pytest
import zarr

try:
    import cv2 as opencv
except ImportError:  # Debian's python3-opencv is not a dependency: the build's cv_reference stands in
    import cv_reference as opencv

FARNEBACK_DEFAULTS = dict(pyr_scale=0.5, levels=3, winsize=15, iterations=3, poly_n=5, poly_sigma=1.2,
                          gaussian=False)


def moving_stack(frames=8, rows=48, columns=64, seed=3):
    """A smooth random texture drifting by (-0.6, +0.35) pixels (x, y) per frame."""
    rng = np.random.default_rng(seed)
    base = rng.uniform(0, 255, (rows + 16, columns + 16))
    kernel = np.outer(*(2 * [np.exp(-0.5 * (np.arange(-4, 5) / 1.8) ** 2)]))
    padded = np.pad(base, 4, mode="wrap")
    smooth = sum(kernel[i, j] * padded[i:i + rows + 16, j:j + columns + 16]
                 for i in range(9) for j in range(9)) / kernel.sum()
    stack = np.empty((frames, rows, columns), np.uint8)
    for k in range(frames):
        dx, dy = 0.6 * k, -0.35 * k
        x0, y0 = int(np.floor(dx)), int(np.floor(dy))
        fx, fy = dx - x0, dy - y0
        view = np.roll(smooth, (-y0 - 8, -x0 - 8), axis=(0, 1))
        shifted = ((1 - fx) * (1 - fy) * view + fx * (1 - fy) * np.roll(view, -1, 1)
                   + (1 - fx) * fy * np.roll(view, -1, 0) + fx * fy * np.roll(view, (-1, -1), (0, 1)))
        stack[k] = np.clip(shifted[:rows, :columns], 0, 255).astype(np.uint8)
    return stack


def reference_flow(frames, method="farneback", **settings):
    """(x, y) in pixels from OpenCV called pair by pair, as a plain script would."""
    pairs = frames.shape[0] - 1
    x = np.empty((pairs,) + frames.shape[1:], np.float32)
    y = np.empty_like(x)
    for k in range(pairs):
        first, second = np.ascontiguousarray(frames[k]), np.ascontiguousarray(frames[k + 1])
        if method == "farneback":
            s = {**FARNEBACK_DEFAULTS, **settings}
            flags = opencv.OPTFLOW_FARNEBACK_GAUSSIAN if s["gaussian"] else 0
            flow = opencv.calcOpticalFlowFarneback(first, second, None, s["pyr_scale"], s["levels"],
                                                   s["winsize"], s["iterations"], s["poly_n"],
                                                   s["poly_sigma"], flags) \
                if opencv.__name__ == "cv2" else \
                opencv.calcOpticalFlowFarneback(first, second, s["pyr_scale"], s["levels"], s["winsize"],
                                                s["iterations"], s["poly_n"], s["poly_sigma"], flags)
        else:
            flow = opencv.DISOpticalFlow_create(settings.get("preset", 1)).calc(first, second, None) \
                if opencv.__name__ == "cv2" else \
                opencv.DISOpticalFlow_create(settings.get("preset", 1)).calc(first, second)
        x[k], y[k] = flow[..., 0], flow[..., 1]
    return x, y


@pytest.fixture(scope="session")
def stack():
    return moving_stack()


def write_ome_zarr(path, frames, *, scale=(2.0, 0.5, 0.25), units=("second", "micrometer"), chunk=3,
                   channels=None):
    """An NGFF 0.4 image (t[, c], y, x) of these frames; with `channels`, channel i holds frames + i."""
    group = zarr.open_group(str(path), mode="w")
    axes = [{"name": "t", "type": "time", "unit": units[0]}]
    data, chunks, full_scale = frames, (chunk,) + frames.shape[1:], list(scale)
    if channels:
        axes.append({"name": "c", "type": "channel"})
        data = np.stack([frames + i for i in range(channels)], axis=1)
        chunks = (chunk, 1) + frames.shape[1:]
        full_scale = [scale[0], 1.0, scale[1], scale[2]]
    axes += [{"name": n, "type": "space", "unit": units[1]} for n in ("y", "x")]
    group.create_dataset("0", data=data, chunks=chunks)
    group.attrs["multiscales"] = [{"version": "0.4", "axes": axes, "datasets": [
        {"path": "0", "coordinateTransformations": [{"type": "scale", "scale": full_scale}]}]}]
    return str(path)
