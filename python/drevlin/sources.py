"""Frame stacks read lazily for the Dask front end: OME-Zarr images (NGFF 0.4, level 0), plain Zarr
arrays and, for convenience, TIFF stacks, each as a dask array (T, H, W) of uint8 frames with the
spatial spacing, the time step and their units taken from the metadata.

Every chunk is read by the task that needs it, from the source's path alone, so the graph runs on
any scheduler, a cluster whose workers see the same file system included.
"""
import math
from dataclasses import dataclass
from typing import Optional, Tuple

import dask
import dask.array as da
import numpy as np
import zarr

__all__ = ["SourceError", "Stack", "open_stack", "parse_frames"]

TIFF_SUFFIXES = (".tif", ".tiff")

# Unit names of ImageJ and other tools, as NGFF names them (UCUM-like words).
UNIT_NAMES = {
    "micron": "micrometer", "microns": "micrometer", "um": "micrometer", "\u00b5m": "micrometer",
    "\u03bcm": "micrometer", "nm": "nanometer", "mm": "millimeter", "cm": "centimeter", "m": "meter",
    "s": "second", "sec": "second", "ms": "millisecond", "min": "minute", "h": "hour",
}


class SourceError(ValueError):
    """A source that cannot be read as a stack of frames (the ValueError of the input, not of
    the settings)."""


@dataclass
class Stack:
    """A stack of frames and its geometry: ``spacing`` is (dy, dx) or None when uncalibrated."""
    frames: da.Array
    spacing: Optional[Tuple[float, float]]
    space_unit: Optional[str]
    time_step: float
    time_unit: Optional[str]
    origin: Tuple[float, float, float]  # t, y, x of the first frame's first pixel


def parse_frames(text):
    """(first, last, step) of "FIRST:LAST[:STEP]" (frames counted from 0, LAST included)."""
    parts = text.split(":")
    try:
        values = [int(p) for p in parts]
    except ValueError:
        values = []
    if len(values) not in (2, 3):
        raise SourceError("frames takes FIRST:LAST or FIRST:LAST:STEP, not %r" % text)
    return tuple(values) if len(values) == 3 else (values[0], values[1], 1)


def open_stack(source, *, frames=None, channel=None, z=None, chunk=None):
    """The stack of `source` (a path or URL of an OME-Zarr image or a Zarr array, or a TIFF path),
    frames (first, last, step) of it, chunked along time by `chunk` frames (default: the store's
    own time chunks, or 8 for a TIFF). ValueError for what cannot be read as a stack of frames;
    TypeError for frames that are not uint8."""
    source = str(source)
    if source.lower().endswith(TIFF_SUFFIXES):
        stack, own_chunk = _open_tiff(source)
    else:
        stack, own_chunk = _open_zarr(source, channel, z)
    if stack.frames.dtype != np.uint8:
        raise TypeError("%s: frames must be uint8 (8-bit), not %s" % (source, stack.frames.dtype))
    stack = _select(stack, frames)
    size = own_chunk if chunk is None else int(chunk)
    if size < 1:
        raise ValueError("chunk takes a number of frames of at least 1, not %d" % size)
    stack.frames = stack.frames.rechunk({0: size, 1: -1, 2: -1})
    return stack


def _select(stack, frames):
    if frames is None:
        return stack
    first, last, step = parse_frames(frames) if isinstance(frames, str) else tuple(frames)
    count = stack.frames.shape[0]
    if not 0 <= first <= last < count or step < 1:
        raise SourceError("frames %d:%d:%d outside the stack's %d frames (counted from 0, LAST included, "
                         "STEP at least 1)" % (first, last, step, count))
    stack.frames = stack.frames[first:last + 1:step]
    t0, y0, x0 = stack.origin
    stack.origin = (t0 + first * stack.time_step, y0, x0)
    stack.time_step *= step
    return stack


def _open_zarr(source, channel, z):
    try:
        node = zarr.open(source, mode="r")
    except Exception as error:  # zarr raises several kinds for a path that is not a store
        raise SourceError("%s: not a Zarr store (%s)" % (source, error)) from None
    if isinstance(node, zarr.Array):
        return _plain_array(source, node)
    if "multiscales" not in node.attrs:
        raise SourceError("%s: a Zarr group without OME-Zarr 'multiscales' metadata" % source)
    return _ome_image(source, node, channel, z)


def _plain_array(source, array):
    if array.ndim != 3:
        raise SourceError("%s: a plain Zarr array must have three dimensions (t, y, x), not %d"
                         % (source, array.ndim))
    stack = Stack(da.from_zarr(array), None, None, 1.0, None, (0.0, 0.0, 0.0))
    return stack, array.chunks[0]


def _ome_image(source, group, channel, z):
    image = group.attrs["multiscales"][0]
    axes = [a if isinstance(a, dict) else {"name": a} for a in image["axes"]]
    names = [a["name"] for a in axes]
    level = image["datasets"][0]
    scale, shift = _transform(level.get("coordinateTransformations", []), len(axes))
    outer, outer_shift = _transform(image.get("coordinateTransformations", []), len(axes))
    scale = [a * b for a, b in zip(scale, outer)]
    shift = [s * o + t for s, o, t in zip(shift, outer, outer_shift)]
    array = group[level["path"]]
    roles = {"t": _axis(axes, "time", "t"), "y": _find(names, "y"), "x": _find(names, "x")}
    if roles["t"] is None or roles["y"] is None or roles["x"] is None:
        raise SourceError("%s: the image needs axes t, y and x; it has %s" % (source, ", ".join(names)))
    index = []
    chosen = {"c": channel, "z": z}
    for i, axis in enumerate(axes):
        if i in roles.values():
            index.append(slice(None))
            continue
        key = "c" if axis.get("type") == "channel" or axis["name"] == "c" else axis["name"]
        index.append(_choose(source, axis["name"], array.shape[i], chosen.get(key)))
    frames = da.from_zarr(array)[tuple(index)]
    kept = [roles["t"], roles["y"], roles["x"]]
    frames = frames.transpose(tuple(int(i) for i in np.argsort(np.argsort(kept))))
    stack = Stack(frames, (float(scale[roles["y"]]), float(scale[roles["x"]])),
                  _unit(axes[roles["x"]].get("unit")), float(scale[roles["t"]]),
                  _unit(axes[roles["t"]].get("unit")),
                  (float(shift[roles["t"]]), float(shift[roles["y"]]), float(shift[roles["x"]])))
    return stack, array.chunks[roles["t"]]


def _choose(source, name, size, chosen):
    """The index taken along an axis that is neither t, y nor x."""
    if chosen is None:
        if size == 1:
            return 0
        option = "channel" if name == "c" else name
        raise SourceError("%s: the image has %d positions along %s; choose one with %s=" % (source, size, name, option))
    if not 0 <= int(chosen) < size:
        raise SourceError("%s: %s %d outside 0 to %d" % (source, name, int(chosen), size - 1))
    return int(chosen)


def _axis(axes, kind, name):
    for i, axis in enumerate(axes):
        if axis.get("type") == kind or axis["name"] == name:
            return i
    return None


def _find(names, name):
    return names.index(name) if name in names else None


def _transform(transforms, count):
    scale, shift = [1.0] * count, [0.0] * count
    for transform in transforms:
        if transform.get("type") == "scale":
            scale = [float(v) for v in transform["scale"]]
        elif transform.get("type") == "translation":
            shift = [float(v) for v in transform["translation"]]
    return scale, shift


def _unit(name):
    if not name:
        return None
    return UNIT_NAMES.get(str(name).strip(), str(name).strip())


def _open_tiff(path):
    import tifffile

    try:
        with tifffile.TiffFile(path) as tif:
            series = tif.series[0]
            shape, dtype = series.shape, series.dtype
            spacing, space_unit, time_step, time_unit = _tiff_calibration(tif)
    except (OSError, ValueError, tifffile.TiffFileError) as error:
        raise SourceError("%s: not a readable TIFF (%s)" % (path, error)) from None
    if len(shape) != 3:
        raise SourceError("%s: a TIFF stack must hold frames of one plane (T, H, W), not shape %s; "
                         "convert it to OME-Zarr first" % (path, shape))
    step = 8
    blocks = []
    for first in range(0, shape[0], step):
        count = min(step, shape[0] - first)
        block = dask.delayed(_read_tiff_frames)(path, first, count)
        blocks.append(da.from_delayed(block, (count,) + tuple(shape[1:]), dtype=dtype))
    frames = da.concatenate(blocks, axis=0)
    return Stack(frames, spacing, space_unit, time_step, time_unit, (0.0, 0.0, 0.0)), step


def _read_tiff_frames(path, first, count):
    import tifffile

    return tifffile.imread(path, key=range(first, first + count))


def _tiff_calibration(tif):
    """(dy, dx) or None, the length unit, the frame interval and the time unit of a TIFF, from its
    resolution tags and ImageJ's description."""
    meta = tif.imagej_metadata or {}
    page = tif.pages[0]
    spacing, space_unit = None, _unit(meta.get("unit"))
    try:
        xres = page.tags["XResolution"].value
        yres = page.tags["YResolution"].value
        dx, dy = xres[1] / xres[0], yres[1] / yres[0]
        if all(math.isfinite(v) and v > 0 for v in (dx, dy)) and (space_unit or meta):
            spacing = (dy, dx)
    except (KeyError, ZeroDivisionError, TypeError, IndexError):
        pass
    if spacing is None:
        space_unit = None
    time_step = float(meta.get("finterval", 1.0) or 1.0)
    time_unit = _unit(meta.get("tunit")) if "finterval" in meta else None
    if "finterval" in meta and time_unit is None:
        time_unit = "second"
    return spacing, space_unit, time_step, time_unit
